#include "analysis/analyzer.h"

#include <filesystem>

#include "analysis/energies.h"
#include "analysis/plate_problem.h"
#include "analysis/result_reader.h"
#include "base/files.h"

namespace analysis {

ExternalAnalyzer::ExternalAnalyzer(std::string program, std::string folder)
    : program_(std::move(program)), folder_(std::move(folder)) {
  CheckAnalysisProgram(program_);
}

const Response& ExternalAnalyzer::Analyze(model::Grid& grid, int direction) {
  ScriptOptions options;
  options.RecordDisplacements = true;
  WriteModelScript(grid, direction, script_, folder_, options);
  LaunchOptions launch;
  // Our progress lines would drown in the program's chatter; its error
  // messages still reach the terminal.
  launch.OwnProcessGroup = true;
  launch.OutputLog = "analysis.log";
  WaitForAnalysis(RunAnalysis(program_, folder_, launch));
  ReadStresses(grid, folder_);
  resultFiles_ = ResultFileCount(grid.ShellCount);
  // The energies come from the displacements and the library's element
  // code: the program's result files hold the stresses only.
  const solver::PlateProblem problem = PlateProblemOf(grid, direction);
  response_.Displacements = ReadDisplacements(folder_, grid.NodeCount);
  response_.Energies = ShellEnergies(problem, grid, response_.Displacements);
  response_.Compliance = WorkOfLoads(problem, response_.Displacements);
  return response_;
}

void ExternalAnalyzer::SaveFiles(const std::string& folder) {
  using esoplate::JoinPath;
  esoplate::CopyFileAtomically(JoinPath(folder_, ScriptFileName), JoinPath(folder, ScriptFileName));
  esoplate::CopyFileAtomically(JoinPath(folder_, DisplacementFileName), JoinPath(folder, DisplacementFileName));
  for (int k = 0; k < resultFiles_; ++k)
    esoplate::CopyFileAtomically(JoinPath(folder_, ResultFileName(k)), JoinPath(folder, ResultFileName(k)));
  // Result files of an earlier, larger plate would not belong to this one.
  std::error_code ec;
  for (int k = resultFiles_; std::filesystem::exists(JoinPath(folder, ResultFileName(k)), ec); ++k)
    std::filesystem::remove(JoinPath(folder, ResultFileName(k)), ec);
}

}  // namespace analysis
