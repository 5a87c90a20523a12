// One analysis of a plate's design, whoever does it: alive shells get the
// stiff section, the others the soft one, under every load case of the
// problem. The optimization loop talks to this interface only.
#pragma once

#include <string>
#include <vector>

#include "analysis/launch.h"
#include "analysis/response.h"
#include "analysis/script_writer.h"
#include "model/design.h"
#include "model/grid.h"
#include "model/problem.h"

namespace analysis {

class Analyzer {
public:
  virtual ~Analyzer() = default;
  /// Analyses the design of the problem (whose tables the grid holds) for
  /// every load case, and fills every shell's PointStress, means and Mises
  /// with the first case's. Throws esoplate::Error when the analysis fails;
  /// the shells' results are then undefined, the files of the last good
  /// analysis stay. The response stays valid until the next call.
  virtual const Response& Analyze(const model::Problem& problem, const model::Design& design,
                                  model::Grid& grid) = 0;
  /// The grid's own problem (its marks, the load of the direction list's
  /// item index) and design (its Alive flags).
  const Response& Analyze(model::Grid& grid, int direction);
  /// Replaces "CO.TCL" and the result files (stresses, and displacements
  /// where there are any) of the last good analysis in `folder`, all
  /// together with the stamp that marks them complete (analysis/results_stamp.h);
  /// result files of an earlier, larger plate go with them. A failure
  /// leaves the earlier set whole.
  virtual void SaveFiles(const std::string& folder) = 0;
};

/// The analysis program route: writes "CO.TCL" (with a node recorder of
/// every displacement) into a work folder, runs the program there, waits,
/// and reads its result files. A script holds one load case: the first
/// case's runs in the work folder, each further case's in its case folder
/// there (CaseFolderName), one after the other, each script the whole
/// model with its own case's loads, so any OpenSees runs them. The work of
/// the loads and the shell energies are worked out from the recorded
/// displacements (analysis/energies.h).
/// The script and result files of the last good analysis are kept in the
/// work folder's "good" folder, so a failed analysis, which may leave
/// partial files, never replaces them.
class ExternalAnalyzer final : public Analyzer {
public:
  /// `program` as for RunAnalysis (empty: ours); `folder` must exist and is
  /// the analyzer's alone. The program's console output goes to
  /// "analysis.log" there.
  ExternalAnalyzer(std::string program, std::string folder);
  using Analyzer::Analyze;
  const Response& Analyze(const model::Problem& problem, const model::Design& design, model::Grid& grid) override;
  void SaveFiles(const std::string& folder) override;

private:
  std::string program_, folder_, good_;
  Response response_;
  LineList script_;
  model::Grid caseGrid_;  // a further case's stresses
  int resultFiles_ = 0;
  std::vector<std::string> caseNames_;  // of the last good analysis
};

}  // namespace analysis
