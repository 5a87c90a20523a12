// One run of the analysis program: the Tcl interpreter with our commands,
// the model, the analysis settings and the recorders. Commands follow the
// OpenSees syntax; anything we do not support is an error that says so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tcl.h>

#include "solver/domain.h"
#include "solver/recorder.h"
#include "solver/static_analysis.h"

namespace solver {

class Session {
public:
  /// Registers the commands in interp, which must outlive the session.
  explicit Session(Tcl_Interp* interp);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Evaluates a script file; on error returns false with the message and
  /// Tcl's trace (command and line) in error.
  bool evalFile(const std::string& path, std::string& error);
  /// Evaluates a script; as evalFile.
  bool eval(const std::string& script, std::string& error);
  /// Writes every recorder's file (a successful run).
  void publish();
  /// Ends the program: code 0 publishes the recorders first (a failure to
  /// write them turns it into 1); Tcl's channels are flushed.
  [[noreturn]] void exitProgram(int code);

  Domain& domain() { return domain_; }
  Tcl_Interp* interp() { return interp_; }

  // Command state, used by the command implementations.
  bool modelDefined = false;
  bool analysisDefined = false;
  std::unique_ptr<StaticAnalysis> analysis;
  std::vector<std::unique_ptr<Recorder>> recorders;
  std::vector<std::unique_ptr<Recorder>> closed;  ///< recorders of a wiped model
  int stepsRun = 0;  ///< analysis steps of the whole run, across wipes

  /// `wipe`: forgets model, analysis and recorders (whose results stay for publish).
  void wipe();

private:
  bool finishEval(int code, std::string& error);

  Tcl_Interp* interp_;
  Domain domain_;
};

}  // namespace solver
