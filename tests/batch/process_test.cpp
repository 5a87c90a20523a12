// esoplate-batch as a separate process, as scripts and terminals see it:
// exit statuses after signals, and two runs in one results folder.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/launch.h"
#include "support/test_support.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// An analysis program that runs ours (for the displacements), then puts the
// stored default-plate element results in place of its own, after doing
// `extra` on its n-th start (n counted in a file).
std::string FakeProgram(const fs::path& dir, const std::string& extra) {
  fs::path program = dir / "fake-opensees";
  const std::string count = (dir / "count").string();
  WriteFile(program, "#!/bin/sh\n"
                     "n=$(cat " + count + " 2>/dev/null || echo 0)\n"
                     "n=$((n + 1)); echo $n > " + count + "\n" + extra +
                         analysis::AnalysisProgramPath("") + " \"$1\" > /dev/null || exit 1\n" +
                         "cp " + (Fixtures() / "golden/default").string() + "/ele*.out .\n");
  fs::permissions(program, fs::perms::owner_all);
  return program.string();
}

// Starts esoplate-batch with `args` in the working folder, its stdout and
// stderr into out.txt and err.txt.
pid_t StartBatch(const std::vector<std::string>& args) {
  std::string program = analysis::OwnFolder() + "esoplate-batch";
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  return rc == 0 ? pid : -1;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void WaitForFile(const fs::path& path) {
  for (int i = 0; i < 3000 && !fs::exists(path); ++i) usleep(10000);
  ASSERT_TRUE(fs::exists(path)) << path;
}

}  // namespace

