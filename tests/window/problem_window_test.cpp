// The window's problem: problem files opened and saved, edits made with the
// mouse on the drawing, the commands and Optimize… on the edited problem.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "analysis/script_writer.h"
#include "display/picking.h"
#include "display/problem_view.h"
#include "form_fixture.h"
#include "model/design.h"
#include "model/problem_file.h"
#include "support/test_support.h"

namespace {

using namespace window_testing;

class ProblemWindowTest : public FormTest {
 protected:
  // The example is copied into the test's folder first, so a save under the file's own name
  // changes the copy and not the example. The checks are EXPECT because a fatal ASSERT cannot
  // stand in a function that returns a value.
  TForm1& OpenWith(const char* example) {
    TForm1& f = Open();
    fs::copy_file(fs::path(ESOPLATE_EXAMPLES) / "problems" / example, example);
    EXPECT_TRUE(f.OpenProblem(QString::fromLatin1(example)));
    EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
    return f;
  }
  QPoint NodePixel(int node) const {
    const model::TNode& n = form->Plate.Grid.Nodes[size_t(node)];
    return display::ToScreen(form->Plate.View, n.X, n.Z);
  }
  // The widget's point over a pixel of the picture (more pixels than points
  // at a display scale above 1).
  QPoint At(QPoint pixel) const {
    // Adding half a pixel aims at the pixel's centre, and the floor picks the point that covers
    // it. At ratio 2, pixel 7 gives 7.5 / 2 = 3.75, so point 3, which covers pixels 6 and 7.
    const double ratio = form->Image1->Ratio();
    return QPoint(int(std::floor((pixel.x() + 0.5) / ratio)), int(std::floor((pixel.y() + 0.5) / ratio)));
  }
  void Press(QPoint pixel) { QTest::mouseClick(form->Image1, Qt::LeftButton, {}, At(pixel)); }
  // The drag passes through a point halfway, so the widget gets more than one move between press
  // and release, and the release comes where the last move ended.
  void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(form->Image1, button, {}, At(from));
    QTest::mouseMove(form->Image1, At((from + to) / 2));
    QTest::mouseMove(form->Image1, At(to));
    QTest::mouseRelease(form->Image1, button, {}, At(to));
  }
  QString Title() const { return form->windowTitle(); }
};

TEST_F(ProblemWindowTest, AFileTheFieldsCannotSayDisablesThemAndTheScriptCommandsSayWhy) {
  TForm1& f = OpenWith("bridge.json");
  EXPECT_TRUE(f.ProblemActive());
  EXPECT_EQ(f.CurrentProblem(), model::ReadProblemFile("bridge.json"));
  EXPECT_EQ(Str(Title()), "bridge.json \u2014 OpenSEES Topology optimization");
  for (QWidget* w : std::initializer_list<QWidget*>{f.Edit4, f.Edit5, f.Edit6, f.Edit13, f.ComboBox1}) {
    SCOPED_TRACE(Str(w->objectName()));
    EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(w->toolTip().contains("2 load cases and 90 solid shells")) << Str(w->toolTip());
  }
  EXPECT_TRUE(f.Edit1->isEnabled()) << "RR is no part of the problem";
  EXPECT_EQ(Str(f.Edit4->text()), "90") << "the mesh fields show the problem's mesh";
  EXPECT_EQ(Str(f.Edit5->text()), "30");
  // The design of the form is not moved by the strip in the menu bar.
  EXPECT_EQ(f.Panel1->geometry(), QRect(16, 16, 665, 633));
  EXPECT_EQ(f.menuBar()->cornerWidget(Qt::TopRightCorner), f.EditStrip);

  // The messages are cleared for each button, so a size of 1 means one message for this click.
  // Both buttons have to refuse before a script is written or an analysis starts, which the checks
  // after the loop confirm.
  for (QPushButton* b : {f.Button1, f.Button6}) {
    shownErrors.clear();
    Click(b);
    ASSERT_EQ(shownErrors.size(), 1) << Str(b->text());
    EXPECT_TRUE(shownErrors[0].contains("this problem has 2 load cases and 90 solid shells")) << Str(shownErrors[0]);
    EXPECT_TRUE(shownErrors[0].contains("Use Run \u2192 Optimize\u2026 for it")) << Str(shownErrors[0]);
  }
  EXPECT_FALSE(f.AnalysisRunning());
  EXPECT_FALSE(fs::exists("CO.TCL"));

  // Closing hands the plate back to the fields: they are unlocked, their earlier text returns, and
  // the current problem is again the one they spell.
  f.CloseProblemAction->trigger();
  EXPECT_FALSE(f.ProblemActive());
  EXPECT_TRUE(f.Edit6->isEnabled());
  EXPECT_TRUE(f.Edit6->toolTip().isEmpty());
  EXPECT_EQ(Str(f.Edit4->text()), "40") << "what the fields held before";
  EXPECT_EQ(Str(Title()), "OpenSEES Topology optimization");
  EXPECT_EQ(f.CurrentProblem(), commands::ProblemOf(commands::Fields{}));
}

