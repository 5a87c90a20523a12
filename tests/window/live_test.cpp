// Run → Live: an edit of a problem field supersedes the running run with
// one of the edited problem, started from the design it had reached.
#include <gtest/gtest.h>

#include <QTest>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>

#include "form_fixture.h"
#include "model/problem_file.h"
#include "window/live.h"
#include "window/result_files.h"

namespace {

using namespace window_testing;

// Plays back shells-K.csv as cycle K into --out, one progress line each,
// waiting after cycle 1 while pause exists; an interrupt ends it after its
// cycle. Each start appends its arguments to runs.txt, one run a line.
const char* fakeBatch = R"(
[ "$2" = "--describe" ] && exit 0
echo "$*" >> runs.txt
while [ $# -gt 0 ]; do [ "$1" = "--out" ] && out=$2; shift; done
stop=0
trap 'stop=1' INT TERM
echo $$ > batch.pid
k=0
while [ -f "shells-$k.csv" ]; do
  cp "shells-$k.csv" "$out/shells.csv"
  echo "cycle   $k  RR   0.01  alive    9 ( 90.0 %)  largest stress 40.0  compliance 1.0000e+00  0.01 s" >&2
  if [ $stop = 1 ]; then echo "Stopped after cycle $k: stopped by an interrupt. Results in $out"; exit 130; fi
  [ $k = 1 ] && : > "paused-$$"
  while [ $k = 1 ] && [ -f pause ] && [ $stop = 0 ]; do sleep 0.02; done
  k=$((k+1))
done
echo "Stopped after cycle $((k-1)): converged at the target. Results in $out"
)";

std::vector<std::string> Runs() {
  std::vector<std::string> runs;
  std::ifstream in("runs.txt");
  for (std::string line; std::getline(in, line);) runs.push_back(line);
  return runs;
}

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class LiveTest : public FormTest {
protected:
  // A 4 x 2 plate, support shell 1, load shell 8.
  TForm1& OpenSmall() {
    TForm1& f = Open();
    f.Edit4->setText("4");
    f.Edit5->setText("2");
    for (QLineEdit* e : {f.Edit7, f.Edit8, f.Edit9, f.Edit11}) e->setText("0");
    f.Edit10->setText("8");
    return f;
  }

  // Types `text` over a field and commits it with Enter, as a user does.
  void Type(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
    QTest::keyClick(edit, Qt::Key_Return);
  }

  static void PrepareCycle(int k, const std::string& alive) {
    std::string shells = "label,alive,mises,ratio\n";
    for (int e = 1; e <= 8; ++e) shells += std::to_string(e) + "," + alive[size_t(e - 1)] + "," + std::to_string(10 * e) + ",0.5\n";
    testing_support::WriteFile("shells-" + std::to_string(k) + ".csv", shells);
  }

  // The running run has drawn its cycle 1 and waits there.
  bool CycleOneDrawn() {
    return QTest::qWaitFor(
        [&] {
          return form->Edit3->text() == "6" && RunPid() > 0 &&
                 fs::exists("paused-" + std::to_string(RunPid()));
        },
        10000);
  }

  pid_t RunPid() const {
    auto* p = form->findChild<QProcess*>("Optimization");
    return p ? pid_t(p->processId()) : 0;
  }
};

TEST_F(LiveTest, AnEditSupersedesTheRunWhichStartsAgainFromTheDesignReached) {
  batchProgram = Script("fake-batch", fakeBatch);
  TForm1& f = OpenSmall();
  PrepareCycle(0, "11111111");
  PrepareCycle(1, "11011011");
  PrepareCycle(2, "10011001");
  testing_support::WriteFile("pause", "");
  const std::string live = (folder.Path() / "live").string();

  // Edits with Live off start nothing.
  EXPECT_FALSE(f.LiveAction->isChecked());
  Type(f.Edit10, "7");
  EXPECT_FALSE(f.OptimizationRunning());
  f.LiveAction->trigger();
  ASSERT_TRUE(f.LiveAction->isChecked());
  ASSERT_TRUE(CycleOneDrawn()) << Str(f.StatusLine->text());
  const pid_t first = RunPid();
  ASSERT_EQ(Runs().size(), 1u);
  // The problem file in place of the fields, from the full plate.
  EXPECT_NE(Runs()[0].find("--problem " + live + "/problem.json"), std::string::npos) << Runs()[0];
  EXPECT_NE(Runs()[0].find("--out " + live + " "), std::string::npos) << Runs()[0];
  for (const char* absent : {"--nx", "--loads", "--start-design"})
    EXPECT_EQ(Runs()[0].find(absent), std::string::npos) << absent << " in " << Runs()[0];
  EXPECT_EQ(model::ReadProblemFile(live + "/problem.json").LoadShells, std::vector<int>({7}));

  // A field left without a change, and one that is not valid, restart nothing.
  f.Edit11->setFocus();
  f.Edit12->setFocus();
  Type(f.Edit13, "x");
  EXPECT_TRUE(f.StatusLine->text().startsWith("Live: ")) << Str(f.StatusLine->text());
  EXPECT_EQ(RunPid(), first);
  EXPECT_EQ(Runs().size(), 1u);
  f.Edit13->setText("0");

  // The load moves: the paused run goes at once, the next starts from its
  // last published design.
  Type(f.Edit10, "4");
  ASSERT_TRUE(QTest::qWaitFor([] { return Runs().size() == 2; }, 10000));
  EXPECT_TRUE(Gone(first));
  EXPECT_NE(Runs()[1].find("--start-design " + live + "/shells.csv"), std::string::npos) << Runs()[1];
  EXPECT_EQ(model::ReadProblemFile(live + "/problem.json").LoadShells, std::vector<int>({4}));
  // The same edit told again (by another part of the window) is no new one.
  f.ProblemEdited();
  EXPECT_EQ(Runs().size(), 2u);
  ASSERT_TRUE(CycleOneDrawn());
  // The direction is an edit too.
  f.ComboBox1->setCurrentIndex(1);
  ASSERT_TRUE(QTest::qWaitFor([] { return Runs().size() == 3; }, 10000));

  // Another mesh size starts from the full plate.
  ASSERT_TRUE(CycleOneDrawn());
  Type(f.Edit4, "8");
  ASSERT_TRUE(QTest::qWaitFor([] { return Runs().size() == 4; }, 10000));
  EXPECT_EQ(Runs()[3].find("--start-design"), std::string::npos) << Runs()[3];

  // Live off stops the run as Stop does, after its cycle.
  ASSERT_TRUE(QTest::qWaitFor([&] { return RunPid() > 0 && fs::exists("paused-" + std::to_string(RunPid())); }, 10000));
  f.LiveAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.OptimizationRunning(); }, 10000));
  EXPECT_TRUE(f.StatusLine->text().startsWith("Stopped after cycle 2: stopped by an interrupt"))
      << Str(f.StatusLine->text());
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
}

