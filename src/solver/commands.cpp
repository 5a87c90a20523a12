// The Tcl commands of the analysis program and the Session that owns them.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "solver/error.h"
#include "solver/parallel.h"
#include "solver/phase_timer.h"
#include "solver/session.h"

namespace solver {

namespace {

#ifdef ESOPLATE_SOLVER_TIMING
const auto kStart = std::chrono::steady_clock::now();
#endif

// A word of a plain script line that the fast path cannot read exactly as
// Tcl would (see PlainLines); the line goes to Tcl instead.
struct NotPlain {};

// Reads a decimal number the way Tcl reads it, for words of the forms that
// both read alike: no leading '+', no leading zeros (Tcl takes those as
// octal), no hexadecimal, no infinities.
bool PlainInteger(std::string_view w, int& v) {
  const size_t digits = w.size() - (w.size() && w[0] == '-');
  if (digits == 0 || digits > 9 || (digits > 1 && w[w.size() - digits] == '0')) return false;
  auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

bool PlainDouble(std::string_view w, double& v) {
  const size_t sign = w.size() && w[0] == '-';
  if (w.size() > sign + 1 && w[sign] == '0' && w[sign + 1] >= '0' && w[sign + 1] <= '9') return false;
  for (char c : w.substr(sign))
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
  auto r = std::from_chars(w.data(), w.data() + w.size(), v, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// The words of one command, with typed access and messages that name the
// argument and show the expected form. The words are Tcl objects, or the
// plain words of a line read by the fast path.
class Args {
public:
  Args(int objc, Tcl_Obj* const objv[], const char* usage) : objc_(objc), objv_(objv), usage_(usage) {}
  Args(int n, const std::string_view* words, const char* usage) : objc_(n), plain_(words), usage_(usage) {}
  int size() const { return objc_; }
  std::string word(int i) const { return objv_ ? std::string(Tcl_GetString(objv_[i])) : std::string(plain_[i]); }
  Tcl_Obj* obj(int i) const {
    if (!objv_) throw NotPlain{};
    return objv_[i];
  }
  void count(int n) const {
    if (objc_ != n) wrongCount();
  }
  void atLeast(int n) const {
    if (objc_ < n) wrongCount();
  }
  [[noreturn]] void wrongCount() const {
    throw ModelError("wrong number of arguments: should be \"" + std::string(usage_) + "\"");
  }
  int integer(int i, const char* what) const {
    if (i >= objc_) wrongCount();
    int v;
    if (!objv_) {
      if (!PlainInteger(plain_[i], v)) throw NotPlain{};
      return v;
    }
    Tcl_WideInt w;
    if (Tcl_GetWideIntFromObj(nullptr, objv_[i], &w) != TCL_OK) {
      if (DecimalDigits(word(i))) outOfRange(i, what);  // beyond 64 bits
      throw ModelError(name() + std::string(what) + " must be an integer, got \"" + word(i) + "\"");
    }
    // Tcl wraps words beyond the 32 or 64 bits asked for; the double of
    // the word keeps its magnitude.
    double d;
    if (w < INT_MIN || w > INT_MAX || Tcl_GetDoubleFromObj(nullptr, objv_[i], &d) != TCL_OK || d < INT_MIN ||
        d > INT_MAX)
      outOfRange(i, what);
    return int(w);
  }
  bool isInteger(int i) const {
    if (!objv_) throw NotPlain{};
    Tcl_WideInt v;
    return i < objc_ && (Tcl_GetWideIntFromObj(nullptr, objv_[i], &v) == TCL_OK || DecimalDigits(word(i)));
  }
  /// A finite number; infinities and NaN are refused, and so are values
  /// too large for a double (which Tcl reads as infinite).
  double number(int i, const char* what) const {
    if (i >= objc_) wrongCount();
    double v;
    if (!objv_) {
      if (!PlainDouble(plain_[i], v)) throw NotPlain{};
      return v;  // from_chars refuses what overflows
    }
    const std::string w = word(i);
    if (Tcl_GetDoubleFromObj(nullptr, objv_[i], &v) != TCL_OK) {
      if (NamesNonFinite(w)) notFinite(i, what);
      throw ModelError(name() + std::string(what) + " must be a number, got \"" + w + "\"");
    }
    if (!std::isfinite(v)) {
      if (NamesNonFinite(w)) notFinite(i, what);
      outOfRange(i, what);
    }
    return v;
  }

private:
  /// The command as invoked, for messages.
  std::string name() const { return word(0) + ": "; }
  [[noreturn]] void outOfRange(int i, const char* what) const {
    throw ModelError(name() + what + " is out of range, got \"" + word(i) + "\"");
  }
  [[noreturn]] void notFinite(int i, const char* what) const {
    throw ModelError(name() + what + " must be a finite number, got \"" + word(i) + "\"");
  }
  // Words Tcl reads as an infinity or NaN rather than as a number too large.
  static bool NamesNonFinite(std::string w) {
    for (char& c : w) c = char(std::tolower(static_cast<unsigned char>(c)));
    return w.find("inf") != std::string::npos || w.find("nan") != std::string::npos;
  }
  static bool DecimalDigits(const std::string& w) {
    size_t a = w.find_first_not_of(" \t\n\r\v\f"), b = w.find_last_not_of(" \t\n\r\v\f");
    if (a == std::string::npos) return false;
    if (w[a] == '+' || w[a] == '-') ++a;
    if (a > b) return false;
    for (size_t k = a; k <= b; ++k)
      if (w[k] < '0' || w[k] > '9') return false;
    return true;
  }

  int objc_;
  Tcl_Obj* const* objv_ = nullptr;
  const std::string_view* plain_ = nullptr;
  const char* usage_;
};

// Raised when a nested script failed and the interpreter already holds the error.
struct TclFailure {};

using Handler = void (*)(Session&, const Args&);

struct Command {
  const char* name;
  const char* usage;
  Handler handler;
  bool needsModel;
  bool plain = false;  ///< may run from the fast path (see PlainLines)
};

struct Binding {
  Session* session;
  const Command* command;
};

void RequireOption(bool ok, const std::string& what) {
  if (!ok) throw ModelError(what + " is not supported");
}

void Wipe(Session& s, const Args& a) {
  a.count(1);
  s.wipe();
}

void Model(Session& s, const Args& a) {
  a.atLeast(2);
  const std::string kind = a.word(1);
  RequireOption(kind == "basic" || kind == "Basic" || kind == "BasicBuilder",
                "model builder \"" + kind + "\"");
  int ndm = 0, ndf = 0;
  for (int i = 2; i < a.size(); i += 2) {
    const std::string opt = a.word(i);
    if (opt == "-ndm") ndm = a.integer(i + 1, "-ndm");
    else if (opt == "-ndf") ndf = a.integer(i + 1, "-ndf");
    else throw ModelError("model option \"" + opt + "\" is not supported");
  }
  if (ndm != 3) throw ModelError("only -ndm 3 is supported");
  if (ndf == 0) ndf = 6;
  if (ndf != 6) throw ModelError("only -ndf 6 is supported");
  s.modelDefined = true;
}

void NodeCmd(Session& s, const Args& a) {
  if (a.size() > 5 && a.word(5)[0] == '-')
    throw ModelError("node option \"" + a.word(5) + "\" is not supported");
  a.count(5);
  s.domain().addNode(a.integer(1, "node tag"), a.number(2, "x"), a.number(3, "y"), a.number(4, "z"));
}

void Fix(Session& s, const Args& a) {
  a.count(8);
  const int tag = a.integer(1, "node tag");
  std::array<bool, 6> flags;
  for (int d = 0; d < 6; ++d) {
    const int f = a.integer(2 + d, "fix flag");
    if (f != 0 && f != 1) throw ModelError("fix flags are 0 (free) or 1 (fixed), got " + a.word(2 + d));
    flags[size_t(d)] = f == 1;
  }
  s.domain().fix(tag, flags);
}

void NDMaterial(Session& s, const Args& a) {
  a.atLeast(2);
  const std::string type = a.word(1);
  if (type == "ElasticIsotropic") {
    if (a.size() != 5 && a.size() != 6)
      throw ModelError("wrong number of arguments: should be \"nDMaterial ElasticIsotropic tag E nu ?rho?\"");
    if (a.size() == 6) a.number(5, "rho");  // mass density: checked, no use in a static analysis
    s.domain().addElasticIsotropic(a.integer(2, "material tag"), a.number(3, "E"), a.number(4, "nu"));
  } else if (type == "PlateFiber") {
    if (a.size() != 4)
      throw ModelError("wrong number of arguments: should be \"nDMaterial PlateFiber tag matTag\"");
    s.domain().addPlateFiberMaterial(a.integer(2, "material tag"), a.integer(3, "material tag"));
  } else {
    throw ModelError("nDMaterial type \"" + type + "\" is not supported (ElasticIsotropic, PlateFiber)");
  }
}

void Section(Session& s, const Args& a) {
  a.atLeast(2);
  const std::string type = a.word(1);
  if (type != "PlateFiber")
    throw ModelError("section type \"" + type + "\" is not supported (PlateFiber)");
  if (a.size() == 6)
    throw ModelError("section PlateFiber option \"" + a.word(5) + "\" is not supported (5 Lobatto fibres only)");
  if (a.size() != 5)
    throw ModelError("wrong number of arguments: should be \"section PlateFiber tag matTag h\"");
  s.domain().addPlateFiberSection(a.integer(2, "section tag"), a.integer(3, "material tag"),
                                  a.number(4, "thickness"));
}

void Element(Session& s, const Args& a) {
  a.atLeast(2);
  const std::string type = a.word(1);
  if (type != "ShellMITC4")
    throw ModelError("element type \"" + type + "\" is not supported (ShellMITC4)");
  if (a.size() > 8 && a.word(8)[0] == '-')
    throw ModelError("element option \"" + a.word(8) + "\" is not supported");
  if (a.size() != 8)
    throw ModelError("wrong number of arguments: should be \"element ShellMITC4 tag n1 n2 n3 n4 secTag\"");
  std::array<int, 4> nodes;
  for (int i = 0; i < 4; ++i) nodes[size_t(i)] = a.integer(3 + i, "node tag");
  s.domain().addShell(a.integer(2, "element tag"), nodes, a.integer(7, "section tag"));
}

void RecorderCmd(Session& s, const Args& a) {
  a.atLeast(2);
  const std::string type = a.word(1);
  if (type != "Element" && type != "Node")
    throw ModelError("recorder type \"" + type + "\" is not supported (Element, Node)");
  const bool element = type == "Element";
  std::string file;
  bool time = false, range = false, haveTargets = false;
  int digits = 6;
  std::vector<int> tags, dofs;
  std::string response;
  int i = 2;
  const char* target = element ? "-ele" : "-node";
  const char* rangeOpt = element ? "-eleRange" : "-nodeRange";
  while (i < a.size()) {
    const std::string w = a.word(i);
    if (w == "-file") {
      if (i + 1 >= a.size()) throw ModelError("-file needs a file name");
      file = a.word(i + 1);
      i += 2;
    } else if (w == "-time") {
      time = true;
      ++i;
    } else if (w == "-precision") {
      digits = a.integer(i + 1, "-precision");
      if (digits < 1 || digits > 17) throw ModelError("-precision takes 1 to 17 digits, got " + std::to_string(digits));
      i += 2;
    } else if (w == rangeOpt) {
      tags = {a.integer(i + 1, rangeOpt), a.integer(i + 2, rangeOpt)};
      range = haveTargets = true;
      i += 3;
    } else if (w == target) {
      ++i;
      range = false;
      haveTargets = true;
      tags.clear();
      while (a.isInteger(i)) tags.push_back(a.integer(i++, target));
      if (tags.empty()) throw ModelError(std::string(target) + " needs at least one tag");
    } else if (!element && w == "-dof") {
      ++i;
      while (a.isInteger(i)) {
        const int d = a.integer(i++, "-dof");
        if (d < 1 || d > 6) throw ModelError("-dof values are 1 to 6, got " + std::to_string(d));
        dofs.push_back(d - 1);
      }
      if (dofs.empty()) throw ModelError("-dof needs at least one dof");
    } else if (w[0] == '-') {
      throw ModelError("recorder option \"" + w + "\" is not supported");
    } else {
      if (!response.empty() || i != a.size() - 1)
        throw ModelError("unexpected \"" + w + "\": the response must be the last word");
      response = w;
      ++i;
    }
  }
  if (file.empty()) throw ModelError("the recorder needs -file name");
  if (!haveTargets)
    throw ModelError(std::string("the recorder needs ") + target + " or " + rangeOpt);
  if (element) {
    if (response != "stresses")
      throw ModelError("element response \"" + response + "\" is not supported (stresses)");
    s.recorders.push_back(std::make_unique<ElementRecorder>(file, time, tags, range));
    s.recorders.back()->setPrecision(digits);
  } else {
    if (response != "disp")
      throw ModelError("node response \"" + response + "\" is not supported (disp)");
    if (dofs.empty()) throw ModelError("the node recorder needs -dof");
    s.recorders.push_back(std::make_unique<NodeRecorder>(file, time, tags, range, dofs));
    s.recorders.back()->setPrecision(digits);
  }
  Tcl_SetObjResult(s.interp(), Tcl_NewIntObj(int(s.recorders.size() + s.closed.size())));
}

void Pattern(Session& s, const Args& a) {
  a.atLeast(2);
  const std::string type = a.word(1);
  if (type != "Plain") throw ModelError("pattern type \"" + type + "\" is not supported (Plain)");
  a.count(5);
  const int tag = a.integer(2, "pattern tag");
  const std::string series = a.word(3);
  if (series != "Linear" && series != "Constant")
    throw ModelError("time series \"" + series + "\" is not supported (Linear, Constant)");
  s.domain().beginPattern(tag, series == "Linear");
  const int code = Tcl_EvalObjEx(s.interp(), a.obj(4), 0);
  s.domain().endPattern();
  if (code != TCL_OK) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\n    (\"pattern\" body line %d)", Tcl_GetErrorLine(s.interp()));
    Tcl_AddErrorInfo(s.interp(), buf);
    throw TclFailure{};
  }
}

void Load(Session& s, const Args& a) {
  if (a.size() > 8 && a.word(8)[0] == '-')
    throw ModelError("load option \"" + a.word(8) + "\" is not supported");
  a.count(8);
  const int tag = a.integer(1, "node tag");
  std::array<double, 6> f;
  for (int d = 0; d < 6; ++d) f[size_t(d)] = a.number(2 + d, "load value");
  s.domain().addLoad(tag, f);
}

void Constraints(Session&, const Args& a) {
  a.count(2);
  RequireOption(a.word(1) == "Plain", "constraints handler \"" + a.word(1) + "\" (Plain)");
}

void Numberer(Session&, const Args& a) {
  a.count(2);
  // The sparse solver orders the equations itself; any of these only changes round-off.
  const std::string n = a.word(1);
  RequireOption(n == "Plain" || n == "RCM" || n == "AMD", "numberer \"" + n + "\" (Plain, RCM, AMD)");
}

void System(Session&, const Args& a) {
  // Every system name is accepted: the equations always go to the sparse Cholesky solver.
  a.atLeast(2);
}

void Test(Session& s, const Args& a) {
  if (a.size() < 4 || a.size() > 6) a.wrongCount();
  const std::string kind = a.word(1);
  ConvergenceTest t;
  if (kind == "EnergyIncr") t.kind = ConvergenceTest::Kind::EnergyIncr;
  else if (kind == "NormDispIncr") t.kind = ConvergenceTest::Kind::NormDispIncr;
  else if (kind == "NormUnbalance") t.kind = ConvergenceTest::Kind::NormUnbalance;
  else throw ModelError("test \"" + kind + "\" is not supported (EnergyIncr, NormDispIncr, NormUnbalance)");
  t.tolerance = a.number(2, "tolerance");
  t.maxIterations = a.integer(3, "maximum number of iterations");
  if (t.maxIterations < 1) throw ModelError("the maximum number of iterations must be at least 1");
  if (a.size() > 4) a.integer(4, "print flag");  // printing is not offered; the value is checked
  if (a.size() > 5 && a.integer(5, "norm type") != 2)
    throw ModelError("only norm type 2 is supported");
  s.analysis->test = t;
}

void Algorithm(Session& s, const Args& a) {
  if (a.size() > 2) throw ModelError("algorithm option \"" + a.word(2) + "\" is not supported");
  a.count(2);
  const std::string kind = a.word(1);
  if (kind == "Newton") s.analysis->newton = true;
  else if (kind == "Linear") s.analysis->newton = false;
  else throw ModelError("algorithm \"" + kind + "\" is not supported (Newton, Linear)");
}

void Integrator(Session& s, const Args& a) {
  a.atLeast(2);
  const std::string kind = a.word(1);
  if (kind != "LoadControl") throw ModelError("integrator \"" + kind + "\" is not supported (LoadControl)");
  if (a.size() != 3 && a.size() != 6) a.wrongCount();
  const double d = a.number(2, "load increment");
  if (a.size() == 6) {
    // Jd, minLambda, maxLambda only steer adaptive steps, which a linear model never needs.
    a.integer(3, "Jd");
    a.number(4, "minLambda");
    a.number(5, "maxLambda");
  }
  s.analysis->loadIncrement = d;
}

void Analysis(Session& s, const Args& a) {
  a.count(2);
  RequireOption(a.word(1) == "Static", "analysis type \"" + a.word(1) + "\" (Static)");
  s.analysisDefined = true;
}

void Analyze(Session& s, const Args& a) {
  a.count(2);
  const int steps = a.integer(1, "number of steps");
  if (steps < 1) throw ModelError("analyze: the number of steps must be at least 1, got " + std::to_string(steps));
  if (!s.analysisDefined) throw ModelError("no analysis defined; give \"analysis Static\" first");
  for (int k = 0; k < steps; ++k) {
    s.analysis->step();
    ++s.stepsRun;
    PhaseScope t(Phase::Output);
    ParallelFor(s.recorders.size(), 16, [&](size_t begin, size_t end, int) {
      for (size_t i = begin; i < end; ++i) s.recorders[i]->record(s.domain());
    });
  }
  Tcl_SetObjResult(s.interp(), Tcl_NewIntObj(0));
}

void Exit(Session& s, const Args& a) {
  if (a.size() > 2) a.wrongCount();
  s.exitProgram(a.size() == 2 ? a.integer(1, "exit code") : 0);
}

const Command kCommands[] = {
    {"wipe", "wipe", Wipe, false},
    {"model", "model basic -ndm 3 -ndf 6", Model, false},
    {"node", "node tag x y z", NodeCmd, true, true},
    {"fix", "fix tag f1 f2 f3 f4 f5 f6", Fix, true, true},
    {"nDMaterial", "nDMaterial type tag ...", NDMaterial, true},
    {"section", "section PlateFiber tag matTag h", Section, true},
    {"element", "element ShellMITC4 tag n1 n2 n3 n4 secTag", Element, true, true},
    {"recorder", "recorder Element|Node -file F ...", RecorderCmd, true},
    {"pattern", "pattern Plain tag Linear { load ... }", Pattern, true},
    {"load", "load nodeTag f1 f2 f3 f4 f5 f6", Load, true},
    {"constraints", "constraints Plain", Constraints, false},
    {"numberer", "numberer Plain", Numberer, false},
    {"system", "system name ...", System, false},
    {"test", "test EnergyIncr tol maxIter ?printFlag? ?normType?", Test, false},
    {"algorithm", "algorithm Newton", Algorithm, false},
    {"integrator", "integrator LoadControl dLambda", Integrator, false},
    {"analysis", "analysis Static", Analysis, false},
    {"analyze", "analyze numSteps", Analyze, false},
    {"exit", "exit ?code?", Exit, false},
};

int Dispatch(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* b = static_cast<Binding*>(data);
  Args args(objc, objv, b->command->usage);
  try {
    if (b->command->needsModel && !b->session->modelDefined)
      throw ModelError("no model yet; start the script with \"model basic -ndm 3 -ndf 6\"");
    b->command->handler(*b->session, args);
    return TCL_OK;
  } catch (const ModelError& e) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
  } catch (const TclFailure&) {
  } catch (const std::bad_alloc&) {
    const std::string what = std::string("out of memory while running \"") + b->command->name + "\"";
    Tcl_SetObjResult(interp, Tcl_NewStringObj(what.c_str(), -1));
  }
  return TCL_ERROR;
}

}  // namespace

Session::Session(Tcl_Interp* interp) : interp_(interp) {
  analysis = std::make_unique<StaticAnalysis>(domain_);
  for (const Command& c : kCommands) {
    auto* b = new Binding{this, &c};
    Tcl_CreateObjCommand(interp, c.name, Dispatch, b, [](ClientData d) { delete static_cast<Binding*>(d); });
  }
}

Session::~Session() = default;

void Session::wipe() {
  for (auto& r : recorders) closed.push_back(std::move(r));
  recorders.clear();
  domain_.clear();
  analysis = std::make_unique<StaticAnalysis>(domain_);
  analysisDefined = false;
}

bool Session::finishEval(int code, std::string& error) {
  if (code == TCL_OK) return true;
  const char* info = Tcl_GetVar(interp_, "errorInfo", TCL_GLOBAL_ONLY);
  error = info ? info : Tcl_GetStringResult(interp_);
  return false;
}

namespace {

// A plate script is ten thousand lines like "node 12 1.1E+003 0 0", each
// run once; parsing, compiling and running them through Tcl costs more than
// the model they build. A line that holds only such plain words (and
// perhaps a semicolon at the end), at a command boundary, and names one of our commands that still stands under
// its name, calls the command directly, with the words read as Tcl would
// read them. Anything else, and any line the command rejects, goes to Tcl,
// which runs it in full and gives its own result and error trace.
class PlainLines {
public:
  explicit PlainLines(Tcl_Interp* interp) : interp_(interp) {}