TEST_F(ProblemWindowTest, AFileTheFieldsCanSayFillsThem) {
  TForm1& f = Open();
  commands::Fields fields;
  fields.Nx = "12";
  fields.Ny = "6";
  fields.Supports = {"1", "12", "0", "0"};
  fields.Loads = {"66", "67", "0", "0"};
  fields.Direction = 2;
  model::SaveProblemFile(commands::ProblemOf(fields), "plain.json");
  ASSERT_TRUE(f.OpenProblem("plain.json"));
  // The fields can spell this file in full, so no separate problem becomes active and the plate
  // goes on being edited through them.
  EXPECT_FALSE(f.ProblemActive());
  EXPECT_TRUE(f.Edit4->isEnabled());
  EXPECT_EQ(Str(f.Edit4->text()), "12");
  EXPECT_EQ(Str(f.Edit11->text()), "67");
  EXPECT_EQ(f.ComboBox1->currentIndex(), 2);
  EXPECT_EQ(f.CurrentProblem(), commands::ProblemOf(fields));
  EXPECT_EQ(Str(Title()), "plain.json \u2014 OpenSEES Topology optimization");
  // Typing in a field edits the file's problem.
  f.Edit5->setFocus();
  QTest::keyClicks(f.Edit5, "0");
  EXPECT_EQ(Str(Title()), "plain.json* \u2014 OpenSEES Topology optimization");
}

