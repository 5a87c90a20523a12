// The plate analysis in memory, for an optimization that analyses the same
// plate again and again with shells switching sections: the model is built,
// numbered and its sparsity analysed once; each analysis re-assembles from
// the element matrices (one per shape and section) and refactors, or solves
// by conjugate gradients on the previous factor when few shells changed.
//
// It runs what the opensees program runs on the script the tool writes for
// the same plate (ShellMITC4 over section PlateFiber, one LoadControl step
// of 1, Newton with the EnergyIncr test 1e-6, 200 iterations), with the
// same code, so the resultants equal what its element recorder prints. A
// solve by reanalysis agrees with the factorization to about 1e-10 of the
// displacements, not to the last bit (and the Newton test may then take
// another iteration, in which very soft fibres report their condensed
// stress); LinearSystem::Options::reanalysis = false gives opensees' results
// to the last bit every time.
// Messages name nodes and shells by number from 1, as in that script.
// Several analyses may run from several threads unless the program chose
// ThreadPolicy::SolverOwned (solver/blas_threads.h), which sets the
// process's OpenMP and BLAS threads for one analysis at a time.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "solver/linear_system.h"

namespace solver {

/// ElasticIsotropic E nu -> nDMaterial PlateFiber -> section PlateFiber thickness.
struct PlateSection {
  double E;
  double nu;
  double thickness;
};

struct PlateProblem {
  std::vector<std::array<double, 3>> nodes;  ///< coordinates x, y, z; node i is index i (0-based)
  std::vector<std::array<bool, 6>> fixed;    ///< per node: ux uy uz rx ry rz held
  /// 0-based node indices in the element's own order (as `element
  /// ShellMITC4 tag n1 n2 n3 n4` lists them).
  std::vector<std::array<int, 4>> shells;
  std::vector<PlateSection> sections;
  /// Node index and nodal force; the load factor is 1 (one LoadControl step of 1).
  std::vector<std::pair<int, std::array<double, 6>>> loads;
  /// Further load cases (case 1, 2 ...; `loads` is case 0), each solved
  /// linearly on the factor of case 0.
  std::vector<std::vector<std::pair<int, std::array<double, 6>>>> moreLoads;
};

class PlateAnalysis {
public:
  /// Builds the model, every shell on section 0, and numbers and orders the
  /// equations and analyses their sparsity, once. Throws ModelError on a
  /// bad problem (indices out of range, a degenerate shell, E <= 0 ...).
  explicit PlateAnalysis(PlateProblem problem, LinearSystem::Options options = {});
  ~PlateAnalysis();
  PlateAnalysis(PlateAnalysis&&) noexcept;
  PlateAnalysis& operator=(PlateAnalysis&&) noexcept;

  const PlateProblem& problem() const;

  /// One linear solve per analysis (`algorithm Linear`) instead of the
  /// script's Newton iterations: the material is elastic, so the second
  /// Newton iteration only corrects round-off, and costs a solve and an
  /// element pass. Results then agree with opensees' to round-off, not to
  /// the last bit.
  void setLinear(bool linear);

  /// Per shell: index into problem().sections. No renumbering.
  void setSections(std::span<const int> sectionOfShell);
  /// Numeric (re)factorization or reanalysis, solve, stresses, energies.
  /// Throws ModelError as opensees would (a singular model names a node
  /// and dof); the results are then those of no analysis.
  void analyze();

  /// Load cases: 1 + problem().moreLoads.size(). The accessors below
  /// without a case give case 0.
  int cases() const;
  /// 6 per node (ux uy uz rx ry rz), of the last analysis.
  std::span<const double> displacements(int loadCase = 0) const;
  /// What `recorder Element ... stresses` prints for the shell: N11 N22 N12
  /// M11 M22 M12 Q1 Q2 at each of the four Gauss points. A further case's
  /// are worked out from its displacements when asked (they are not kept:
  /// 256 bytes a shell and case).
  std::array<double, 32> resultants(int shell, int loadCase = 0) const;
  /// N11 N22 N12 averaged over the shell's four Gauss points: what a rule
  /// over every case compares, without the rest of the resultants.
  std::array<double, 3> meanMembrane(int shell, int loadCase = 0) const;
  /// Per shell, 0.5 u_e^T K_e u_e with the section it had.
  std::span<const double> strainEnergies(int loadCase = 0) const;
  /// Sum of F.u over the case's loads.
  double compliance(int loadCase = 0) const;
  /// What opensees' `reactions` and `nodeReaction` give: 6 per node, the
  /// elements' resisting forces less the case's loads (K u - F) at the held
  /// dofs, 0 at the free ones. They balance the loads.
  std::vector<double> reactions(int loadCase = 0) const;

  /// Whether the stiffness is factored in two halves side by side
  /// (LinearSystem::Options::splitInHalves, on a plate large enough).
  bool factorsInHalves() const;

  /// Numeric factorizations and solves by reanalysis so far.
  int factorizations() const;
  int reanalyses() const;

  /// Seconds the last analyze() spent on each part, for benchmarks.
  struct Times {
    double assembly = 0;       ///< the stiffness values from the element matrices
    double factorization = 0;  ///< numeric factorization
    double solve = 0;          ///< solves by the factor, or conjugate gradients
    double stresses = 0;       ///< element updates (resultants) and energies
  };
  const Times& lastTimes() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Energies of every shell from given displacements (6 per node), for an
/// analysis done elsewhere (the external program route): 0.5 u_e^T K_e u_e
/// with the shell's section. Throws ModelError on mismatched sizes.
std::vector<double> ShellStrainEnergies(const PlateProblem& problem, std::span<const int> sectionOfShell,
                                        std::span<const double> displacements);

}  // namespace solver
