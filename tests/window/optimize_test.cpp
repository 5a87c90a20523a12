// Optimize... in the window: the run as a child process, its cycles drawn as
// they arrive, Stop, closing during a run, and a failed run's own words.
// Most cases use a fake batch program that plays back prepared cycles; one
// runs the real one beside the tests on a small plate.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <csignal>
#include <fstream>
#include <sstream>

#include "form_fixture.h"
#include "window/result_files.h"

namespace {

using namespace window_testing;

// Plays back shells-K.csv / history-K.csv as cycle K into --out, one
// progress line each; waits after cycle K while pause-at-K exists (until
// "go" appears or a stop; paused-at-K says it waits), fails before cycle K with the text of
// fail-before-K. An interrupt ends it after the running cycle, as ours does;
// with a file "deaf" it ignores interrupts.
const char* fakeBatch = R"(
[ "$2" = "--describe" ] && { cat describe.json 2>/dev/null; exit 0; }
printf '%s\n' "$@" > args.txt
while [ $# -gt 0 ]; do [ "$1" = "--out" ] && out=$2; shift; done
mkdir -p "$out"
stop=0
if [ -f deaf ]; then trap '' INT TERM; else trap 'stop=1' INT TERM; fi
echo $$ > batch.pid
k=0
while [ -f "shells-$k.csv" ]; do
  if [ -f "fail-before-$k" ]; then cat "fail-before-$k" >&2; exit 1; fi
  cp "shells-$k.csv" "$out/shells.csv"; cp "history-$k.csv" "$out/history.csv"
  echo "cycle   $k  RR   0.01  alive    9 ( 90.0 %)  largest stress 40.0  compliance 1.0000e+00  0.01 s" >&2
  if [ $stop = 1 ]; then echo "Stopped after cycle $k: stopped by an interrupt. Results in $out"; exit 130; fi
  [ -f "pause-at-$k" ] && : > "paused-at-$k"
  while [ -f "pause-at-$k" ] && [ $stop = 0 ] && [ ! -f go ]; do sleep 0.02; done
  k=$((k+1))
done
echo "Stopped after cycle $((k-1)): reached the target of 50 % alive. Results in $out"
)";

// Runs the window against the fake program. A test first writes its cycle files and the marker
// files that steer the script, then starts the run. The script looks for them as it goes, so a
// file written late can be missed.
class OptimizeTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    batchProgram = Script("fake-batch", fakeBatch);
  }

  // A 4 x 2 plate, support shell 1, load shell 8.
  TForm1& OpenSmall() {
    // The first support isn't set here: the window opens with shell 1 in it, which the argument
    // check below sees as 1,0,0,0. A 0 is a place left unused.
    TForm1& f = Open();
    f.Edit4->setText("4");
    f.Edit5->setText("2");
    f.Edit7->setText("0");
    f.Edit8->setText("0");
    f.Edit9->setText("0");
    f.Edit10->setText("8");
    f.Edit11->setText("0");
    return f;
  }

  // Cycle k of the playback: which of the 8 shells are alive, and their stresses (10 x label).
  void PrepareCycle(int k, const std::string& alive) {
    // The history holds rows 0 to k, as a run that adds one row per cycle leaves it, and each row
    // carries cycle k's count. Compliance is 1000 plus the cycle and ratio is label / 8, which
    // tells cycles and shells apart. For "11011011" in cycle 1 the last row has 6 alive, fraction
    // 0.75 and compliance 1001.
    std::ostringstream shells, history;
    shells << "label,alive,mises,ratio\n";
    int count = 0;
    for (int e = 1; e <= 8; ++e) {
      shells << e << ',' << alive[size_t(e - 1)] << ',' << 10 * e << ',' << e / 8.0 << '\n';
      count += alive[size_t(e - 1)] == '1';
    }
    history << "cycle,rr,alive,fraction,max_stress,seconds,compliance\n";
    for (int c = 0; c <= k; ++c)
      history << c << ',' << 0.01 * c << ',' << count << ',' << count / 8.0 << ",80,0.01," << 1000 + c << '\n';
    testing_support::WriteFile("shells-" + std::to_string(k) + ".csv", shells.str());
    testing_support::WriteFile("history-" + std::to_string(k) + ".csv", history.str());
  }

  void StartDefaultRun() {
    // Starts past the dialog, with default choices. The script answers AskBatchOffer() with
    // nothing unless describe.json exists, so no --method reaches the run's arguments.
    window::OptimizeChoices choices;
    form->StartOptimization(form->AskBatchOffer(), choices);
  }

  bool WaitForRunEnd(int ms = 20000) {
    // qWaitFor keeps the event loop turning, which lets the window take in the child's output and
    // exit meanwhile; a plain sleep would hold both up. False means the time ran out.
    return QTest::qWaitFor([&] { return !form->OptimizationRunning(); }, ms);
  }

  // Alive shells drawn in a colour, rejected ones left white.
  void ExpectDrawn(const std::string& alive) {
    for (int e = 1; e <= 8; ++e) {
      const QRgb centre = form->Image1->Picture().pixel(ShellCentre(e)) & 0xFFFFFFu;
      if (alive[size_t(e - 1)] == '1') EXPECT_NE(centre, 0xFFFFFFu) << "shell " << e;
      else EXPECT_EQ(centre, 0xFFFFFFu) << "shell " << e;
    }
  }

  // Signal 0 delivers nothing and just tests whether the process exists. ESRCH alone counts as
  // gone: a process that may not be signalled, or a child that ended but was not yet waited for,
  // still exists.
  static bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }
};

