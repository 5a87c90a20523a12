// Whole-file replacement, folder locks and outside text in messages.
#include "base/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sched.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/launch.h"
#include "base/lock.h"
#include "base/text.h"
#include "support/test_support.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Runs `command` through /bin/sh in the working folder; its exit status and stderr.
std::pair<int, std::string> Shell(const std::string& command) {
  int status = std::system((command + " 2>stderr.txt").c_str());
  std::string err = ReadFile("stderr.txt");
  fs::remove("stderr.txt");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
}

}  // namespace

TEST(ReplaceFile, AFolderWithTheNameIsRefusedAndLeftWhereItIs) {
  ScratchFolder dir;
  WriteFile("source.txt", "new");
  const std::pair<const char*, std::function<void(const std::string&)>> writers[] = {
      {"SaveTextAtomically", [](const std::string& p) { esoplate::SaveTextAtomically("new", p); }},
      {"CopyFileAtomically", [](const std::string& p) { esoplate::CopyFileAtomically("source.txt", p); }},
      {"AtomicFile", [](const std::string& p) {
         esoplate::AtomicFile f(p);
         f.Write("new");
         f.Commit();
       }},
  };
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    fs::create_directory("ele0.out");
    WriteFile("ele0.out/inside", "user data");
    const std::string path = (dir.Path() / "ele0.out").string();
    EXPECT_EQ(ErrorOf([&] { write(path); }), "\"" + path + "\" is a folder, not a file");
    EXPECT_TRUE(fs::is_directory("ele0.out"));
    EXPECT_EQ(ReadFile("ele0.out/inside"), "user data");
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"ele0.out", "source.txt"}));  // nothing moved aside
    fs::remove_all("ele0.out");
  }
  // The name exchange itself, for a folder that appears after the writer's check.
  fs::create_directory("CO.TCL");
  WriteFile("CO.TCL.tmp", "new");
  EXPECT_FALSE(esoplate::ReplaceFile("CO.TCL.tmp", "CO.TCL"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(fs::is_directory("CO.TCL"));
  EXPECT_EQ(ReadFile("CO.TCL.tmp"), "new");
}

TEST(AtomicFile, PastAFileSizeLimitTheProgramsSayFileTooLargeAndLeaveNoTemporary) {
  // The real program, which must not die of SIGXFSZ: the default script is
  // some 370 KB, the limit 64 KB.
  ScratchFolder dir;
  const std::string batch = analysis::OwnFolder() + "esoplate-batch";
  WriteFile("CO.TCL", "old");
  auto [code, err] = Shell("ulimit -f 64; exec '" + batch + "' gen-model --no-analysis");
  EXPECT_EQ(code, 1) << err;
  EXPECT_EQ(err, "esoplate-batch: Cannot write file \"" + (dir.Path() / "CO.TCL").string() +
                     "\". File too large\n");
  EXPECT_EQ(ReadFile("CO.TCL"), "old");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"CO.TCL", esoplate::LockFileName}));
}

TEST(FolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGoOrDies) {
  ScratchFolder dir;
  const std::string folder = dir.Path().string();
  {
    esoplate::FolderLock first(folder);
    EXPECT_TRUE(first.Held());
    const std::string message = ErrorOf([&] { esoplate::FolderLock second(folder); });
    EXPECT_EQ(message, "The folder \"" + folder + "\" is in use by another run (process " +
                           std::to_string(getpid()) + "); wait until it ends or use another folder");
    first.Release();
    EXPECT_FALSE(first.Held());
    esoplate::FolderLock third(folder);  // free again
    EXPECT_TRUE(third.Held());
  }
  // A holder killed outright leaves no lock behind. The child says when it
  // holds the lock; it never returns into the test program.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    try {
      esoplate::FolderLock held(folder);
      (void)!::write(ready[1], "1", 1);
      for (;;) pause();
    } catch (...) {
    }
    _exit(1);
  }
  ::close(ready[1]);
  char held = 0;
  const ssize_t got = ::read(ready[0], &held, 1);
  ::close(ready[0]);
  if (got != 1) waitpid(child, nullptr, 0);
  ASSERT_EQ(got, 1) << "the child could not take the lock";
  const std::string message = ErrorOf([&] { esoplate::FolderLock probe(folder); });
  EXPECT_NE(message.find("(process " + std::to_string(child) + ")"), std::string::npos) << message;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(ErrorOf([&] { esoplate::FolderLock after(folder); }), "");
}

