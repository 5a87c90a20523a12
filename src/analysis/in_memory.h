// The analysis in this process: the analysis program's own element and
// solver code as a library, with the plate numbered, ordered and its
// sparsity analysed once, and each cycle only re-assembled and refactored,
// the plate's two halves side by side when two cores are there (on one
// core a cycle where few shells changed is solved on the previous factor
// instead). No script
// and no result files pass between cycles; SaveFiles writes the script and
// the result files the analysis program would have written for the last
// good analysis.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/analyzer.h"
#include "analysis/script_writer.h"
#include "solver/plate_analysis.h"

namespace solver {
class PlateAnalysis;
}

namespace analysis {

class InMemoryAnalyzer final : public Analyzer {
public:
  InMemoryAnalyzer();
  ~InMemoryAnalyzer() override;
  /// The same problem again is analysed on the numbering and ordering of
  /// its first analysis; another problem starts afresh. Every load case is
  /// solved on the one factorization of the design.
  using Analyzer::Analyze;
  const Response& Analyze(const model::Problem& problem, const model::Design& design, model::Grid& grid) override;
  /// Writes the script of each load case and its result files, as the
  /// analysis program route leaves them: the first case's in `folder`,
  /// each further case's in its case folder (CaseFolderName).
  void SaveFiles(const std::string& folder) override;
  /// The support reactions of a load case of the last analysis, 6 per node
  /// from node 1 at 6k (slot 0 unused): the elements' forces less the
  /// case's loads at the held dofs, 0 at the free ones.
  std::vector<double> Reactions(int loadCase) const;

  /// Numeric factorizations and solves on an earlier factor so far.
  int Factorizations() const;
  int Reanalyses() const;
  /// Wall time spent in the analysis library's analyses so far, the copies
  /// of their results left out.
  double AnalysisSeconds() const { return analysisSeconds_; }
  /// Of those, the library's parts (assembly, factorization, solves, stresses).
  const solver::PlateAnalysis::Times& AnalysisParts() const { return parts_; }

private:
  std::unique_ptr<solver::PlateAnalysis> analysis_;
  model::Problem problem_;  // of analysis_
  int shells_ = 0;
  std::vector<int> sections_, good_;  // of the running and of the last good analysis
  double analysisSeconds_ = 0;
  solver::PlateAnalysis::Times parts_;
  bool current_ = false;              // the library holds the last good analysis's results
  Response response_;
  LineList script_;
};

}  // namespace analysis
