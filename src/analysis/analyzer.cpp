#include "analysis/analyzer.h"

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
  if (problem.Cases.size() != 1)
    throw esoplate::Error("The analysis program takes one load case per script; this problem has " +
                          std::to_string(problem.Cases.size()) + ". Analyse it in this process instead");
  ScriptOptions options;
  options.RecordDisplacements = true;
  WriteModelScript(problem, design, grid, script_, folder_, options);
  LaunchOptions launch;
  // Our progress lines would drown in the program's chatter; its error
  // messages still reach the terminal.
  launch.OwnProcessGroup = true;
  launch.OutputLog = "analysis.log";
  WaitForAnalysis(RunAnalysis(program_, folder_, launch));
  ReadStresses(grid, folder_);
  // The energies come from the displacements and the library's element
  // code: the program's result files hold the stresses only.
  const solver::PlateProblem plate = PlateProblemOf(problem, grid);
  CaseResponse c;
  c.Name = problem.Cases[0].Name;
  c.Weight = problem.Cases[0].Weight;
  c.Displacements = ReadDisplacements(folder_, grid.NodeCount);
  c.Energies = ShellEnergies(plate, design, c.Displacements);
  c.Compliance = WorkOfLoads(plate, c.Displacements);
  response_.Displacements = c.Displacements;
  response_.Energies = c.Energies;
  for (double& e : response_.Energies) e *= c.Weight;
  response_.Compliance = c.Weight * c.Compliance;
  response_.Cases.assign(1, std::move(c));
  // Kept aside as the last good analysis: renames, no copies.
  using esoplate::JoinPath;
  const int files = ResultFileCount(grid.ShellCount);
  auto keep = [this](const std::string& name) {
    if (std::rename(JoinPath(folder_, name).c_str(), JoinPath(good_, name).c_str()) != 0)
      throw esoplate::Error("Cannot keep \"" + JoinPath(folder_, name) + "\". " + std::strerror(errno));
  };
  keep(ScriptFileName);
  keep(DisplacementFileName);
  for (int k = 0; k < files; ++k) keep(ResultFileName(k));
  resultFiles_ = files;
  return response_;
}

void ExternalAnalyzer::SaveFiles(const std::string& folder) {
  using esoplate::JoinPath;
  if (resultFiles_ == 0) throw esoplate::Error("There is no analysis to save");
  // Written beside, then put in place together: a failure leaves the
  // earlier set whole.
  esoplate::FileSet set;
  set.Copy(JoinPath(good_, ScriptFileName), JoinPath(folder, ScriptFileName));
  set.Copy(JoinPath(good_, DisplacementFileName), JoinPath(folder, DisplacementFileName));
  for (int k = 0; k < resultFiles_; ++k) set.Copy(JoinPath(good_, ResultFileName(k)), JoinPath(folder, ResultFileName(k)));
  CommitResults(set, folder, ScriptHashOfFile(JoinPath(good_, ScriptFileName)), resultFiles_);
}

}  // namespace analysis
