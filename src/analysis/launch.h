// Starting the analysis program on the script just written.
//
// The program is "opensees" in the folder of our own executable, so a real
// build can be dropped in its place. It runs in the working folder, which
// holds "CO.TCL" and receives the result files, and gets the script's full
// path as its single argument. It is started with an argument list, never
// through a shell, and its console output goes to our terminal.
#pragma once

#include <string>
#include <sys/types.h>

namespace analysis {

/// Folder of the running executable, ending in '/'.
std::string OwnFolder();

/// Full path of the analysis program that RunAnalysis starts; empty means
/// "opensees" in OwnFolder(). Tests point it elsewhere.
extern std::string AnalysisProgram;

/// The program RunAnalysis starts.
std::string AnalysisProgramPath();

/// Full path of "CO.TCL" in the working folder.
std::string ScriptPath();

/// Throws a clear message when the analysis program is missing or not executable.
void CheckAnalysisProgram();

/// Starts the analysis program on ScriptPath() without waiting and returns
/// its process id; a missing or unstartable program is an error. With
/// `ownProcessGroup` an interrupt typed at the terminal does not reach it, so
/// the caller can let a running analysis finish. A non-empty `outputLog`
/// takes the program's standard output instead of the terminal (its error
/// output stays on the terminal).
pid_t RunAnalysis(bool ownProcessGroup = false, const std::string& outputLog = "");

/// Waits for a process from RunAnalysis; throws unless it exited with 0.
void WaitForAnalysis(pid_t pid);

}  // namespace analysis