TEST_F(OptimizeTest, CyclesAreDrawnAsTheyArriveAndStopEndsAfterTheRunningCycle) {
  TForm1& f = OpenSmall();
  PrepareCycle(0, "11111111");
  PrepareCycle(1, "11011011");
  PrepareCycle(2, "10011001");
  PrepareCycle(3, "10001001");
  // Written before the start, so that the run holds at cycle 1 while the checks below look at it;
  // otherwise cycles 2 and 3 could be drawn in between.
  testing_support::WriteFile("pause-at-1", "");
  StartDefaultRun();
  EXPECT_TRUE(f.OptimizationRunning());
  EXPECT_TRUE(f.StopAction->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.StatusLine->text().startsWith("Cycle 1: "); }, 10000))
      << Str(f.StatusLine->text());
  EXPECT_TRUE(f.StatusLine->text().startsWith("Cycle 1: RR 0.01, 6 of 8 shells alive (75.0 %), compliance 1001, "))
      << Str(f.StatusLine->text());
  EXPECT_EQ(Str(f.Edit3->text()), "6");
  ExpectDrawn("11011011");
  EXPECT_EQ(Str(f.ColourScale->RangeText()), "von Mises 0 to 80");
  QTest::mouseClick(f.Image1, Qt::LeftButton, {}, ShellCentre(2));
  EXPECT_EQ(Str(f.ColourScale->ShellText()), "Shell 2: von Mises 20, ratio 0.250, kept");

  // The commands and a second run wait for this one.
  for (auto command : {&TForm1::Button1Click, &TForm1::Button3Click, &TForm1::OptimizeClick}) {
    shownErrors.clear();
    // Dispatch turns the handler's exception into a shown error, so each refusal leaves exactly
    // one message. The run is held at cycle 1 meanwhile, so all three commands find it running.
    window::Dispatch([&] { (f.*command)(); });
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_TRUE(shownErrors[0].startsWith("The optimization is still running; press Stop (Esc)")) << Str(shownErrors[0]);
  }
  shownErrors.clear();

  // The drawn status isn't enough to press Stop: the script tests its stop flag once more in cycle
  // 1 before it marks the pause. An interrupt ahead of that test would end the run after cycle 1;
  // one during the pause lets cycle 2 run first, as expected below.
  ASSERT_TRUE(QTest::qWaitFor([] { return fs::exists("paused-at-1"); }, 10000));
  f.StopAction->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Str(f.StatusLine->text()), "Stopped after cycle 2: stopped by an interrupt. Results in " +
                                           (folder.Path() / "run").string());
  EXPECT_EQ(Str(f.Edit3->text()), "4");
  ExpectDrawn("10011001");
  // The picked shell follows the cycles: rejected in cycle 2.
  EXPECT_EQ(Str(f.ColourScale->ShellText()), "Shell 2: von Mises 20, ratio 0.250, rejected");
  EXPECT_FALSE(f.StopAction->isEnabled());
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));

  // It ran on the window's fields, in the plate's folder.
  std::string expected;
  // The two empty entries are paths known only at run time. The replacements below have length 0
  // and so insert: 6 is the length of "--out" with its line end, 19 that of "--analysis-program"
  // with its own.
  for (const char* a : {"optimize", "--out", "", "--nx", "4", "--ny", "2", "--supports", "1,0,0,0", "--loads",
                        "8,0,0,0", "--direction", "UX", "--target-fraction", "0.5",
                        "--max-cycles", "600", "--analysis-program", ""})
    expected += std::string(a) + "\n";
  expected.replace(expected.find("--out\n") + 6, 0, (folder.Path() / "run").string());
  expected.replace(expected.find("--analysis-program\n") + 19, 0, program);
  EXPECT_EQ(testing_support::ReadFile("args.txt"), expected);
}