  /// Runs the line if it is plain; false when it must go to Tcl (nothing
  /// was changed then).
  bool run(std::string_view line) {
    std::string_view words[kMaxWords];
    int n = 0;
    size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < line.size()) {
      const char c = line[i];
      if (space(c)) {
        ++i;
        continue;
      }
      if (c == ';') {  // ends the command; only an empty one may follow
        for (++i; i < line.size(); ++i)
          if (!space(line[i])) return false;
        break;
      }
      const size_t start = i;
      for (; i < line.size() && !space(line[i]) && line[i] != ';'; ++i) {
        const char w = line[i];
        if (!((w >= '0' && w <= '9') || (w >= 'a' && w <= 'z') || (w >= 'A' && w <= 'Z') || w == '.' ||
              w == '-' || w == '+' || w == '_'))
          return false;
      }
      if (n == kMaxWords) return false;
      words[n++] = line.substr(start, i - start);
    }
    if (n == 0) return false;
    const Binding* b = binding(words[0]);
    if (!b || (b->command->needsModel && !b->session->modelDefined)) return false;
    try {
      b->command->handler(*b->session, Args(n, words, b->command->usage));
      return true;
    } catch (const ModelError&) {
    } catch (const NotPlain&) {
    }
    return false;
  }

  /// Tcl ran a command, which may have renamed or replaced ours.
  void forget() { known_.clear(); }

private:
  static constexpr int kMaxWords = 16;

