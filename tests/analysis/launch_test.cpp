#include "analysis/launch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/convert.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Points the launcher at a shell script for the lifetime of the object.
class FakeProgram {
public:
  FakeProgram(const fs::path& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    analysis::AnalysisProgram = path.string();
  }
  ~FakeProgram() { analysis::AnalysisProgram.clear(); }
};

}  // namespace

TEST(RunAnalysis, PassesTheScriptsFullPathAsOneArgumentAndRunsInTheWorkingFolder) {
  ScratchFolder dir;
  fs::path odd = dir.Path() / "a folder with 'quotes' and \"blanks\"";
  fs::create_directory(odd);
  fs::current_path(odd);
  FakeProgram fake(odd / "my opensees",
                   "printf '%s\\n' \"$#\" \"$1\" \"$(pwd)\" > args.txt\n");
  analysis::WaitForAnalysis(analysis::RunAnalysis());
  EXPECT_EQ(ReadFile(odd / "args.txt"),
            "1\n" + (odd / "CO.TCL").string() + "\n" + odd.string() + "\n");
  fs::current_path(dir.Path());
}

TEST(RunAnalysis, FailuresAreReportedNotSwallowed) {
  ScratchFolder dir;
  {
    analysis::AnalysisProgram = (dir.Path() / "missing" / "opensees").string();
    try {
      analysis::RunAnalysis();
      ADD_FAILURE() << "started a missing program";
    } catch (const esoplate::Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot start the analysis program \"" + analysis::AnalysisProgram +
                    "\". No such file or directory");
    }
    analysis::AnalysisProgram.clear();
  }
  {
    FakeProgram fake(dir.Path() / "failing", "exit 3\n");
    pid_t pid = analysis::RunAnalysis();
    try {
      analysis::WaitForAnalysis(pid);
      ADD_FAILURE() << "a failed analysis passed";
    } catch (const esoplate::Error& e) {
      EXPECT_STREQ(e.what(), "Analysis failed (exit code 3)");
    }
  }
}

TEST(RunAnalysis, TheProgramIsOpenseesBesideOurOwnExecutable) {
  analysis::AnalysisProgram.clear();
  std::string own = fs::canonical("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(analysis::OwnFolder(), own);
  EXPECT_EQ(analysis::AnalysisProgramPath(), own + "opensees");
}
