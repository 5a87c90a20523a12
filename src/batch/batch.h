// The headless runner: the window's three commands from the command line.
// Unlike the window it waits for the analysis program and reports its exit.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "model/problem.h"
#include "run/optimize.h"

namespace batch {

/// A parsed command line.
struct Invocation {
  std::string Command;        ///< gen-model, read-stress, testing, optimize, problem, compliance
  commands::Fields Fields;    ///< the window's fields, with its defaults
  bool RunAnalysis = true;    ///< false with --no-analysis
  std::string Png;            ///< --png FILE: save the drawing surface there
  bool Help = false;          ///< --help or --version: print HelpText instead of running
  std::string HelpText;       ///< the help of the command asked about, or the version
  std::string Program;        ///< --analysis-program: empty for ours
  run::OptimizeSettings Optimize;  ///< the optimize command's settings
  /// The problem of --problem (none: the fields'), for every command but
  /// optimize, whose settings hold their own; the compliance command's
  /// design file (--design).
  std::optional<model::Problem> Problem;
  std::string Design;
  /// What the user should know before the run starts (a study's values
  /// that are not used), one line each.
  std::vector<std::string> Notices;
};

/// Parses arguments (without the program name); throws esoplate::Error.
Invocation Parse(const std::vector<std::string>& args);

/// Usage text for --help.
std::string Usage();

/// Runs a parsed invocation; output lines go to `out`, progress to `err`.
/// Returns the signal that stopped an optimize run, else 0.
int Run(const Invocation& inv, std::ostream& out, std::ostream& err);

/// The whole program: returns the exit code; messages go to `out` / `err`.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace batch
