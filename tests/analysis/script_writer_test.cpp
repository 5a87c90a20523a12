/*
 * Generates analysis scripts for several plates and checks the resulting CO.TCL, both its text and
 * what is left in the folder when writing fails. Most tests enter a ScratchFolder, build a grid
 * with GridOf, call Write and read the file back. Write takes the current folder as its target, so
 * the ScratchFolder has to exist before it is called.
 */
#include "analysis/script_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "commands/commands.h"
#include "model/convert.h"
#include "model/grid.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Writes the grid's script into the working folder.
void Write(const model::Grid& g, int direction) {
  analysis::LineList script;
  analysis::WriteModelScript(g, direction, script, fs::current_path().string());
}

// Counts the CR LF separated lines that begin with the prefix. Leading blanks matter: " recorder"
// needs its blank, and "load " does not match an indented line. A last piece without CR LF counts
// too.
int CountPrefix(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    if (text.compare(pos, prefix.size(), prefix) == 0) ++n;
    pos = end == std::string::npos ? text.size() : end + 2;
  }
  return n;
}

}  // namespace

// The stored scripts are the ones the analysis program was run on for the
// reference results; ours must match them to the byte.
TEST(WriteModelScript, MatchesTheStoredScriptsByteForByte) {
  // The numbers are the shells to switch off before writing, so "mixed" is written with shells 6
  // and 7 not alive.
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"small", {}}, {"mixed", {6, 7}}, {"partial", {}}, {"default", {}}};
  for (const auto& [name, soft] : cases) {
    SCOPED_TRACE(name);
    ScratchFolder dir;
    commands::Fields f = GoldenFields(name);
    model::Grid g = GridOf(f);
    for (int e : soft) g.Shells[e].Alive = false;
    Write(g, f.Direction);
    EXPECT_EQ(ReadFile("CO.TCL"), ReadFile(Fixtures() / "golden" / name / "CO.TCL"));
  }
}

TEST(WriteModelScript, DefaultPlateCounts) {
  ScratchFolder dir;
  Write(GridOf(commands::Fields{}), analysis::UX);
  std::string text = ReadFile("CO.TCL");
  // 80 x 40 shells have 81 x 41 = 3321 nodes, and each node gets one fix line.
  EXPECT_EQ(CountPrefix(text, "node "), 3321);
  EXPECT_EQ(CountPrefix(text, "fix "), 3321);
  EXPECT_EQ(CountPrefix(text, "element ShellMITC4 "), 3200);
  // One recorder per hundred shells: 3200 / 100 = 32, numbered ele0 to ele31.
  EXPECT_EQ(CountPrefix(text, " recorder Element -file ele"), 32);
  EXPECT_EQ(CountPrefix(text, "load "), 6);
  EXPECT_NE(text.find(" recorder Element -file ele31.out -time -eleRange 3101 3200 stresses\r\n"),
            std::string::npos);
  // Every line, the last one too, ends in CR LF.
  EXPECT_EQ(text.substr(text.size() - 12), "analyze 1 \r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
}

TEST(WriteModelScript, LoadLinesFollowTheDirectionAndOthersWriteNone) {
  // Direction 0 loads the first component, 1 the third with a negative sign, and 2 both. A null
  // line marks a direction that must write no loads.
  const std::pair<int, const char*> cases[] = {
      {0, "load 3 1.000E+005 0.000E+000 0.000E+000 0.000E+000 0.000E+000 0.000E+000\r\n"},
      {1, "load 3 0.000E+000 0.000E+000 -1.000E+005 0.000E+000 0.000E+000 0.000E+000\r\n"},
      {2, "load 3 1.000E+005 0.000E+000 -1.000E+005 0.000E+000 0.000E+000 0.000E+000\r\n"},
      {3, nullptr},
      {-1, nullptr},
  };
  for (auto [direction, line] : cases) {
    SCOPED_TRACE(direction);
    ScratchFolder dir;
    commands::Fields f = GoldenFields("small");
    Write(GridOf(f), direction);
    std::string text = ReadFile("CO.TCL");
    if (line) {
      EXPECT_NE(text.find(line), std::string::npos);
      EXPECT_EQ(CountPrefix(text, "load "), 4);
    } else {
      // The pattern block is still written, with nothing between its braces.
      EXPECT_NE(text.find("  pattern Plain 1 Linear { \r\n}\r\n"), std::string::npos);
    }
  }
}

TEST(WriteModelScript, RecorderBlocksAlwaysSpanAFullHundred) {
  ScratchFolder dir;
  Write(GridOf(GoldenFields("partial")), analysis::UZ);  // 1250 shells
  std::string text = ReadFile("CO.TCL");
  EXPECT_EQ(CountPrefix(text, " recorder Element"), 13);
  // Block 12 starts at 12 * 100 + 1 = 1201 and runs to 1300, although the last shell is 1250.
  EXPECT_NE(text.find(" recorder Element -file ele12.out -time -eleRange 1201 1300 stresses\r\n"),
            std::string::npos);
  // The count rounds up, so 1250 shells need 13 files, while an exact 3200 adds none to its 32.
  EXPECT_EQ(analysis::ResultFileCount(1250), 13);
  EXPECT_EQ(analysis::ResultFileCount(3200), 32);
  EXPECT_EQ(analysis::ResultFileCount(1), 1);
}

TEST(WriteModelScript, AFailedWriteKeepsThePreviousScriptAndLeavesNoTemporaryFile) {
  ScratchFolder dir;
  WriteFile("CO.TCL", "previous\r\n");
  const model::Grid g = GridOf(commands::Fields{});
  // A file size limit makes the write fail half way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so the old value can be set again without special rights.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string message;
  try {
    Write(g, analysis::UX);
  } catch (const esoplate::Error& e) {
    message = e.what();
  }
  // The limit holds for the whole process, so it is lifted before the checks and later tests write
  // anything.
  setrlimit(RLIMIT_FSIZE, &old);
  // rfind from position 0 matches only at the start, which leaves the system's reason after it
  // open.
  EXPECT_EQ(message.rfind("Cannot write file \"" + (dir.Path() / "CO.TCL").string() + "\". ", 0), 0u)
      << message;
  EXPECT_EQ(ReadFile("CO.TCL"), "previous\r\n");
  // CO.TCL is the one entry allowed; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST(WriteModelScript, AFolderThatIsGoneGivesTheCreateMessage) {
  ScratchFolder dir;
  const fs::path gone = dir.Path() / "gone";
  // Calls WriteModelScript directly, because Write can only target the current folder.
  analysis::LineList script;
  try {
    analysis::WriteModelScript(GridOf(GoldenFields("small")), analysis::UZ, script, gone.string());
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const esoplate::Error& e) {
    EXPECT_EQ(e.what(), "Cannot create file \"" + (gone / "CO.TCL").string() + "\". No such file or directory");
  }
}
