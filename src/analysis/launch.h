// Starting the analysis program on the script just written.
//
// The program is "opensees" in the folder of our own executable unless the
// caller names another, so a real build can be dropped in its place. It runs
// in the plate's working folder, which holds "CO.TCL" and receives the result
// files, and gets the script's full path as its single argument. It is
// started with an argument list, never through a shell.
#pragma once

#include <string>
#include <sys/types.h>

namespace analysis {

/// Folder of the running executable, ending in '/'.
std::string OwnFolder();

/// The program to start as an absolute path: `program` (a relative one
/// taken from the working folder, since the program is started in the
/// plate's folder), or "opensees" in OwnFolder() when empty.
std::string AnalysisProgramPath(const std::string& program);

/// Full path of "CO.TCL" in `folder`.
std::string ScriptPath(const std::string& folder);

/// Throws a clear message when the analysis program is missing or not
/// executable; returns AnalysisProgramPath(program), which stays right
/// wherever the program is started.
std::string CheckAnalysisProgram(const std::string& program);

/// How RunAnalysis starts the program.
struct LaunchOptions {
  /// In its own process group: an interrupt typed at the terminal does not
  /// reach it, so the caller can let a running analysis finish.
  bool OwnProcessGroup = false;
  /// Non-empty: a file that takes the program's standard output instead of
  /// the terminal (its error output stays on the terminal).
  std::string OutputLog;
};

/// Starts the analysis program on "CO.TCL" in `folder` without waiting and
/// returns its process id; a missing or unstartable program is an error.
pid_t RunAnalysis(const std::string& program, const std::string& folder,
                  const LaunchOptions& options = {});

/// Waits for a process from RunAnalysis; throws unless it exited with 0.
void WaitForAnalysis(pid_t pid);

/// The process WaitForAnalysis is waiting for, 0 when none; safe to call
/// from a signal handler.
pid_t AnalysisBeingWaitedFor();

}  // namespace analysis