TEST_F(OptimizeTest, AFailedRunShowsItsOwnWordsAndKeepsTheLastGoodCycle) {
  TForm1& f = OpenSmall();
  PrepareCycle(0, "11111111");
  PrepareCycle(1, "11011011");
  PrepareCycle(2, "10011001");
  // The script prints this before it copies cycle 2, so the files and the window still hold cycle
  // 1, with 6 shells alive.
  testing_support::WriteFile("fail-before-2",
                             "error: the stiffness matrix is singular at node 7 dof 1 (ux): the model is a mechanism "
                             "there (missing supports or a loose part)\n"
                             "esoplate-batch: Cycle 2 failed: Analysis failed (exit code 1). The results of cycle 1 "
                             "are in run\n");
  StartDefaultRun();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Str(f.StatusLine->text()), "Optimization failed (exit code 1)");
  ASSERT_EQ(shownErrors.size(), 1);
  // The progress lines went to the same stream as the error text, yet the message must hold the
  // error text alone, with its last line end replaced by a full stop.
  EXPECT_EQ(Str(shownErrors[0]),
            "Optimization failed (exit code 1)\n\n"
            "error: the stiffness matrix is singular at node 7 dof 1 (ux): the model is a mechanism there (missing "
            "supports or a loose part)\n"
            "esoplate-batch: Cycle 2 failed: Analysis failed (exit code 1). The results of cycle 1 are in run.");
  EXPECT_EQ(Str(f.Edit3->text()), "6");
  ExpectDrawn("11011011");
}

// A cycle's shells.csv is there before its history row: the status line
// never puts an earlier cycle's numbers beside these shells.
TEST_F(OptimizeTest, TheStatusLineNeverMixesTwoCycles) {
  TForm1& f = OpenSmall();
  PrepareCycle(0, "11111111");
  PrepareCycle(1, "11011011");
  // Cycle 1's history as it may be read in between: cycle 0's row only.
  testing_support::WriteFile("history-1.csv", testing_support::ReadFile("history-0.csv"));
  testing_support::WriteFile("pause-at-1", "");
  StartDefaultRun();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.StatusLine->text().contains("6 of 8 shells alive"); }, 10000))
      << Str(f.StatusLine->text());
  // The count comes from shells.csv. With no history row for cycle 1, the cycle number, RR and
  // compliance are left out and not taken from row 0, whose compliance is 1000.
  EXPECT_TRUE(f.StatusLine->text().startsWith("6 of 8 shells alive (75.0 %), ")) << Str(f.StatusLine->text());
  EXPECT_FALSE(f.StatusLine->text().contains("compliance 1000")) << "cycle 0's compliance";
  EXPECT_EQ(Str(f.Edit3->text()), "6");
  f.StopAction->trigger();
  ASSERT_TRUE(WaitForRunEnd());
}