TEST(BatchProcess, AnInterruptedRunExitsWithTheSignalsStatusAfterItsCycle) {
  struct Case {
    const char* signal;
    int status;
  } cases[] = {{"INT", 130}, {"TERM", 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    ScratchFolder dir;
    // During cycle 1's analysis, which still finishes.
    const std::string fake = FakeProgram(dir.Path(), "if [ $n -eq 2 ]; then kill -" + std::string(c.signal) +
                                                         " $PPID; sleep 0.2; fi\n");
    pid_t batch = StartBatch({"optimize", "--method", "eso", "--target-fraction", "0", "--out", "out", "--analysis-program", fake});
    ASSERT_GT(batch, 0);
    EXPECT_EQ(ExitStatus(batch), c.status) << ReadFile("err.txt");
    EXPECT_NE(ReadFile("out.txt").find("Stopped after cycle 1: stopped by an interrupt."), std::string::npos)
        << ReadFile("out.txt");
    EXPECT_NE(ReadFile("out/history.csv").find("\n1,"), std::string::npos);
    EXPECT_TRUE(fs::exists("out/cycle-001.png"));
  }
}

TEST(BatchProcess, AnInterruptedRunInThisProcessExitsWith130AndItsLastCycleWhole) {
  // The analyses in this process, interrupted from outside once a few cycles are out.
  ScratchFolder dir;
  pid_t batch = StartBatch({"optimize", "--method", "eso", "--target-fraction", "0", "--out", "out"});
  ASSERT_GT(batch, 0);
  for (int i = 0; i < 3000 && ReadFile("err.txt").find("cycle   2") == std::string::npos; ++i) usleep(10000);
  kill(batch, SIGINT);
  EXPECT_EQ(ExitStatus(batch), 130) << ReadFile("err.txt");
  const std::string out = ReadFile("out.txt");
  EXPECT_NE(out.find("stopped by an interrupt."), std::string::npos) << out;
  // The script and results written at the end are those of the last cycle in the history.
  const std::string history = ReadFile("out/history.csv");
  const std::string last = history.substr(history.rfind('\n', history.size() - 2) + 1);
  const int alive = std::stoi(last.substr(last.find(',', last.find(',') + 1) + 1));
  const std::string script = ReadFile("out/CO.TCL");
  size_t soft = 0;
  for (size_t pos = 0; (pos = script.find(" 702\r\n", pos)) != std::string::npos; ++pos) ++soft;
  EXPECT_EQ(soft, 3200u - size_t(alive));
  EXPECT_TRUE(fs::exists("out/ele31.out"));
}

TEST(BatchProcess, ASecondInterruptEndsTheAnalysisAtOnceAndKeepsTheCycleBefore) {
  ScratchFolder dir;
  // Cycle 2's analysis is interrupted twice and would otherwise run on.
  const std::string fake = FakeProgram(
      dir.Path(), "if [ $n -eq 3 ]; then kill -INT $PPID; sleep 0.3; kill -INT $PPID; sleep 30; touch " +
                      (dir.Path() / "ran-on").string() + "; fi\n");
  pid_t batch = StartBatch({"optimize", "--method", "eso", "--rr", "0.1", "--target-fraction", "0", "--out", "out",
                            "--analysis-program", fake});
  ASSERT_GT(batch, 0);
  EXPECT_EQ(ExitStatus(batch), 130) << ReadFile("err.txt");
  EXPECT_FALSE(fs::exists("ran-on"));
  EXPECT_NE(ReadFile("out.txt").find("Stopped after cycle 1: stopped by an interrupt, which ended the "
                                     "analysis of cycle 2."),
            std::string::npos)
      << ReadFile("out.txt");
  // Cycle 1 complete: its history, picture and results.
  const std::string history = ReadFile("out/history.csv");
  EXPECT_NE(history.find("\n1,0.1,"), std::string::npos) << history;
  EXPECT_EQ(history.find("\n2,"), std::string::npos) << history;
  EXPECT_TRUE(fs::exists("out/cycle-001.png"));
  EXPECT_FALSE(fs::exists("out/cycle-002.png"));
  EXPECT_EQ(ReadFile("out/ele31.out"), ReadFile(Fixtures() / "golden/default/ele31.out"));

  // Twice during the full plate's analysis: nothing to keep, still 130.
  fs::remove("count");
  fs::remove_all("out");
  const std::string early = FakeProgram(dir.Path(), "kill -INT $PPID; sleep 0.3; kill -INT $PPID; sleep 30\n");
  batch = StartBatch({"optimize", "--method", "eso", "--out", "out", "--analysis-program", early});
  EXPECT_EQ(ExitStatus(batch), 130);
  const std::string err = ReadFile("err.txt");
  EXPECT_NE(err.find("\nesoplate-batch: Interrupted while the full plate was analysed; nothing was written to " +
                     (dir.Path() / "out").string() + "\n"),
            std::string::npos)
      << err;
}

TEST(BatchProcess, TwoRunsInOneFolder) {
  ScratchFolder dir;
  // The first run holds the folder while its first analysis sleeps.
  const std::string fake = FakeProgram(
      dir.Path(), "if [ $n -eq 1 ]; then echo $$ > " + (dir.Path() / "analysis.pid").string() + "; sleep 30; fi\n");
  pid_t first = StartBatch({"optimize", "--method", "eso", "--max-cycles", "1", "--out", "out", "--analysis-program", fake});
  ASSERT_GT(first, 0);
  WaitForFile(dir.Path() / "analysis.pid");

  pid_t second = StartBatch({"optimize", "--method", "eso", "--max-cycles", "1", "--out", "out", "--analysis-program", fake});
  EXPECT_EQ(ExitStatus(second), 1);
  EXPECT_EQ(ReadFile("err.txt"), "esoplate-batch: The folder \"" + (dir.Path() / "out").string() +
                                     "\" is in use by another run (process " + std::to_string(first) +
                                     "); wait until it ends or use another folder\n");
  EXPECT_EQ(ReadFile("count"), "1\n") << "the second run started no analysis";

  // Killed outright, the first run leaves no lock: a third run goes ahead.
  kill(first, SIGKILL);
  ExitStatus(first);
  kill(-std::stoi(ReadFile("analysis.pid")), SIGKILL);  // its analysis, in a group of its own
  pid_t third = StartBatch({"optimize", "--method", "eso", "--max-cycles", "1", "--out", "out", "--analysis-program", fake});
  EXPECT_EQ(ExitStatus(third), 0) << ReadFile("err.txt");
  EXPECT_NE(ReadFile("out.txt").find("Stopped after cycle 1"), std::string::npos);

  // gen-model and testing hold the working folder the same way.
  {
    pid_t holder = StartBatch({"gen-model", "--analysis-program",
                               FakeProgram(dir.Path(), "echo $$ > " + (dir.Path() / "started").string() + "; sleep 30\n")});
    WaitForFile(dir.Path() / "started");
    usleep(100000);  // the pid written out
    pid_t other = StartBatch({"testing", "--no-analysis"});
    EXPECT_EQ(ExitStatus(other), 1);
    EXPECT_NE(ReadFile("err.txt").find("The folder \"" + dir.Path().string() + "\" is in use by another run"),
              std::string::npos)
        << ReadFile("err.txt");
    kill(holder, SIGKILL);
    ExitStatus(holder);
    kill(std::stoi(ReadFile("started")), SIGKILL);
  }
}