TEST_F(ProblemWindowTest, SupportsLoadsAndRegionsMadeWithTheMouseAndUndoneToTheFile) {
  TForm1& f = OpenWith("mbb-half-beam.json");  // 60 x 20, node 1221 loaded
  const model::Problem opened = f.CurrentProblem();

  // A roller along the bottom row, nodes 31 .. 41, dragged right to left.
  f.SetEditMode(TForm1::EditMode::Supports);
  f.HoldBox->setCurrentIndex(2);  // Z
  Drag(NodePixel(41), NodePixel(31));
  ASSERT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  const model::Problem supported = f.CurrentProblem();
  std::vector<int> held;
  for (const model::Support& s : supported.Supports)
    if (s.Holds == model::Hold::Z) held = s.Nodes;
  // Node 61, the right end of the bottom row, is held in Z by the file already. Nodes with the
  // same hold share one support, so the dragged ones join it, in ascending order although the drag
  // ran from 41 to 31.
  std::vector<int> expected{31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 61};
  EXPECT_EQ(held, expected);
  EXPECT_EQ(Str(Title()), "mbb-half-beam.json* \u2014 OpenSEES Topology optimization");
  // The right button frees them again.
  Drag(NodePixel(31), NodePixel(33), Qt::RightButton);
  for (const model::Support& s : f.CurrentProblem().Supports)
    if (s.Holds == model::Hold::Z) held = s.Nodes;
  expected = {34, 35, 36, 37, 38, 39, 40, 41, 61};
  EXPECT_EQ(held, expected);

  // A load over three top nodes: the total spread over them.
  f.SetEditMode(TForm1::EditMode::Loads);
  forceAnswer = {{0, -3e5}};
  Drag(NodePixel(1201), NodePixel(1203));
  ASSERT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  const model::Problem loaded = f.CurrentProblem();
  const std::vector<model::NodalForce>& forces = loaded.Cases[0].Forces;
  // One force comes from the file and three new ones follow it, each a third of -3e5.
  ASSERT_EQ(forces.size(), 4u);
  EXPECT_EQ(forces[3].Node, 1203);
  EXPECT_DOUBLE_EQ(forces[3].Fz, -1e5);

  // A void block with a brush of 3 shells in the plate's middle, one of 3
  // cut by the right edge, and a rectangle.
  f.SetEditMode(TForm1::EditMode::Void);
  f.BrushBox->setValue(3);
  // With 60 shells in a row, r * 60 + c is column c of row r, rows counted from 0. This press is
  // centred on column 30 of row 10 and paints columns 29 to 31 of rows 9 to 11: nine shells.
  Press(ShellCentre(10 * 60 + 30));
  // Column 60 is the last one, so the brush keeps columns 59 and 60 of rows 4 to 6: six shells.
  Press(ShellCentre(5 * 60 + 60));
  f.ShapeBox->setCurrentIndex(1);
  // Shell 63 is column 3 of row 1. In this shape the two ends of the drag decide, not the brush
  // size still set to 3, so four shells are painted.
  Drag(ShellCentre(2), ShellCentre(63));  // shells 2 .. 3 on rows 0 and 1
  ASSERT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  const model::Problem painted = f.CurrentProblem();
  std::vector<int> voids;
  for (int e = 1; e <= painted.ShellCount(); ++e)
    if (painted.RoleOf(e) == model::Role::Void) voids.push_back(e);
  expected = {2,
              3,
              62,
              63,
              9 * 60 + 29,
              9 * 60 + 30,
              9 * 60 + 31,
              10 * 60 + 29,
              10 * 60 + 30,
              10 * 60 + 31,
              11 * 60 + 29,
              11 * 60 + 30,
              11 * 60 + 31,
              4 * 60 + 59,
              4 * 60 + 60,
              5 * 60 + 59,
              5 * 60 + 60,
              6 * 60 + 59,
              6 * 60 + 60};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(voids, expected);
  // The drawing shows them: a void shell light and hatched, a designable one white.
  const QImage& surface = f.Plate.View.Surface;
  const QRgb voidPixel = surface.pixel(ShellCentre(10 * 60 + 30)),
             designPixel = surface.pixel(ShellCentre(10 * 60 + 35));
  // A hatch line may run through the centre pixel, so either the tint or the grey of the hatch is
  // right.
  EXPECT_TRUE(voidPixel == display::VoidTint || voidPixel == qRgb(150, 150, 150)) << std::hex << voidPixel;
  EXPECT_EQ(designPixel, qRgb(255, 255, 255));

  // A load on void shells is refused, and nothing changes.
  f.SetEditMode(TForm1::EditMode::Loads);
  // A row has 61 nodes, so this is column 31 of row 10. The four shells around it, columns 30 and
  // 31 of rows 9 and 10, all lie in the block painted void.
  Press(NodePixel(10 * 61 + 31));
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0].contains("is loaded, but every shell at it is void")) << Str(shownErrors[0]);
  EXPECT_EQ(f.CurrentProblem(), painted);

  // Undo walks back to the file, redo forward again.
  for (int i = 0; i < 6; ++i) f.UndoAction->trigger();
  EXPECT_EQ(f.CurrentProblem(), opened);
  EXPECT_FALSE(f.UndoAction->isEnabled());
  for (int i = 0; i < 6; ++i) f.RedoAction->trigger();
  EXPECT_EQ(f.CurrentProblem(), painted);

  // Saved and read back: the same problem, and the title says so.
  dialogAnswer = QString::fromStdString((folder.Path() / "edited").string());
  f.SaveProblemAsAction->trigger();
  EXPECT_EQ(model::ReadProblemFile("edited.json"), painted);
  EXPECT_EQ(Str(Title()), "edited.json \u2014 OpenSEES Topology optimization");
}

