// opensees: evaluates an analysis script (a file, or standard input when no
// file is given) with the shell analysis commands. Exits 0 on success; on an
// error prints Tcl's trace (the command and its line) and exits 1 without
// touching any recorder file.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <unistd.h>

#include <tcl.h>

#include "solver/blas_threads.h"
#include "solver/session.h"
#ifdef ESOPLATE_RUNTIME_TUNING
#include "solver/runtime_tuning.h"
#endif

// Memory that runs out outside a command (reading the script, the plain
// lines run directly, writing the results) ends the program with a message
// like any other error, and no recorder file written.
int main(int argc, char** argv) try {
  // A result file beyond the size limit is then a write error like any
  // other (reported, its temporary file removed) instead of a kill.
  std::signal(SIGXFSZ, SIG_IGN);
  // One analysis at a time: the solver sets the process's threads.
  solver::SetThreadPolicy(solver::ThreadPolicy::SolverOwned);
#ifdef ESOPLATE_RUNTIME_TUNING
  solver::TuneRuntime();
#endif
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp* interp = Tcl_CreateInterp();
  solver::Session session(interp);
  std::string error;

  if (argc > 2 || (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')) {
    std::fprintf(stderr, "usage: opensees [script.tcl]   (no script: commands from standard input)\n");
    session.exitProgram(2);
  }
  if (argc == 2) {
    if (!session.evalFile(argv[1], error)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      session.exitProgram(1);
    }
    session.exitProgram(0);
  }

  // Standard input: evaluate each complete command as it arrives. Typed at a
  // terminal, an error is reported and the session goes on; piped, it ends
  // the run.
  const bool interactive = isatty(0);
  std::string command, line;
  if (interactive) std::fputs("opensees > ", stdout), std::fflush(stdout);
  while (std::getline(std::cin, line)) {
    command += line;
    command += '\n';
    if (!Tcl_CommandComplete(command.c_str())) continue;
    if (!session.eval(command, error)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      if (!interactive) session.exitProgram(1);
    } else if (interactive) {
      const char* result = Tcl_GetStringResult(interp);
      if (*result) std::printf("%s\n", result);
    }
    command.clear();
    if (interactive) std::fputs("opensees > ", stdout), std::fflush(stdout);
  }
  if (!command.empty()) {
    std::fprintf(stderr, "error: incomplete command at the end of the input\n");
    session.exitProgram(1);
  }
  session.exitProgram(0);
} catch (const std::bad_alloc&) {
  std::fprintf(stderr, "error: out of memory while running the %s\n", argc == 2 ? "script" : "commands");
  return 1;
}