  const Binding* binding(std::string_view name) {
    for (const auto& [known, b] : known_)
      if (known == name) return b;
    const std::string key(name);
    Tcl_CmdInfo info;
    const Binding* b = nullptr;
    if (Tcl_GetCommandInfo(interp_, key.c_str(), &info) && info.isNativeObjectProc &&
        info.objProc == Dispatch) {
      b = static_cast<const Binding*>(info.objClientData);
      if (!b->command->plain) b = nullptr;
    }
    known_.emplace_back(key, b);
    return b;
  }

  Tcl_Interp* interp_;
  std::vector<std::pair<std::string, const Binding*>> known_;
};

}  // namespace

bool Session::evalFile(const std::string& path, std::string& error) {
  // Read as Tcl_EvalFile reads it: the system encoding, ^Z ends the script.
  Tcl_Obj* pathObj = Tcl_NewStringObj(path.c_str(), -1);
  Tcl_IncrRefCount(pathObj);
  Tcl_Channel channel = Tcl_FSOpenFileChannel(interp_, pathObj, "r", 0644);
  Tcl_Obj* textObj = Tcl_NewObj();
  Tcl_IncrRefCount(textObj);
  bool read = false;
  if (channel) {
    Tcl_SetChannelOption(interp_, channel, "-eofchar", "\032 {}");
    read = Tcl_ReadChars(channel, textObj, -1, 0) >= 0;
    Tcl_Close(nullptr, channel);
  }
  if (!read) {  // Tcl_EvalFile tells why
    Tcl_DecrRefCount(textObj);
    Tcl_DecrRefCount(pathObj);
    return finishEval(Tcl_EvalFile(interp_, path.c_str()), error);
  }
  int length = 0;
  const char* data = Tcl_GetStringFromObj(textObj, &length);
  const std::string_view text(data, size_t(length));
  // Traces would miss the commands run directly, and a `return` from the
  // top level (also from inside a proc, with -level) ends a file only when
  // Tcl runs the file as a whole: leave such scripts to Tcl.
  if (text.find("trace") != std::string_view::npos || text.find("return") != std::string_view::npos) {
    Tcl_DecrRefCount(textObj);
    Tcl_DecrRefCount(pathObj);
    return finishEval(Tcl_EvalFile(interp_, path.c_str()), error);
  }

  // `info script` names the file while it runs.
  Tcl_Obj* infoScript[] = {Tcl_NewStringObj("info", -1), Tcl_NewStringObj("script", -1), pathObj};
  for (Tcl_Obj* o : infoScript) Tcl_IncrRefCount(o);
  Tcl_EvalObjv(interp_, 2, infoScript, TCL_EVAL_GLOBAL);
  Tcl_Obj* previous = Tcl_GetObjResult(interp_);
  Tcl_IncrRefCount(previous);
  Tcl_EvalObjv(interp_, 3, infoScript, TCL_EVAL_GLOBAL);
  Tcl_ResetResult(interp_);

  PlainLines plain(interp_);
  int code = TCL_OK;
  size_t pos = 0;  // at the start of a command
  int line = 1;
  while (pos < text.size() && code == TCL_OK) {
    size_t next = text.find('\n', pos);
    next = next == std::string_view::npos ? text.size() : next + 1;
    if (plain.run(text.substr(pos, next - pos - (text[next - 1] == '\n')))) {
      pos = next;
      ++line;
      continue;
    }
    // Tcl runs the next command (with any comments before it); when it
    // cannot parse it, the rest of the file, so that it reports the error.
    Tcl_Parse parse;
    size_t end = text.size();
    if (Tcl_ParseCommand(interp_, data + pos, int(text.size() - pos), 0, &parse) == TCL_OK) {
      end = size_t(parse.commandStart - data) + size_t(parse.commandSize);
      if (parse.commandSize == 0) end = text.size();
      Tcl_FreeParse(&parse);
    }
    code = Tcl_EvalEx(interp_, data + pos, int(end - pos), TCL_EVAL_GLOBAL);
    plain.forget();
    if (code == TCL_ERROR) {
      const std::string where = "\n    (file \"" + path + "\" line " +
                                std::to_string(line + Tcl_GetErrorLine(interp_) - 1) + ")";
      Tcl_AddErrorInfo(interp_, where.c_str());
    }
    line += int(std::count(data + pos, data + end, '\n'));
    pos = end;
  }

  // Restore `info script` without disturbing the result or error state.
  Tcl_InterpState state = Tcl_SaveInterpState(interp_, code);
  infoScript[2] = previous;
  Tcl_EvalObjv(interp_, 3, infoScript, TCL_EVAL_GLOBAL);
  code = Tcl_RestoreInterpState(interp_, state);
  for (int i = 0; i < 2; ++i) Tcl_DecrRefCount(infoScript[i]);
  Tcl_DecrRefCount(previous);
  Tcl_DecrRefCount(pathObj);
  Tcl_DecrRefCount(textObj);
  return finishEval(code, error);
}

bool Session::eval(const std::string& script, std::string& error) {
  return finishEval(Tcl_EvalEx(interp_, script.c_str(), -1, TCL_EVAL_GLOBAL), error);
}

void Session::publish() {
  PhaseScope t(Phase::Output);
  // In order, so that of two recorders on one file the later one wins.
  std::vector<Recorder*> all;
  for (auto* list : {&closed, &recorders})
    for (auto& r : *list) all.push_back(r.get());
  // All replaced together or none: a failed write leaves the old set whole.
  std::vector<std::pair<std::string, std::string_view>> files;
  files.reserve(all.size());
  for (auto* r : all) files.emplace_back(r->file(), r->text());
  WriteFilesReplacing(files);
}

void Session::exitProgram(int code) {
  if (code == 0 && stepsRun == 0 && !(recorders.empty() && closed.empty())) {
    // The recorders would write files with no results in them.
    std::fprintf(stderr, "error: no analysis step ran; the result files are left as they were\n");
    code = 1;
  } else if (code == 0) {
    try {
      publish();
    } catch (const ModelError& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      code = 1;
    }
  }
#ifdef ESOPLATE_SOLVER_TIMING
  PhaseTimes::print(std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count());
#endif
  // Flush what the script printed and leave without tearing the model and
  // the interpreter down piece by piece: the system frees it all at once.
  for (int which : {TCL_STDOUT, TCL_STDERR})
    if (Tcl_Channel channel = Tcl_GetStdChannel(which)) Tcl_Flush(channel);
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace solver