TEST_F(ProblemWindowTest, AnEditOfTheFieldsPlateStartsAnUntitledProblemThatSaveNames) {
  TForm1& f = Open();
  f.Edit4->setText("10");
  f.Edit5->setText("5");
  f.Edit8->setText("0");
  f.Edit9->setText("0");
  f.Edit10->setText("50");
  f.Edit11->setText("0");
  const model::Problem fields = f.CurrentProblem();
  f.SetEditMode(TForm1::EditMode::Supports);
  f.HoldBox->setCurrentIndex(3);  // Clamped
  Press(NodePixel(11));           // the right end of the bottom row
  ASSERT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  EXPECT_TRUE(f.ProblemActive());
  EXPECT_FALSE(f.Edit6->isEnabled());
  EXPECT_TRUE(f.Edit6->toolTip().contains("its supports and loads sit where these fields cannot put them"))
      << Str(f.Edit6->toolTip());
  EXPECT_EQ(Str(Title()), "untitled problem* \u2014 OpenSEES Topology optimization");
  model::Problem expected = fields;
  // The new hold is the same as that of the fields' support, so node 11 joins it instead of
  // starting a second one. The sort is needed because a support's nodes are kept in ascending
  // order.
  expected.Supports[0].Nodes.push_back(11);
  std::sort(expected.Supports[0].Nodes.begin(), expected.Supports[0].Nodes.end());
  EXPECT_EQ(f.CurrentProblem(), expected);

  dialogAnswer = QString::fromStdString((folder.Path() / "mine").string());
  f.SaveProblemAction->trigger();  // no file yet: asks for one
  EXPECT_EQ(model::ReadProblemFile("mine.json"), expected);
  EXPECT_EQ(Str(Title()), "mine.json \u2014 OpenSEES Topology optimization");
  // Saving does not empty the undo history. Going back past the save makes the problem differ from
  // mine.json, hence the star, and the plate still counts as that file's problem although the
  // fields could spell it again.
  f.UndoAction->trigger();
  EXPECT_EQ(f.CurrentProblem(), fields);
  EXPECT_EQ(Str(Title()), "mine.json* \u2014 OpenSEES Topology optimization");
  EXPECT_TRUE(f.Edit6->toolTip().startsWith("The plate is the problem mine.json.")) << Str(f.Edit6->toolTip());
}

TEST_F(ProblemWindowTest, ClosingWithUnsavedEditsAsksFirst) {
  TForm1& f = OpenWith("cantilever.json");
  f.SetEditMode(TForm1::EditMode::Solid);
  Press(ShellCentre(1));
  ASSERT_TRUE(f.ProblemUnsaved());
  // A quick stroke of the brush along the bottom row leaves no gaps.
  QTest::mousePress(f.Image1, Qt::LeftButton, {}, At(ShellCentre(3)));
  // A single move jumps from shell 3 to shell 40, so the window itself has to fill in the shells
  // between. The checks of shells 2, 41 and 83 show that the stroke grows neither longer nor
  // wider.
  QTest::mouseMove(f.Image1, At(ShellCentre(40)));
  QTest::mouseRelease(f.Image1, Qt::LeftButton, {}, At(ShellCentre(40)));
  for (int e = 3; e <= 40; ++e) EXPECT_EQ(f.CurrentProblem().RoleOf(e), model::Role::Solid) << "shell " << e;
  EXPECT_EQ(f.CurrentProblem().RoleOf(2), model::Role::Design) << "before the stroke";
  EXPECT_EQ(f.CurrentProblem().RoleOf(41), model::Role::Design) << "after it";
  EXPECT_EQ(f.CurrentProblem().RoleOf(83), model::Role::Design) << "the row above";
  const model::Problem edited = f.CurrentProblem();

  // A file that is refused changes nothing and asks nothing.
  testing_support::WriteFile("bad.json", R"({"version": 1, "mesh": {"nx": 0}})");
  dialogAnswer = "bad.json";
  // The file is read and checked before the question about unsaved edits comes up. A mesh with nx
  // 0 fails there, so unsavedAsked stays 0 and the edits are kept.
  f.OpenProblemAction->trigger();
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0].startsWith("The problem file \"bad.json\"")) << Str(shownErrors[0]);
  EXPECT_EQ(unsavedAsked, 0);
  EXPECT_EQ(f.CurrentProblem(), edited);
  EXPECT_TRUE(f.ProblemUnsaved());

  unsavedAnswer = QMessageBox::Cancel;
  f.close();
  EXPECT_EQ(unsavedAsked, 1);
  EXPECT_TRUE(f.isVisible()) << "Cancel keeps the window";

  // dialogAnswer still holds "bad.json", so a save that asked for a name would leave
  // cantilever.json without the edits and fail the last check.
  unsavedAnswer = QMessageBox::Save;
  f.close();
  EXPECT_EQ(unsavedAsked, 2);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(model::ReadProblemFile("cantilever.json"), edited) << "saved to its own file";
}

