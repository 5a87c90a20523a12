// A results folder others have prepared badly or left half-written: links
// where the run's own folders go, a lock file with a second name, files of
// an earlier or killed run, readers beside a writer. The run writes only
// inside its folder, never through a link it did not make, and what it
// leaves belongs to it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/analyzer.h"
#include "analysis/in_memory.h"
#include "analysis/launch.h"
#include "base/lock.h"
#include "commands/commands.h"
#include "run/optimize.h"
#include "run/run_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

run::OptimizeSettings SmallRun() {
  run::OptimizeSettings s;
  s.Method = "eso";
  s.Fields.Nx = "10";
  s.Fields.Ny = "20";
  s.Fields.Supports = {"1", "2", "10", "9"};
  s.Fields.Loads = {"200", "199", "0", "0"};
  s.Options["rr"] = 0.05;
  s.TargetFraction = 0.3;
  s.Out = "run";
  return s;
}

// The user's files beside the results folder, which no run may touch.
void MakePrecious() {
  fs::create_directories("precious/sub");
  WriteFile("precious/a.txt", "a");
}

void ExpectPreciousUntouched() {
  EXPECT_EQ(ReadFile("precious/a.txt"), "a");
  EXPECT_TRUE(fs::is_directory("precious/sub"));
  size_t names = 0;
  for (const auto& entry : fs::directory_iterator("precious")) names += entry.path().empty() ? 0 : 1;
  EXPECT_EQ(names, 2u);
}

// A child process that holds `folder`'s lock alone until the returned pipe
// is closed; returns once the lock is held (the child says so on a pipe).
struct LockHolder {
  pid_t Pid = -1;
  int Release = -1;
  explicit LockHolder(const std::string& folder) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    Pid = ::fork();
    if (Pid == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      esoplate::FolderLock lock(folder);
      char c = 'x';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    Release = release[1];
  }
  ~LockHolder() {
    ::close(Release);
    int status = 0;
    ::waitpid(Pid, &status, 0);
  }
};

}  // namespace