TEST_F(OptimizeTest, AnEarlierRunsResultsAreReplacedOnlyWhenTheUserSaysSo) {
  TForm1& f = OpenSmall();
  PrepareCycle(0, "11111111");
  PrepareCycle(1, "11011011");
  StartDefaultRun();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(askedQuestions.isEmpty()) << "a new folder is not asked about";
  const std::string earlier = testing_support::ReadFile("run/shells.csv");
  // A run writes args.txt, but the --describe call exits earlier in the script and doesn't. Once
  // the file is removed, its presence shows that a run really started.
  fs::remove("args.txt");

  questionAnswer = false;
  StartDefaultRun();
  ASSERT_EQ(askedQuestions.size(), 1);
  EXPECT_EQ(Str(askedQuestions[0]), "The folder \"" + (folder.Path() / "run").string() +
                                        "\" holds the results of an earlier run. Replace them with this run's?");
  EXPECT_FALSE(f.OptimizationRunning());
  EXPECT_FALSE(fs::exists("args.txt")) << "nothing started";
  EXPECT_EQ(testing_support::ReadFile("run/shells.csv"), earlier);
  EXPECT_EQ(Str(f.StatusLine->text()), "Optimization not started: the earlier results in " +
                                           (folder.Path() / "run").string() + " stay");
  EXPECT_EQ(Str(f.Edit3->text()), "6") << "the shown results stay";

  questionAnswer = true;
  PrepareCycle(1, "10011001");
  StartDefaultRun();
  EXPECT_EQ(askedQuestions.size(), 2);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(fs::exists("args.txt"));
  EXPECT_EQ(Str(f.Edit3->text()), "4");
}

// In the first round the run obeys the interrupt and the window closes by itself once it ends. In
// the second the run ignores interrupts, and it takes a second close() to end it.
TEST_F(OptimizeTest, ClosingTheWindowStopsTheRunAndLeavesNoProcess) {
  for (bool deaf : {false, true}) {
    SCOPED_TRACE(deaf ? "run ignores interrupts" : "run stops");
    TForm1& f = OpenSmall();
    PrepareCycle(0, "11111111");
    PrepareCycle(1, "11011011");
    testing_support::WriteFile("pause-at-0", "");
    if (deaf) testing_support::WriteFile("deaf", "");
    StartDefaultRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.StatusLine->text().startsWith("Cycle 0: "); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return fs::exists("paused-at-0"); }, 10000));
    const pid_t batch = pid_t(f.findChild<QProcess*>("Optimization")->processId());
    ASSERT_GT(batch, 0);
    // What the run has started itself (the fake's sleep, the real one's analysis).
    std::ifstream list("/proc/" + std::to_string(batch) + "/task/" + std::to_string(batch) + "/children");
    // Collected before close(), because the /proc entry goes with the process.
    std::vector<pid_t> children;
    for (pid_t c; list >> c;) children.push_back(c);

    f.close();
    EXPECT_TRUE(f.isVisible()) << "waits for the running cycle";
    if (deaf) {
      QTest::qWait(300);
      ASSERT_TRUE(f.OptimizationRunning());
      f.close();  // asked again: does not wait
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.isVisible(); }, 10000));
    EXPECT_FALSE(f.OptimizationRunning());
    EXPECT_TRUE(Gone(batch));
    // The children belong to the run, not to the test, and may need a moment to end and be cleared
    // away. The run itself must be gone as soon as the window is.
    for (pid_t c : children) EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(c); }, 2000)) << "child " << c;
    if (!deaf) {
      EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
      // The interrupt arrived during the pause at cycle 0, so the script still copies cycle 1 and
      // then ends: the last files are cycle 1's.
      EXPECT_EQ(testing_support::ReadFile("run/shells.csv"), testing_support::ReadFile("shells-1.csv"));
    }
    // The next round opens a new window and needs fresh markers: an old paused-at-0 would end the
    // wait for the pause at once.
    form.reset();
    fs::remove("deaf");
    fs::remove("paused-at-0");
  }
}