TEST_F(ProblemWindowTest, GenModelWritesTheScriptOfAProblemItCanCarry) {
  TForm1& f = OpenWith("mbb-half-beam.json");  // rollers: a script the fields could not write
  GenModel();
  const model::Problem problem = f.CurrentProblem();
  model::Grid grid;
  model::BuildGrid(problem, grid);
  analysis::LineList script;
  // Both scripts come from the same problem, here with a fresh design, so equal text shows that
  // Gen Model used the opened problem and not the fields.
  analysis::BuildModelScript(problem, model::Design(problem), grid, script);
  script.SaveToFile("expected.tcl");
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"), testing_support::ReadFile("expected.tcl"));
  // The plate has 60 x 20 = 1200 shells.
  EXPECT_EQ(Str(f.Edit3->text()), "1200");
}

TEST_F(ProblemWindowTest, OptimizeRunsTheEditedProblemFromAFileInTheResultsFolder) {
  TForm1& f = OpenWith("bridge.json");
  f.AddCaseClick();  // no answer: nothing added
  textAnswers = {"gust"};
  // The file brings two cases, so the new one has index 2. It becomes the selected case at once,
  // which is why the load pressed below goes to it.
  f.AddCaseClick();
  ASSERT_EQ(f.CurrentProblem().Cases.size(), 3u);
  EXPECT_EQ(f.SelectedCase(), 2);
  f.SetEditMode(TForm1::EditMode::Loads);
  forceAnswer = {{5e4, 0}};
  // A 90 x 30 plate has 91 * 31 = 2821 nodes, so this is the last one, at the top right corner.
  // Being alone, it takes the whole force.
  Press(NodePixel(2821));
  ASSERT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  EXPECT_EQ(f.CurrentProblem().Cases[2].Forces, (std::vector<model::NodalForce>{{2821, 5e4, 0}}));

  // The fake program writes its arguments to args.txt, one to a line, and prints a closing line,
  // so the exact command can be compared without running an optimization.
  batchProgram = f.BatchProgram =
      Script("fake-batch", "printf '%s\\n' \"$@\" > args.txt\necho 'Stopped after cycle 0: the target is reached.'");
  window::OptimizeChoices choices;
  f.Plate.Program.clear();
  f.StartOptimization(window::BatchOffer{}, choices);
  // qWaitFor keeps the event loop turning while it waits, and the window needs that to notice that
  // the child program has ended. It gives up after 20 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.OptimizationRunning(); }, 20000));
  const std::string file = (folder.Path() / "run" / "problem.json").string();
  EXPECT_EQ(testing_support::ReadFile("args.txt"), "optimize\n--problem\n" + file + "\n--out\n" +
                                                       (folder.Path() / "run").string() +
                                                       "\n--target-fraction\n0.5\n--max-cycles\n600\n");
  // The run is given a fresh problem.json in its results folder, so edits not yet saved to
  // bridge.json take part in it.
  EXPECT_EQ(model::ReadProblemFile(file), f.CurrentProblem());
}

