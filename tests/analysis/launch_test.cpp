/*
 * Runs small shell scripts in place of the analysis program to check how it is started, how
 * failures surface and which path is the default. RunAnalysis returns a process id, and
 * WaitForAnalysis turns a non-zero exit of that process into an esoplate::Error. The scripts and
 * their output live inside a ScratchFolder.
 */
#include "analysis/launch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/convert.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// A shell script standing in for the analysis program.
std::string FakeProgram(const fs::path& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  // Without the execute permission the script could not be started as a program.
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

}  // namespace

TEST(RunAnalysis, PassesTheScriptsFullPathAsOneArgumentAndRunsInTheWorkingFolder) {
  ScratchFolder dir;
  fs::path odd = dir.Path() / "a folder with 'quotes' and \"blanks\"";
  fs::create_directory(odd);
  const std::string fake = FakeProgram(odd / "my opensees",
                                       "printf '%s\\n' \"$#\" \"$1\" \"$(pwd)\" > args.txt\n");
  analysis::WaitForAnalysis(analysis::RunAnalysis(fake, odd.string()));
  // The argument count, the script path and the folder; a path split at its blanks would give a
  // count above 1.
  EXPECT_EQ(ReadFile(odd / "args.txt"),
            "1\n" + (odd / "CO.TCL").string() + "\n" + odd.string() + "\n");
  EXPECT_EQ(fs::current_path(), dir.Path());  // ours stays where it was
}

TEST(RunAnalysis, FailuresAreReportedNotSwallowed) {
  ScratchFolder dir;
  {
    const std::string missing = (dir.Path() / "missing" / "opensees").string();
    try {
      analysis::RunAnalysis(missing, dir.Path().string());
      ADD_FAILURE() << "started a missing program";
    } catch (const esoplate::Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot start the analysis program \"" + missing + "\". No such file or directory");
    }
  }
  {
    const std::string fake = FakeProgram(dir.Path() / "failing", "exit 3\n");
    // The start itself succeeds here, so exit code 3 can only show up in the wait.
    pid_t pid = analysis::RunAnalysis(fake, dir.Path().string());
    try {
      analysis::WaitForAnalysis(pid);
      ADD_FAILURE() << "a failed analysis passed";
    } catch (const esoplate::Error& e) {
      EXPECT_STREQ(e.what(), "Analysis failed (exit code 3)");
    }
  }
}

TEST(RunAnalysis, TheProgramIsOpenseesBesideOurOwnExecutable) {
  // parent_path drops the closing slash; OwnFolder keeps it, so a program name can be appended
  // directly.
  std::string own = fs::canonical("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(analysis::OwnFolder(), own);
  EXPECT_EQ(analysis::AnalysisProgramPath(""), own + "opensees");
  EXPECT_EQ(analysis::AnalysisProgramPath("/x/y"), "/x/y");
}
