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

namespace {

// The case whose stresses in shell e are the largest (the first of equals):
// with several cases, the one the shell shows.
size_t GoverningCase(const Response& r, int e) {
  size_t best = 0;
  for (size_t c = 1; c < r.Cases.size(); ++c)
    if (r.Cases[c].Mises[size_t(e)] > r.Cases[best].Mises[size_t(e)]) best = c;
  return best;
}

}  // namespace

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
    // Each case's stresses, which a rule over every case compares: the
    // grid holds the first case's.
    out.Mises.clear();
    if (cases > 1) {
      out.Mises.assign(size_t(grid.ShellCount) + 1, 0.0);
      for (int e = 1; e <= grid.ShellCount; ++e) {
        if (c == 0) {
          out.Mises[size_t(e)] = grid.Shells[size_t(e)].Mises;
          continue;
        }
        const std::array<double, 3> mean = analysis_->meanMembrane(e - 1, c);
        out.Mises[size_t(e)] = MisesOf(mean[0], mean[1], mean[2]);
      }
    }
  }
  // Each shell shows the case that stresses it most: its Mises is the
  // envelope over the cases, its components that case's.
  if (cases > 1)
    for (int e = 1; e <= grid.ShellCount; ++e)
      if (const size_t c = GoverningCase(response_, e); c > 0) {
        const auto& r = analysis_->resultants(e - 1, int(c));
        model::TShell& s = grid.Shells[size_t(e)];
        for (int p = 0; p < 4; ++p)
          for (int k = 0; k < 3; ++k) s.PointStress[p][k] = r[size_t(8 * p + k)];
        SetMeansAndMises(s);
      }
  SumCases(response_, grid.ShellCount);
  return response_;
}

std::vector<double> InMemoryAnalyzer::Reactions(int loadCase) const {
  if (!analysis_ || !current_) throw esoplate::Error("There is no analysis to give reactions of");
  if (loadCase < 0 || loadCase >= analysis_->cases())
    throw esoplate::Error("The problem has no load case " + std::to_string(loadCase + 1));
  std::vector<double> r(6, 0.0);
  const std::vector<double> held = analysis_->reactions(loadCase);
  r.insert(r.end(), held.begin(), held.end());
  return r;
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
  // Written beside, then put in place together: a failure leaves the
  // earlier set whole. Each case as the program route leaves it: the
  // first in the folder, the others in their case folders.
  esoplate::FileSet set;
  std::vector<CaseScript> more;
  std::string firstHash;
  const int files = ResultFileCount(shells_);
  std::string line;
  for (int c = 0; c < analysis_->cases(); ++c) {
    const std::string dir = c == 0 ? folder : esoplate::JoinPath(folder, CaseFolderName(c));
    if (c > 0) esoplate::RequireOwnFolder(dir, "The folder of load case " + std::to_string(c + 1));
    options.LoadCase = c;
    BuildModelScript(problem_, design, grid, script_, options);
    set.Write(esoplate::JoinPath(dir, ScriptFileName), script_.Text());
    if (c == 0) firstHash = ScriptHash(script_.Text());
    else more.push_back({problem_.Cases[size_t(c)].Name, ScriptHash(script_.Text())});

    // The node recorder's file: the time, then six displacements per node.
    line.clear();
    solver::AppendNumber(line, 1.0);
    for (double v : analysis_->displacements(c)) {
      line += ' ';
      solver::AppendNumber(line, v, 17);  // the script's -precision
    }
    line += '\n';
    set.Write(esoplate::JoinPath(dir, DisplacementFileName), line);

    // The element recorders' files: the time, then 32 resultants per shell.
    for (int k = 0; k < files; ++k) {
      line.clear();
      solver::AppendNumber(line, 1.0);
      for (int e = 100 * k + 1; e <= std::min(shells_, 100 * k + 100); ++e)
        for (double v : analysis_->resultants(e - 1, c)) {
          line += ' ';
          solver::AppendNumber(line, v);
        }
      line += '\n';
      set.Write(esoplate::JoinPath(dir, ResultFileName(k)), line);
    }
  }
  CommitResults(set, folder, firstHash, files, more);
}

}  // namespace analysis