TEST(LiveStart, TheDrawnRunsDesignWhenItFitsElseTheFullPlate) {
  testing_support::ScratchFolder dir;
  testing_support::WriteFile("shells.csv", "label,alive\n1,1\n");
  const std::string here = dir.Path().string();
  const window::MeshSize plate{4, 2};
  EXPECT_EQ(window::LiveStartDesign(here, plate, plate), here + "/shells.csv");
  EXPECT_EQ(window::LiveStartDesign(here, plate, {4, 3}), std::nullopt) << "another mesh size";
  EXPECT_EQ(window::LiveStartDesign(here, plate, {2, 4}), std::nullopt) << "as many shells, another mesh";
  EXPECT_EQ(window::LiveStartDesign("", plate, plate), std::nullopt) << "nothing drawn from a run";
  EXPECT_EQ(window::LiveStartDesign(here + "/none", plate, plate), std::nullopt) << "no design published";
}

// The real batch program: each move of the load settles on a new design,
// the run ending by itself.
TEST_F(LiveTest, EachMoveOfTheLoadSettlesOnANewDesign) {
  UseProgram("");
  TForm1& f = Open();
  SmallPlate(f);
  f.LiveAction->trigger();
  std::set<std::vector<char>> designs;
  for (const char* load : {"", "196", "195", "105"}) {
    SCOPED_TRACE(load);
    if (*load) Type(f.Edit10, load);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.OptimizationRunning(); }, 60000));
    EXPECT_TRUE(f.StatusLine->text().startsWith("Stopped after cycle ")) << Str(f.StatusLine->text());
    EXPECT_NE(f.StatusLine->text().indexOf("converged"), -1) << Str(f.StatusLine->text());
    model::Grid grid = testing_support::MakeGrid(10, 20);
    window::ReadShellsCsv("live/shells.csv", grid);
    std::vector<char> alive;
    for (int e = 1; e <= 200; ++e) alive.push_back(grid.Shells[size_t(e)].Alive);
    EXPECT_TRUE(designs.insert(alive).second) << "a design seen before";
    if (*load) {
      EXPECT_TRUE(alive[size_t(std::stoi(load) - 1)]) << "the new load shell is alive";
    }
  }
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
}

}  // namespace
