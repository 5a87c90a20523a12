#include "analysis/in_memory.h"

#include <chrono>

#include "analysis/plate_problem.h"
#include "analysis/result_reader.h"
#include "analysis/results_stamp.h"
#include "base/error.h"
#include "base/files.h"
#include "solver/error.h"
#include "solver/plate_analysis.h"
#include "solver/recorder.h"

namespace analysis {

InMemoryAnalyzer::InMemoryAnalyzer() = default;
InMemoryAnalyzer::~InMemoryAnalyzer() = default;

int InMemoryAnalyzer::Factorizations() const { return analysis_ ? analysis_->factorizations() : 0; }
int InMemoryAnalyzer::Reanalyses() const { return analysis_ ? analysis_->reanalyses() : 0; }

const Response& InMemoryAnalyzer::Analyze(const model::Problem& problem, const model::Design& design,
                                          model::Grid& grid) {
  if (design.ShellCount() != grid.ShellCount || problem.ShellCount() != grid.ShellCount)
    throw esoplate::Error("The design or the problem does not fit the plate");
  SectionsOf(design, sections_);
  current_ = false;
  try {
    if (!analysis_ || !(problem_ == problem)) {
      analysis_.reset();
      solver::LinearSystem::Options options;
      options.splitInHalves = true;  // the two halves of the plate factor side by side
      analysis_ = std::make_unique<solver::PlateAnalysis>(PlateProblemOf(problem, grid), options);
      // The elastic plate needs one solve; Newton's second only polishes round-off.
      analysis_->setLinear(true);
      problem_ = problem;
      shells_ = grid.ShellCount;
      good_.clear();
    }
    analysis_->setSections(sections_);
    const auto t0 = std::chrono::steady_clock::now();
    analysis_->analyze();
    analysisSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const solver::PlateAnalysis::Times& t = analysis_->lastTimes();
    parts_.assembly += t.assembly;
    parts_.factorization += t.factorization;
    parts_.solve += t.solve;
    parts_.stresses += t.stresses;
  } catch (const solver::ModelError& e) {
    const std::string what = e.what();
    if (what.rfind("out of memory while ", 0) == 0)
      throw esoplate::Error("Out of memory while analysing the " + std::to_string(grid.Nx) + " x " +
                            std::to_string(grid.Ny) + " plate: " + what.substr(20));
    throw esoplate::Error("Analysis failed: " + what);
  }
  current_ = true;
  good_ = sections_;

  for (int e = 1; e <= grid.ShellCount; ++e) {
    const auto& r = analysis_->resultants(e - 1);
    model::TShell& s = grid.Shells[size_t(e)];
    for (int p = 0; p < 4; ++p)
      for (int c = 0; c < 3; ++c) s.PointStress[p][c] = r[size_t(8 * p + c)];
  }
  SetMeansAndMises(grid);

  const int cases = analysis_->cases();
  response_.Cases.resize(size_t(cases));
  for (int c = 0; c < cases; ++c) {
    CaseResponse& out = response_.Cases[size_t(c)];
    out.Name = problem.Cases[size_t(c)].Name;
    out.Weight = problem.Cases[size_t(c)].Weight;
    const auto u = analysis_->displacements(c);
    out.Displacements.assign(6, 0.0);
    out.Displacements.insert(out.Displacements.end(), u.begin(), u.end());
    const auto energy = analysis_->strainEnergies(c);
    out.Energies.assign(1, 0.0);
    out.Energies.insert(out.Energies.end(), energy.begin(), energy.end());
    out.Compliance = analysis_->compliance(c);
    // Each case's stresses, which a rule over every case compares.
    out.Mises.clear();
    if (cases > 1) {
      out.Mises.assign(size_t(grid.ShellCount) + 1, 0.0);
      for (int e = 1; e <= grid.ShellCount; ++e) {
        model::TShell s;
        const auto& r = analysis_->resultants(e - 1, c);
        for (int p = 0; p < 4; ++p)
          for (int k = 0; k < 3; ++k) s.PointStress[p][k] = r[size_t(8 * p + k)];
        SetMeansAndMises(s);
        out.Mises[size_t(e)] = s.Mises;
      }
    }
  }
  response_.Displacements = response_.Cases[0].Displacements;
  response_.Energies.assign(size_t(grid.ShellCount) + 1, 0.0);
  response_.Compliance = 0;
  for (const CaseResponse& c : response_.Cases) {
    for (size_t e = 1; e < response_.Energies.size(); ++e) response_.Energies[e] += c.Weight * c.Energies[e];
    response_.Compliance += c.Weight * c.Compliance;
  }
  return response_;
}

void InMemoryAnalyzer::SaveFiles(const std::string& folder) {
  if (!analysis_ || good_.empty()) throw esoplate::Error("There is no analysis to save");
  if (!current_) {
    // A failed analysis left no results: the last good design is analysed again.
    analysis_->setSections(good_);
    analysis_->analyze();
    current_ = true;
  }
  // The script of the last good design on the problem's own tables.
  model::Grid grid;
  model::BuildGrid(problem_, grid);
  model::Design design(shells_);
  for (int e = 1; e <= shells_; ++e) {
    const int s = good_[size_t(e - 1)];
    design.Set(e, s == StiffIndex ? 1.0 : s == SoftIndex ? 0.0 : double(s - SoftIndex) / model::DensityLevels);
  }
  ScriptOptions options;
  options.RecordDisplacements = true;  // the script the program route runs
  BuildModelScript(problem_, design, grid, script_, options);
  // Written beside, then put in place together: a failure leaves the
  // earlier set whole.
  esoplate::FileSet set;
  set.Write(esoplate::JoinPath(folder, ScriptFileName), script_.Text());

  // The node recorder's file: the time, then six displacements per node.
  std::string line;
  solver::AppendNumber(line, 1.0);
  for (double v : analysis_->displacements()) {
    line += ' ';
    solver::AppendNumber(line, v);
  }
  line += '\n';
  set.Write(esoplate::JoinPath(folder, DisplacementFileName), line);

  // The element recorders' files: the time, then 32 resultants per shell.
  const int files = ResultFileCount(shells_);
  for (int k = 0; k < files; ++k) {
    line.clear();
    solver::AppendNumber(line, 1.0);
    for (int e = 100 * k + 1; e <= std::min(shells_, 100 * k + 100); ++e)
      for (double v : analysis_->resultants(e - 1)) {
        line += ' ';
        solver::AppendNumber(line, v);
      }
    line += '\n';
    set.Write(esoplate::JoinPath(folder, ResultFileName(k)), line);
  }
  CommitResults(set, folder, ScriptHash(script_.Text()), files);
}

}  // namespace analysis