TEST_F(ProblemWindowTest, LoadCasesAreAddedRenamedWeightedAndDeletedInTheirList) {
  TForm1& f = OpenWith("mbb-half-beam.json");
  f.LoadCasesAction->trigger();
  ASSERT_NE(f.LoadCases, nullptr);
  QListWidget* list = f.LoadCases->List;
  ASSERT_EQ(list->count(), 1);
  EXPECT_FALSE(f.LoadCases->DeleteButton->isEnabled()) << "the last case stays";

  textAnswers = {"wind"};
  Click(f.LoadCases->AddButton);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 1) << "the new case is the one loaded next";
  EXPECT_EQ(f.CaseBox->currentText(), "wind");
  textAnswers = {"gust"};
  // Rename and Weight act on the list's current row, which Add has just moved to the new case.
  Click(f.LoadCases->RenameButton);
  textAnswers = {"0.25"};
  Click(f.LoadCases->WeightButton);
  EXPECT_EQ(f.CurrentProblem().Cases[1], (model::LoadCase{"gust", 0.25, {}}));
  textAnswers = {"heavy"};
  Click(f.LoadCases->WeightButton);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_EQ(Str(shownErrors[0]), "The weight \"heavy\" is not a number.");
  textAnswers = {"midspan"};
  // The message about the weight is cleared first, so the size of 1 below counts the refused name
  // alone; "midspan" is what the first case is called.
  shownErrors.clear();
  Click(f.LoadCases->RenameButton);
  ASSERT_EQ(shownErrors.size(), 1) << "a name given twice";

  list->setCurrentRow(0);
  EXPECT_EQ(f.SelectedCase(), 0);
  EXPECT_EQ(f.CaseBox->currentIndex(), 0);
  Click(f.LoadCases->DeleteButton);
  ASSERT_EQ(f.CurrentProblem().Cases.size(), 1u);
  EXPECT_EQ(f.CurrentProblem().Cases[0].Name, "gust");
  f.UndoAction->trigger();
  EXPECT_EQ(list->count(), 2) << "the list follows undo";
}

TEST_F(ProblemWindowTest, ViewShowsTheStressOfOneCaseOrOfTheEnvelope) {
  TForm1& f = OpenWith("bridge.json");
  const int shells = f.CurrentProblem().ShellCount();
  // A run that publishes one cycle with the envelope and both cases' columns.
  std::string table = "label,alive,mises,ratio,mises_1,mises_2\n";
  // For shell e the envelope and mises_1 are 3e and mises_2 is e. Shell 10 therefore reads 30 in
  // the envelope and 10 in case 2, and over 2700 shells the maxima are 8100 and 2700.
  for (int e = 1; e <= shells; ++e)
    table += std::to_string(e) + ",1," + std::to_string(3 * e) + "," + std::to_string(3.0 * e / (3 * shells)) + "," +
             std::to_string(3 * e) + "," + std::to_string(e) + "\n";
  testing_support::WriteFile("shells-table.csv", table);
  testing_support::WriteFile("history-table.csv",
                             "cycle,rr,alive,fraction,max_stress,seconds,compliance\n1,0.1,2700,1,8100,0.1,5\n");
  // The loop walks the arguments and keeps the one after --out as the results folder. Both tables
  // are copied there before the closing line is printed; the progress line goes to stderr and the
  // closing one to stdout.
  batchProgram = f.BatchProgram =
      Script("fake-batch",
             "while [ $# -gt 0 ]; do [ \"$1\" = \"--out\" ] && out=$2; shift; done\n"
             "cp shells-table.csv \"$out/shells.csv\"; cp history-table.csv \"$out/history.csv\"\n"
             "echo 'cycle   1  Threshold 0.1  alive 2700 (100.0 %)' >&2\n"
             "echo \"Stopped after cycle 1: the target is reached. Results in $out\"");
  f.Plate.Program.clear();
  EXPECT_FALSE(f.StressOfMenu->isEnabled());
  f.StartOptimization(window::BatchOffer{}, window::OptimizeChoices{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.OptimizationRunning(); }, 20000));
  ASSERT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  EXPECT_TRUE(f.StressOfMenu->isEnabled());
  QStringList entries;
  for (QAction* a : f.StressOfMenu->actions()) entries << a->text();
  EXPECT_EQ(entries, QStringList({"&Envelope of the Load Cases", "Case &1 left span", "Case &2 right span"}));
  EXPECT_EQ(f.Plate.Grid.Shells[10].Mises, 30);
  EXPECT_EQ(f.Plate.MisesMax, 3 * shells);

  f.findChild<QAction*>("CaseStressAction2")->trigger();
  EXPECT_EQ(f.Plate.Grid.Shells[10].Mises, 10);
  // The maximum follows the case on show, and the ratio is taken against it: 10 / 2700 for shell
  // 10.
  EXPECT_EQ(f.Plate.MisesMax, shells);
  EXPECT_DOUBLE_EQ(f.Plate.Grid.Shells[10].Ratio, 10.0 / shells);
  f.findChild<QAction*>("EnvelopeAction")->trigger();
  EXPECT_EQ(f.Plate.Grid.Shells[10].Mises, 30);
}

}  // namespace