TEST_F(OptimizeTest, TheDialogOffersWhatTheBatchProgramKnows) {
  TForm1& f = OpenSmall();
  testing_support::WriteFile("describe.json", R"({"default": "beso", "methods": [
      {"name": "eso", "step": "RR", "options": [{"key": "rr", "default": 0.01}, {"key": "filter-radius", "default": 0}]},
      {"name": "beso", "step": "Threshold", "options": [{"key": "filter-radius", "default": 1.8},
                                                        {"key": "max-add", "default": 0.02}]}]})");
  PrepareCycle(0, "11111111");
  QString plate;
  QStringList methods;
  // The timer is set before OptimizeClick() because that call doesn't return until the dialog has
  // closed; the callback fires in the dialog's own event loop. If no dialog is up it just returns,
  // and the empty plate and methods then fail the checks below.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<window::OptimizeDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    plate = d->findChild<QLabel*>("PlateLabel")->text();
    for (int i = 0; i < d->MethodBox->count(); ++i) methods << d->MethodBox->itemText(i);
    d->MethodBox->setCurrentIndex(1);
    d->OptionEdit("filter-radius")->setText("2.5");
    d->ShellsButton->setChecked(true);
    d->ShellsEdit->setText("5");
    d->KeepBox->setChecked(false);
    d->accept();
  });
  // The accepted dialog starts the run within OptimizeClick(), so the pause must be in place first
  // for "Cycle 0" to stay in the status line.
  testing_support::WriteFile("pause-at-0", "");
  window::Dispatch([&] { f.OptimizeClick(); });
  ASSERT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  EXPECT_EQ(plate, QString::fromUtf8("The plate of the window's fields: 4 \u00d7 2 shells, supports 1, loads 8 in UX."));
  EXPECT_EQ(methods, QStringList({"eso", "beso"}));
  // The status names the step as the method describes it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.StatusLine->text().startsWith("Cycle 0: Threshold 0, "); }, 10000))
      << Str(f.StatusLine->text());
  testing_support::WriteFile("go", "");
  ASSERT_TRUE(WaitForRunEnd());
  const std::string args = testing_support::ReadFile("args.txt");
  // Each part starts and ends with a line end, so it matches whole arguments in this order. The
  // count 5 comes with --target-fraction 0, and the method's options stand before the target.
  for (const char* part : {"\n--method\nbeso\n--filter-radius\n2.5\n--target-fraction\n0\n--target-shells\n5\n",
                           "\n--no-keep\n"})
    EXPECT_NE(args.find(part), std::string::npos) << part << " in\n" << args;
  EXPECT_EQ(args.find("--rr"), std::string::npos) << "beso takes no reject ratio";
  EXPECT_EQ(args.find("--max-add"), std::string::npos) << "left at the program's default";
  EXPECT_EQ(args.find("--er"), std::string::npos) << "the method's own rate";
}

// The real batch program and analysis program beside the tests.
TEST_F(OptimizeTest, RealRunOnASmallPlateEndsAtItsTarget) {
  batchProgram.clear();
  UseProgram("");
  TForm1& f = Open();
  SmallPlate(f);
  StartDefaultRun();
  ASSERT_TRUE(WaitForRunEnd(120000));
  const std::string status = Str(f.StatusLine->text());
  EXPECT_EQ(status.rfind("Stopped after cycle ", 0), 0u) << status;
  // The default method, beso, ends converged at its target.
  EXPECT_NE(status.find("converged at the target"), std::string::npos) << status;
  EXPECT_NE(status.find("Results in " + (folder.Path() / "run").string()), std::string::npos) << status;
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));

  // The result file is read into a separate grid, so that the window is compared with the file and
  // not with its own data. The plate has 200 shells and the default target is a fraction of 0.5,
  // hence at most 100 alive.
  model::Grid grid = testing_support::MakeGrid(10, 20);
  const int alive = window::ReadShellsCsv("run/shells.csv", grid);
  EXPECT_LE(alive, 100);
  EXPECT_EQ(Str(f.Edit3->text()), std::to_string(alive));
  for (int e = 1; e <= 200; ++e) {
    const QRgb centre = f.Image1->Picture().pixel(ShellCentre(e)) & 0xFFFFFFu;
    ASSERT_EQ(centre != 0xFFFFFFu, grid.Shells[e].Alive) << "shell " << e;
  }
}

}  // namespace