// 1: a link where the run's own folders go is refused, and nothing is
// written to or removed from what it points to.
TEST(HostileFolder, ALinkedWorkOrParaViewFolderIsRefusedAndItsTargetLeftAlone) {
  EnsureGuiApplication();
  const struct {
    const char* name;
    const char* link;  // inside run/
    bool program;      // through the analysis program (the work folder is used)
    const char* message;
  } cases[] = {
      {"work folder", ".work", true, "The work folder"},
      {"series folder", "paraview", false, "The ParaView folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    MakePrecious();
    fs::create_directories("run");
    fs::create_directory_symlink("../precious", fs::path("run") / c.link);
    run::OptimizeSettings s = SmallRun();
    s.MaxCycles = 1;
    if (c.program) s.Program = analysis::AnalysisProgramPath("");
    std::ostringstream out, progress;
    const std::string error = ErrorOf([&] { run::Optimize(s, out, progress); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("is a link"), std::string::npos) << error;
    ExpectPreciousUntouched();
    EXPECT_TRUE(fs::is_symlink(fs::path("run") / c.link));
  }
}

// 5: a lock file with a second name, or one that is a link or no regular
// file, is refused before anything is written to it.
TEST(HostileFolder, ALockFileThatIsNotTheFoldersOwnIsRefusedUnchanged) {
  const struct {
    const char* name;
    void (*make)();
    const char* message;
  } cases[] = {
      {"hard link", [] { fs::create_hard_link("precious/a.txt", "run/.esoplate.lock"); }, "has another name"},
      {"symbolic link", [] { fs::create_symlink("../precious/a.txt", "run/.esoplate.lock"); }, "is a link"},
      {"fifo", [] { ASSERT_EQ(::mkfifo("run/.esoplate.lock", 0600), 0); }, "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    MakePrecious();
    fs::create_directories("run");
    c.make();
    for (esoplate::LockMode mode : {esoplate::LockMode::Exclusive, esoplate::LockMode::Shared}) {
      const std::string error = ErrorOf([&] { esoplate::FolderLock lock("run", mode); });
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    ExpectPreciousUntouched();
  }
}

// 4: a reader waits for no writer and reads no half-replaced set: it
// refuses while another process holds the folder, and readers share it.
TEST(HostileFolder, ReadersShareTheFolderAndRefuseWhileAWriterHoldsIt) {
  ScratchFolder dir;
  dir.CopyFixture("golden/default");
  commands::Plate plate;
  plate.Folder = dir.Path().string();
  commands::Fields fields;
  {
    LockHolder writer(plate.Folder);
    const std::string error = ErrorOf([&] { commands::ReadStress(plate, fields, {}); });
    EXPECT_NE(error.find("is in use by another run (process " + std::to_string(writer.Pid) + ")"), std::string::npos)
        << error;
  }
  // Two readers at once, and the process's own writer does not keep its reader out.
  esoplate::FolderLock reader(plate.Folder, esoplate::LockMode::Shared);
  EXPECT_GT(commands::ReadStress(plate, fields, {}), 0);
  EXPECT_NE(ErrorOf([&] { esoplate::FolderLock writer(plate.Folder); }).find("is being read by another command"),
            std::string::npos);
  reader.Release();
  esoplate::FolderLock writer(plate.Folder);
  EXPECT_GT(commands::ReadStress(plate, fields, {}), 0);
}

// 10: a run that publishes no cycle leaves an earlier run's study as it was.
TEST(HostileFolder, ARunThatPublishesNoCycleLeavesTheEarlierStudy) {
  EnsureGuiApplication();
  ScratchFolder dir;
  fs::create_directories("run");
  WriteFile("run/study.json", "earlier");
  // The analysis program fails on the full plate.
  WriteFile("fails", "#!/bin/sh\nexit 3\n");
  fs::permissions("fails", fs::perms::owner_all);
  run::OptimizeSettings s = SmallRun();
  s.Program = (dir.Path() / "fails").string();
  std::ostringstream out, progress;
  EXPECT_NE(ErrorOf([&] { run::Optimize(s, out, progress); }), "");
  EXPECT_EQ(ReadFile("run/study.json"), "earlier");
  // A run that publishes writes it with its first cycle.
  s.Program.clear();
  s.MaxCycles = 0;
  EXPECT_EQ(run::Optimize(s, out, progress), 0);
  EXPECT_NE(ReadFile("run/study.json").find("\"method\": \"eso\""), std::string::npos);
}

// 11: what an earlier or killed run left and this run does not rewrite
// goes; the user's own files stay.
TEST(HostileFolder, AnEarlierOrKilledRunsLeftoversGoTheUsersFilesStay) {
  EnsureGuiApplication();
  ScratchFolder dir;
  fs::create_directories("run/paraview");
  // A problem of several load cases left case folders; one is a link.
  fs::create_directories("run/case2");
  fs::create_directories("run/case3");
  fs::create_directories("elsewhere");
  fs::create_directory_symlink(dir.Path() / "elsewhere", "run/case4");
  const char* leftovers[] = {"run/final.png", "run/disp.out", "run/paraview/cycle-018.vtu.Ab12Cd",
                             "run/history.csv.x9Y8z7", "run/CO.TCL.QwErTy", "run/ele3.out",
                             "run/case2/CO.TCL", "run/case2/ele0.out", "run/case3/disp.out", "run/case3/ele1.out.Zx81Qp"};
  const char* users[] = {"run/notes.txt", "run/final.png.bak", "run/paraview/mine.vtu", "run/disp.out.old",
                         "run/history.csv.backup", "run/case2/notes.txt", "elsewhere/CO.TCL"};
  for (const char* f : leftovers) WriteFile(f, "old");
  for (const char* f : users) WriteFile(f, "mine");
  run::OptimizeSettings s = SmallRun();
  s.MaxCycles = 1;
  s.Pictures = "none";
  std::ostringstream out, progress;
  EXPECT_EQ(run::Optimize(s, out, progress), 0);
  for (const char* f : leftovers) EXPECT_TRUE(!fs::exists(f) || ReadFile(f) != "old") << f;  // gone or rewritten
  EXPECT_FALSE(fs::exists("run/final.png"));
  EXPECT_FALSE(fs::exists("run/paraview/cycle-018.vtu.Ab12Cd"));
  EXPECT_FALSE(fs::exists("run/case3"));  // emptied, so gone
  EXPECT_TRUE(fs::is_symlink("run/case4"));
  for (const char* f : users) EXPECT_EQ(ReadFile(f), "mine") << f;
}

// 9: a cycle whose files cannot be written ends the run saying so, and the
// script and results left are those of the last cycle in the history.
TEST(HostileFolder, AFailedWriteNamesItselfAndTheScriptMatchesTheHistory) {
  EnsureGuiApplication();
  ScratchFolder dir;
  fs::create_directories("run/paraview/cycle-000.vtu");  // a folder where cycle 0's series file goes
  run::OptimizeSettings s = SmallRun();
  std::ostringstream out, progress;
  const std::string error = ErrorOf([&] { run::Optimize(s, out, progress); });
  EXPECT_EQ(error.rfind("Writing the results failed: ", 0), 0u) << error;
  EXPECT_NE(error.find("cycle-000.vtu\" is a folder, not a file"), std::string::npos) << error;
  std::istringstream history(ReadFile("run/history.csv"));
  std::string line, last;
  while (std::getline(history, line)) last = line;
  const int alive = std::stoi(last.substr(last.find(',', last.find(',') + 1) + 1));
  const std::string cycle = last.substr(0, last.find(','));
  EXPECT_NE(error.find("The results of cycle " + cycle + " are in"), std::string::npos) << error;
  const std::string script = ReadFile("run/CO.TCL");
  size_t soft = 0;
  for (size_t pos = 0; (pos = script.find(" 702\r\n", pos)) != std::string::npos; ++pos) ++soft;
  EXPECT_EQ(soft, size_t(200 - alive));
}

// 12: on a full disk (here a file size limit that history.csv would pass
// and shells.csv does not) the error is told and history.csv lists no
// cycle whose shells.csv is not there.
TEST(HostileFolder, TheHistoryNeverRunsAheadOfTheFilesItDescribes) {
  ScratchFolder dir;
  const std::string batch = analysis::OwnFolder() + "esoplate-batch";
  const int status = std::system(("ulimit -f 3; exec '" + batch +
                                  "' optimize --method eso --nx 10 --ny 20 --supports 1,2,10,9 --loads 200,199,0,0 "
                                  "--max-cycles 3 --pictures none --paraview none --out run 2>stderr.txt >/dev/null")
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = ReadFile("stderr.txt");
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists("run/shells.csv"));
  EXPECT_FALSE(fs::exists("run/history.csv")) << ReadFile("run/history.csv");
}