TEST(FolderLock, TheAnalysisProgramDoesNotInheritIt) {
  // A child started while the lock is held must not keep it after we let go.
  ScratchFolder dir;
  esoplate::FolderLock lock(dir.Path().string());
  // posix_spawn returns once the child runs the new program.
  pid_t child = 0;
  char sleepName[] = "sleep", seconds[] = "5";
  char* argv[] = {sleepName, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&child, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
  lock.Release();
  // The child shares the lock only for the moment between starting the
  // program and closing what it must not inherit: once it bears the new
  // program's name, that is done.
  while (ReadFile("/proc/" + std::to_string(child) + "/comm") != "sleep\n") sched_yield();
  EXPECT_EQ(ErrorOf([&] { esoplate::FolderLock again(dir.Path().string()); }), "");
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "still running";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(Quoted, ControlCharactersAreWrittenOutSoNothingCutsTheMessage) {
  const std::pair<std::string, std::string> cases[] = {
      {"4x", "'4x'"},
      {std::string("4\0" "2", 3), "'4\\x002'"},
      {"a\nb\r\t\x7f", "'a\\x0Ab\\x0D\\x09\\x7F'"},
      {"", "''"},
      {"Größe", "'Größe'"},  // bytes above 0x7F stay
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(esoplate::Quoted(text), quoted);
}

// A set goes in whole or not at all: with a folder in the way of its last
// file, the earlier files (and the one it would remove) stay as they were.
TEST(FileSet, IsPutInPlaceWholeOrLeavesTheEarlierSet) {
  struct Case {
    const char* name;
    bool folderInTheWay;
  } cases[] = {{"in place", false}, {"a folder in the way", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    WriteFile("CO.TCL", "old script");
    WriteFile("ele0.out", "old 0");
    WriteFile("ele5.out", "old 5");
    if (c.folderInTheWay) fs::create_directory("ele1.out");
    const std::string before = c.folderInTheWay ? "ele1.out" : "";
    std::string error;
    {
      esoplate::FileSet set;
      set.Write((dir.Path() / "CO.TCL").string(), "new script");
      set.Write((dir.Path() / "ele0.out").string(), "new 0");
      set.Remove((dir.Path() / "ele5.out").string());
      set.Remove((dir.Path() / "ele7.out").string());  // not there: nothing to do
      error = ErrorOf([&] {
        set.Write((dir.Path() / "ele1.out").string(), "new 1");
        set.Commit();
      });
    }
    if (c.folderInTheWay) {
      EXPECT_EQ(error, "\"" + (dir.Path() / "ele1.out").string() + "\" is a folder, not a file");
      EXPECT_EQ(ReadFile("CO.TCL"), "old script");
      EXPECT_EQ(ReadFile("ele0.out"), "old 0");
      EXPECT_EQ(ReadFile("ele5.out"), "old 5");
      EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"CO.TCL", "ele0.out", "ele1.out", "ele5.out"}));
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(ReadFile("CO.TCL"), "new script");
      EXPECT_EQ(ReadFile("ele0.out"), "new 0");
      EXPECT_EQ(ReadFile("ele1.out"), "new 1");
      EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"CO.TCL", "ele0.out", "ele1.out"}));
    }
  }
}

// Put in place part-way and then failing, the set is undone: what was
// exchanged gets its old contents back, what was removed comes back.
TEST(ReplaceFilesTogether, AFailurePartWayUndoesWhatWentBefore) {
  ScratchFolder dir;
  WriteFile("a", "old a");
  WriteFile("gone", "old gone");
  WriteFile("a.new", "new a");
  const std::string missing = (dir.Path() / "no-such-folder" / "b").string();
  WriteFile("b.new", "new b");
  const int failed = esoplate::ReplaceFilesTogether({{(dir.Path() / "a.new").string(), (dir.Path() / "a").string()},
                                                     {"", (dir.Path() / "gone").string()},
                                                     {(dir.Path() / "b.new").string(), missing}});
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(ReadFile("a"), "old a");
  EXPECT_EQ(ReadFile("gone"), "old gone");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"a", "gone"}));
}
