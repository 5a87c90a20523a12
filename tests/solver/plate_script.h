// Plate problems to and from analysis scripts of the form the tool writes,
// to run one model both in memory and through the opensees program.
#pragma once

#include <string>
#include <vector>

#include "solver/plate_analysis.h"

namespace solver_test {

struct ElementRecorderLine {
  std::string file;
  int first, last;  ///< -eleRange
};

struct PlateScript {
  solver::PlateProblem problem;
  std::vector<int> sectionOfShell;           ///< index into problem.sections
  std::vector<ElementRecorderLine> recorders;
};

/// Reads the node, fix, nDMaterial, section, element, load and element
/// recorder lines of a script (tags 1, 2, ... in order, one command a line).
PlateScript ReadPlateScript(const std::string& text);

/// The script the tool would write for the problem (no recorders).
std::string WritePlateScript(const solver::PlateProblem& problem, const std::vector<int>& sectionOfShell);

}  // namespace solver_test
