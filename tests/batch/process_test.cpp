// esoplate-batch as a separate process, as scripts and terminals see it:
// exit statuses after signals, and two runs in one results folder.
#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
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
// stderr into out.txt and err.txt, or both into `output` when given.
pid_t StartBatch(const std::vector<std::string>& args, int output = -1) {
  std::string program = analysis::OwnFolder() + "esoplate-batch";
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&files, output, 1);
    posix_spawn_file_actions_adddup2(&files, output, 2);
  } else {
    posix_spawn_file_actions_addopen(&files, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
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

// Shell lines for a fake analysis program: `signal_parent SIG N` sends SIG
// (number N) to
// the program that started it and returns once that one has taken it off
// its pending signals (a second one is then a signal of its own, never
// merged with the first).
const std::string SignalParent =
    "signal_parent() {\n"
    "  kill -$1 $PPID\n"
    "  bit=$(( 1 << ($2 - 1) ))\n"
    "  while [ $(( 0x$(sed -n 's/^ShdPnd:[[:space:]]*//p' /proc/$PPID/status) & bit )) -ne 0 ]; do :; done\n"
    "}\n";

bool Running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits until `ready` or until `pid` has ended (left for ExitStatus).
void WaitUntil(pid_t pid, const std::function<bool()>& ready) {
  while (!ready() && Running(pid)) usleep(10000);
}

void WaitForFile(pid_t pid, const fs::path& path) {
  WaitUntil(pid, [&] { return fs::exists(path); });
  ASSERT_TRUE(fs::exists(path)) << path;
}

}  // namespace

TEST(BatchProcess, AnInterruptedRunExitsWithTheSignalsStatusAfterItsCycle) {
  struct Case {
    const char* signal;
    int status;
  } cases[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    ScratchFolder dir;
    // During cycle 1's analysis, which still finishes.
    const std::string fake = FakeProgram(dir.Path(), SignalParent + "if [ $n -eq 2 ]; then signal_parent " +
                                                         std::string(c.signal) + " " +
                                                         std::to_string(c.status - 128) + "; fi\n");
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
  WaitUntil(batch, [] { return ReadFile("err.txt").find("cycle   2") != std::string::npos; });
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

// `optimize … 2>&1 | head`: once the reader is gone the run ends after its
// cycle as after an interrupt, with every end file of that cycle.
TEST(BatchProcess, ABrokenPipeEndsTheRunWithItsLastCycleWhole) {
  ScratchFolder dir;
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  pid_t batch = StartBatch({"optimize", "--method", "eso", "--target-fraction", "0", "--out", "out"}, pipeEnds[1]);
  ::close(pipeEnds[1]);
  ASSERT_GT(batch, 0);
  std::string seen;
  char buffer[4096];
  ssize_t got = 0;
  while (seen.find("cycle   1") == std::string::npos && (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    seen.append(buffer, size_t(got));
  ::close(pipeEnds[0]);
  ASSERT_NE(seen.find("cycle   1"), std::string::npos) << seen;
  EXPECT_EQ(ExitStatus(batch), 128 + SIGPIPE);
  // The end files are those of the last cycle in the history.
  const std::string history = ReadFile("out/history.csv");
  const std::string last = history.substr(history.rfind('\n', history.size() - 2) + 1);
  const int cycle = std::stoi(last);
  EXPECT_GE(cycle, 1) << history;
  const int alive = std::stoi(last.substr(last.find(',', last.find(',') + 1) + 1));
  const std::string script = ReadFile("out/CO.TCL");
  size_t soft = 0;
  for (size_t pos = 0; (pos = script.find(" 702\r\n", pos)) != std::string::npos; ++pos) ++soft;
  EXPECT_EQ(soft, 3200u - size_t(alive));
  const std::string shells = ReadFile("out/shells.csv");
  EXPECT_EQ(size_t(std::count(shells.begin(), shells.end(), '\n')), 3201u);
  size_t aliveRows = 0;
  for (size_t pos = 0; (pos = shells.find(",1,", pos)) != std::string::npos; ++pos) ++aliveRows;
  EXPECT_EQ(aliveRows, size_t(alive));
  for (const char* file : {"ele31.out", "history.png", "final.png", "outline.dxf", "outline-stepped.svg"})
    EXPECT_TRUE(fs::exists(fs::path("out") / file)) << file;
  EXPECT_TRUE(fs::exists("out/" + std::string(cycle < 10 ? "cycle-00" : "cycle-0") + std::to_string(cycle) + ".png"));
}

TEST(BatchProcess, ASecondInterruptEndsTheAnalysisAtOnceAndKeepsTheCycleBefore) {
  ScratchFolder dir;
  // Cycle 2's analysis is interrupted twice and would otherwise run on.
  const std::string fake = FakeProgram(
      dir.Path(), SignalParent + "if [ $n -eq 3 ]; then signal_parent INT 2; signal_parent INT 2; sleep 30; touch " +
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
  const std::string early = FakeProgram(dir.Path(), SignalParent + "signal_parent INT 2; signal_parent INT 2; sleep 30\n");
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
  WaitForFile(first, dir.Path() / "analysis.pid");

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
    // The pid is written whole before the file has its name.
    const std::string started = (dir.Path() / "started").string();
    pid_t holder = StartBatch({"gen-model", "--analysis-program",
                               FakeProgram(dir.Path(), "echo $$ > " + started + ".new; mv " + started + ".new " +
                                                           started + "; sleep 30\n")});
    WaitForFile(holder, started);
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

// Under an address-space limit of some 200 MB the programs still end: a
// BLAS that started its worker threads at load would have them retry their
// buffers for ever, and exit would wait on them.
TEST(Programs, EndUnderATightAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any such limit";
#endif
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"esoplate-batch", {"--version"}, 0},
      {"esoplate-batch", {"gen-model", "--nx", "4", "--ny", "4", "--supports", "1", "--loads", "16",
                          "--no-analysis"}, 0},
      {"opensees", {"missing.tcl"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + (" " + c.args.front()));
    ScratchFolder dir;
    std::string program = analysis::OwnFolder() + c.program;
    std::vector<std::string> all = {program};
    all.insert(all.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const rlimit limit{rlim_t(200) << 20, rlim_t(200) << 20};
    const int output = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(output, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only what is safe between fork and exec; never back into the tests.
      if (dup2(output, 1) < 0 || dup2(output, 2) < 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    ::close(output);
    EXPECT_EQ(ExitStatus(child), c.status) << ReadFile("out.txt");
    if (c.args.front() == "--version") {
      EXPECT_EQ(ReadFile("out.txt").rfind("esoplate-batch ", 0), 0u);
    }
  }
}
