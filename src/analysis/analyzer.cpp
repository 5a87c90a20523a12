#include "analysis/analyzer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "analysis/energies.h"
#include "analysis/plate_problem.h"
#include "analysis/result_reader.h"
#include "analysis/results_stamp.h"
#include "base/error.h"
#include "base/files.h"

namespace analysis {

ExternalAnalyzer::ExternalAnalyzer(std::string program, std::string folder)
    : program_(std::move(program)), folder_(std::move(folder)), good_(esoplate::JoinPath(folder_, "good")) {
  // Absolute: the program is started in the work folder.
  program_ = CheckAnalysisProgram(program_);
  std::error_code ec;
  std::filesystem::create_directories(good_, ec);
  if (ec) throw esoplate::Error("Cannot create the folder \"" + good_ + "\". " + ec.message());
}

const Response& Analyzer::Analyze(model::Grid& grid, int direction) {
  return Analyze(ProblemOfGrid(grid, direction), DesignOfGrid(grid), grid);
}

const Response& ExternalAnalyzer::Analyze(const model::Problem& problem, const model::Design& design,
                                          model::Grid& grid) {
  using esoplate::JoinPath;
  const int cases = int(problem.Cases.size());
  if (cases < 1) throw esoplate::Error("The problem has no load case");
  auto caseFolder = [](const std::string& root, int c) {
    return c == 0 ? root : JoinPath(root, CaseFolderName(c));
  };
  ScriptOptions options;
  options.RecordDisplacements = true;
  LaunchOptions launch;
  // Our progress lines would drown in the program's chatter; its error
  // messages still reach the terminal.
  launch.OwnProcessGroup = true;
  launch.OutputLog = "analysis.log";
  const solver::PlateProblem plate = PlateProblemOf(problem, grid);
  response_.Cases.resize(size_t(cases));
  // One script per case, one after the other: each is the whole model with
  // that case's loads.
  for (int c = 0; c < cases; ++c) {
    const std::string dir = caseFolder(folder_, c);
    if (c > 0) {
      esoplate::RequireOwnFolder(dir, "The folder of load case " + std::to_string(c + 1));
      esoplate::RequireOwnFolder(caseFolder(good_, c), "The folder of load case " + std::to_string(c + 1));
    }
    options.LoadCase = c;
    WriteModelScript(problem, design, grid, script_, dir, options);
    WaitForAnalysis(RunAnalysis(program_, dir, launch));
    // The first case is read into the grid, the others through a copy.
    if (c == 0) {
      ReadStresses(grid, dir);
    } else {
      caseGrid_ = grid;
      ReadStresses(caseGrid_, dir);
    }
    // The energies come from the displacements and the library's element
    // code: the program's result files hold the stresses only.
    CaseResponse& out = response_.Cases[size_t(c)];
    out.Name = problem.Cases[size_t(c)].Name;
    out.Weight = problem.Cases[size_t(c)].Weight;
    out.Displacements = ReadDisplacements(dir, grid.NodeCount);
    out.Energies = ShellEnergies(plate, design, out.Displacements);
    out.Compliance = WorkOfLoads(plate, out.Displacements, c);
    // Each case's stresses, which a rule over every case compares.
    out.Mises.clear();
    if (cases > 1) {
      const model::Grid& from = c == 0 ? grid : caseGrid_;
      out.Mises.assign(size_t(grid.ShellCount) + 1, 0.0);
      for (int e = 1; e <= grid.ShellCount; ++e) out.Mises[size_t(e)] = from.Shells[size_t(e)].Mises;
    }
    // The grid shows each shell's envelope: the stresses of the case that
    // stresses it most (the first of equals), as in this process.
    if (c > 0)
      for (int e = 1; e <= grid.ShellCount; ++e) {
        const model::TShell& s = caseGrid_.Shells[size_t(e)];
        model::TShell& to = grid.Shells[size_t(e)];
        if (s.Mises > to.Mises) {
          std::copy(&s.PointStress[0][0], &s.PointStress[0][0] + 12, &to.PointStress[0][0]);
          SetMeansAndMises(to);
        }
      }
  }
  SumCases(response_, grid.ShellCount);
  // Kept aside as the last good analysis: renames, no copies.
  const int files = ResultFileCount(grid.ShellCount);
  for (int c = 0; c < cases; ++c) {
    const std::string from = caseFolder(folder_, c), to = caseFolder(good_, c);
    auto keep = [&](const std::string& name) {
      if (std::rename(JoinPath(from, name).c_str(), JoinPath(to, name).c_str()) != 0)
        throw esoplate::Error("Cannot keep \"" + JoinPath(from, name) + "\". " + std::strerror(errno));
    };
    keep(ScriptFileName);
    keep(DisplacementFileName);
    for (int k = 0; k < files; ++k) keep(ResultFileName(k));
  }
  resultFiles_ = files;
  caseNames_.clear();
  for (const model::LoadCase& c : problem.Cases) caseNames_.push_back(c.Name);
  return response_;
}

void ExternalAnalyzer::SaveFiles(const std::string& folder) {
  using esoplate::JoinPath;
  if (resultFiles_ == 0) throw esoplate::Error("There is no analysis to save");
  // Written beside, then put in place together: a failure leaves the
  // earlier set whole.
  esoplate::FileSet set;
  std::vector<CaseScript> more;
  for (size_t c = 0; c < caseNames_.size(); ++c) {
    const std::string name = CaseFolderName(int(c));
    const std::string from = c == 0 ? good_ : JoinPath(good_, name), to = c == 0 ? folder : JoinPath(folder, name);
    if (c > 0) {
      esoplate::RequireOwnFolder(to, "The folder of load case " + std::to_string(c + 1));
      more.push_back({caseNames_[c], ScriptHashOfFile(JoinPath(from, ScriptFileName))});
    }
    set.Copy(JoinPath(from, ScriptFileName), JoinPath(to, ScriptFileName));
    set.Copy(JoinPath(from, DisplacementFileName), JoinPath(to, DisplacementFileName));
    for (int k = 0; k < resultFiles_; ++k) set.Copy(JoinPath(from, ResultFileName(k)), JoinPath(to, ResultFileName(k)));
  }
  CommitResults(set, folder, ScriptHashOfFile(JoinPath(good_, ScriptFileName)), resultFiles_, more);
}

}  // namespace analysis
