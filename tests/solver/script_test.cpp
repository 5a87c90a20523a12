// Reading a script file: plain lines run directly, everything else through
// Tcl; either way the model, the results and the error traces must be what
// Tcl alone gives.
#include <gtest/gtest.h>

#include "run_opensees.h"

using namespace solver_test;

namespace {

// The one-shell model, with a node recorder too.
const std::string kScript = [] {
  std::string s = kOneShellScript;
  const std::string at = "stresses\n";
  return s.insert(s.find(at) + at.size(), "recorder Node -file n.out -node 1 2 3 4 -dof 1 2 3 disp\n");
}();
std::string Edit(std::string s, const std::string& find, const std::string& replace) {
  const size_t at = s.find(find);
  if (at == std::string::npos) throw std::runtime_error("bad edit: " + find);
  return s.replace(at, find.size(), replace);
}

RunResult RunScript(const TempFolder& work, const std::string& script) {
  TempFolder scripts;
  WriteText(scripts.path() / "s.tcl", script);
  return RunOpenSees(work.path(), (scripts.path() / "s.tcl").string());
}

// Words Tcl reads in its own ways (octal, a leading +, braces, quotes,
// substitution, continued lines, several commands on a line) and a command
// replaced by a proc give the same model as the plain script.
TEST(ScriptReading, TclFormsGiveTheSameResults) {
  TempFolder plainRun, tclRun;
  ASSERT_EQ(RunScript(plainRun, kScript).status, 0);
  std::string s = kScript;
  s = Edit(s, "node 3 100 0 100", "node 3 0144 +0 {1e2}");
  s = Edit(s, "node 4 0 0 100", "set z 100\nnode 4 0 \"0\" $z ;# four");
  s = Edit(s, "fix 3 0 1 0 1 0 1", "fix 3 0 1 0 \\\n 1 0 1; fix 4 0 1 0 1 0 [expr 1]");
  s = Edit(s, "fix 4 0 1 0 1 0 1\n", "");
  s = Edit(s, "element ShellMITC4", "rename element shell\nproc element {args} { shell {*}$args }\nelement ShellMITC4");
  s = Edit(s, "node 2 100 0 0", "node 2 100.0 0 0.0e0");
  const RunResult r = RunScript(tclRun, s);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tclRun.files(), plainRun.files());
  // Commands ended by semicolons, lines by CR LF.
  TempFolder semicolons;
  std::string t = kScript;
  for (size_t at = 0; (at = t.find('\n', at)) != std::string::npos; at += 3) t.replace(at, 1, ";\r\n");
  const RunResult rs = RunScript(semicolons, Edit(t, "{;\r\n", "{\r\n"));
  ASSERT_EQ(rs.status, 0) << rs.err;
  EXPECT_EQ(semicolons.files(), plainRun.files());
  // Node 010 is node 8 to Tcl, so node 9 is a new node, not a duplicate.
  TempFolder duplicate;
  const RunResult d = RunScript(duplicate, Edit(kScript, "node 2 100 0 0", "node 2 100 0 0\nnode 010 5 5 5\nnode 8 5 5 5"));
  EXPECT_NE(d.err.find("node 8 already exists"), std::string::npos) << d.err;
}

// Errors name the line of the failing command, wherever it fails.
TEST(ScriptReading, ErrorsNameTheirLine) {
  struct Case {
    std::string find, replace, message;
  };
  const Case cases[] = {
      {"node 4 0 0 100", "node 4 0 0 100\nnode 4 1 2 3", "s.tcl\" line 7)"},
      {"node 4 0 0 100", "node 4 0 0 100\r\nnode 4 1 2 3 ;\r\n", "s.tcl\" line 7)"},
      {"node 4 0 0 100", "node 4 0 0 100\n\nputs \"a\nb\"; node 1 1 2 3", "s.tcl\" line 9)"},
      {"load 4 1e5 0 0 0 0 0", "load 4 1e5 0 0 0 0 0\nload 9 1 0 0 0 0 0", "s.tcl\" line 17)"},
      {"analyze 1\n", "analyze 1\nfrobnicate\n", "s.tcl\" line 29)"},
  };
  for (const Case& c : cases) {
    TempFolder work;
    const RunResult r = RunScript(work, Edit(kScript, c.find, c.replace));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// `info script` names the file; `return` ends it (successfully).
TEST(ScriptReading, InfoScriptAndReturn) {
  TempFolder work;
  // What follows the return never runs (it would fail).
  const RunResult r =
      RunScript(work, Edit(kScript, "analyze 1\n", "puts [file tail [info script]]\nanalyze 1\nreturn\nfrobnicate\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "s.tcl\n");
  EXPECT_EQ(ReadText(work.path() / "r.out").substr(0, 9), "1 692.82 ");
}

}  // namespace
