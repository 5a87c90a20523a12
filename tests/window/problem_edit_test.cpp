// The problem's edit model without a window: what drags and brushes select,
// edits refused whole, undo and redo back to the exact problem, and the
// fields and script a problem fits.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/error.h"
#include "model/problem_file.h"
#include "support/test_support.h"
#include "window/problem_dialogs.h"
#include "window/problem_edit.h"
#include "window/result_files.h"

namespace {

using window::ProblemEditor;

// A 4 x 2 plate: nodes 1..5 on the bottom row, 6..10, 11..15 on top;
// shells 1..4, 5..8.
model::Problem Small() {
  // Shell 1 is the clamped support, holding nodes 1, 2, 6 and 7, and shell 8 carries the load on
  // nodes 9, 10, 14 and 15. The edits below pick their nodes by this layout.
  return commands::ProblemOf(testing_support::PlateFields(4, 2, {1}, {8}, 1));
}

struct BlockCase {
  const char* what;
  int a, b;
  std::vector<int> nodes;
};

TEST(ProblemEdit, ADraggedRangeSelectsTheNodesBetweenItsEnds) {
  const BlockCase cases[] = {
      {"one node", 7, 7, {7}},
      {"along the bottom row", 2, 4, {2, 3, 4}},
      {"dragged right to left", 4, 2, {2, 3, 4}},
      {"up the left edge", 1, 11, {1, 6, 11}},
      {"a block, top right to bottom left", 14, 2, {2, 3, 4, 7, 8, 9, 12, 13, 14}},
      {"the whole top row", 11, 15, {11, 12, 13, 14, 15}},
  };
  const model::Problem p = Small();
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The block is found by columns and rows, not by label order: nodes 14 and 2 stand in columns
    // 4 and 2 of rows 3 and 1, so it is columns 2 to 4 of all three rows. The labels come back
    // ascending whichever end the drag began at.
    EXPECT_EQ(window::NodeBlock(p, c.a, c.b), c.nodes);
  }
  EXPECT_THROW(window::NodeBlock(p, 1, 16), esoplate::Error);
  EXPECT_EQ(window::ShellBlock(p, 7, 2), (std::vector<int>{2, 3, 6, 7}));
}

struct BrushCase {
  const char* what;
  int shell, size;
  std::vector<int> shells;
};

TEST(ProblemEdit, TheBrushCoversItsSizeAndStopsAtThePlatesEdges) {
  const model::Problem p = commands::ProblemOf(testing_support::PlateFields(6, 5, {1}, {30}));  // shells 1..6 bottom row, 25..30 top row
  const BrushCase cases[] = {
      {"one shell", 15, 1, {15}},
      {"two: the shell and the next ones up and right", 15, 2, {15, 16, 21, 22}},
      {"three around the shell", 15, 3, {8, 9, 10, 14, 15, 16, 20, 21, 22}},
      {"three in the bottom-left corner", 1, 3, {1, 2, 7, 8}},
      {"three on the right edge", 18, 3, {11, 12, 17, 18, 23, 24}},
      {"two in the top-right corner", 30, 2, {30}},
  };
  for (const BrushCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Shell 15 stands in column 3 of row 3. Size 2 reaches one shell up and right; size 3 also
    // starts one lower and one to the left, at shell 8. What falls off the plate is dropped, not
    // moved inside, so size 3 at shell 1 leaves four shells.
    EXPECT_EQ(window::BrushShells(p, c.shell, c.size), c.shells);
  }
  EXPECT_EQ(window::BrushShells(p, 15, window::MaxBrush).size(), 30u) << "the whole plate";
  // Sizes run from 1 to MaxBrush inclusive and others throw, whereas a shell label off the plate,
  // as below, gives an empty list.
  EXPECT_THROW(window::BrushShells(p, 15, 0), esoplate::Error);
  EXPECT_THROW(window::BrushShells(p, 15, window::MaxBrush + 1), esoplate::Error);
  EXPECT_TRUE(window::BrushShells(p, 0, 3).empty()) << "outside the plate";
}

TEST(ProblemEdit, UndoAndRedoRestoreTheExactProblemOfEveryStep) {
  ProblemEditor editor(Small());
  // A copy of the whole problem follows each edit, so steps[0] is the start and steps[i] the state
  // after edit i: 12 edits, 13 copies.
  std::vector<model::Problem> steps{editor.Problem()};
  editor.SetSupport({5, 10}, model::Hold::Z);
  steps.push_back(editor.Problem());
  editor.SetSupport({1}, model::Hold::X);  // taken from the clamp
  steps.push_back(editor.Problem());
  editor.AddLoad(0, {13, 14, 15}, 3e5, 0);
  steps.push_back(editor.Problem());
  editor.Paint(window::ShellBlock(editor.Problem(), 2, 3), model::Role::Void);
  steps.push_back(editor.Problem());
  editor.Paint({6}, model::Role::Solid);
  steps.push_back(editor.Problem());
  editor.AddCase("wind", 0.5);
  steps.push_back(editor.Problem());
  editor.AddLoad(1, {11}, 0, -2e4);
  steps.push_back(editor.Problem());
  editor.RenameCase(1, "gust");
  steps.push_back(editor.Problem());
  editor.SetCaseWeight(1, 2);
  steps.push_back(editor.Problem());
  editor.RemoveLoads(0, {14});
  steps.push_back(editor.Problem());
  editor.RemoveSupport({10});
  steps.push_back(editor.Problem());
  editor.DeleteCase(0);
  steps.push_back(editor.Problem());
  // The loops below count on one undo step per edit. An edit that changes nothing records no step,
  // so a silent one here would shift the later comparisons.
  for (size_t i = 1; i < steps.size(); ++i) ASSERT_NE(steps[i], steps[i - 1]) << "step " << i << " changed nothing";

  for (size_t i = steps.size() - 1; i > 0; --i) {
    ASSERT_TRUE(editor.Undo());
    EXPECT_EQ(editor.Problem(), steps[i - 1]) << "undone to step " << i - 1;
  }
  EXPECT_FALSE(editor.Undo());
  for (size_t i = 1; i < steps.size(); ++i) {
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(editor.Problem(), steps[i]) << "redone to step " << i;
  }
  EXPECT_FALSE(editor.Redo());

  // A new edit after an undo drops what could be redone.
  editor.Undo();
  editor.Paint({7}, model::Role::Solid);
  EXPECT_FALSE(editor.CanRedo());
}

TEST(ProblemEdit, EditsMadeOnTheDrawingWriteAFileThatReadsBackEqual) {
  ProblemEditor editor(Small());
  editor.SetSupport({1, 2}, model::Hold::XZ);  // the clamped support shell 1 is split
  editor.SetSupport({5}, model::Hold::Z);
  editor.RemoveLoads(0, {9});  // load shell 8 loses a corner
  editor.AddLoad(0, {11, 12, 13}, 0, -3e5);
  editor.Paint({2, 3}, model::Role::Void);
  editor.AddCase("push", 0.5);
  editor.AddLoad(1, {10}, 1e5, 0);
  const model::Problem& p = editor.Problem();
  EXPECT_TRUE(p.SupportShells.empty()) << "shell 1's corners are no longer held by one support";
  EXPECT_TRUE(p.LoadShells.empty());
  testing_support::ScratchFolder folder;
  // The bare file name resolves inside the scratch folder, so the folder object has to exist
  // before the save.
  model::SaveProblemFile(p, "edited.json");
  EXPECT_EQ(model::ReadProblemFile("edited.json"), p);
  // The forces spread evenly and the supports merged by what they hold.
  const std::vector<model::NodalForce> top(p.Cases[0].Forces.end() - 3, p.Cases[0].Forces.end());
  for (const model::NodalForce& f : top) EXPECT_DOUBLE_EQ(f.Fz, -1e5);
  // The clamp keeps nodes 6 and 7, nodes 1 and 2 are held in X and Z, and node 5 in Z: one support
  // for each kind of hold.
  ASSERT_EQ(p.Supports.size(), 3u);
}

TEST(ProblemEdit, ALoadOnVoidShellsIsRefusedAndChangesNothing) {
  ProblemEditor editor(Small());
  editor.Paint(window::ShellBlock(editor.Problem(), 2, 7), model::Role::Void);  // shells 2, 3, 6, 7
  const model::Problem before = editor.Problem();
  // Node 8 sits between shells 2, 3, 6 and 7: all void.
  try {
    // Node 7 alone would be accepted, for shells 1 and 5 beside it are not void. Node 8 makes the
    // whole call fail, and node 7 must not keep its share of the force.
    editor.AddLoad(0, {7, 8}, 0, -1e5);
    FAIL() << "a load on void shells was taken";
  } catch (const esoplate::Error& e) {
    EXPECT_NE(std::string(e.what()).find("node 8 is loaded, but every shell at it is void"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(editor.Problem(), before);
  // This undo has to take back the painting. Had the refused load been recorded, that would be
  // undone instead and Roles would still list the void shells.
  ASSERT_TRUE(editor.Undo());
  EXPECT_TRUE(editor.Problem().Roles.empty()) << "the refused edit left no step behind";
  // Node 7 touches the designable shell 1 too: fine. Painting its last
  // stiff shell void is refused in turn.
  editor.Redo();
  editor.AddLoad(0, {7}, 0, -1e5);
  EXPECT_THROW(editor.Paint({1, 5}, model::Role::Void), esoplate::Error);
  EXPECT_EQ(editor.Problem().RoleOf(1), model::Role::Design);
}

TEST(ProblemEdit, CaseEditsAreCheckedAsTheFileChecksNames) {
  ProblemEditor editor(Small());
  // The plate starts with one case, named "fields", so the name offered for the next is numbered
  // 2.
  EXPECT_EQ(editor.NewCaseName(), "case 2");
  EXPECT_THROW(editor.AddCase("fields", 1), esoplate::Error) << "a name given twice";
  EXPECT_THROW(editor.AddCase("", 1), esoplate::Error);
  EXPECT_THROW(editor.AddCase("a\x1b]0;x", 1), esoplate::Error);
  EXPECT_THROW(editor.AddCase("wind", 0), esoplate::Error);
  EXPECT_THROW(editor.DeleteCase(0), esoplate::Error) << "the last case";
  EXPECT_THROW(editor.AddLoad(3, {1}, 1, 0), esoplate::Error) << "no case 4";
  EXPECT_THROW(editor.AddLoad(0, {1}, 0, 0), esoplate::Error) << "a zero force";
  EXPECT_FALSE(editor.CanUndo());
}

TEST(ProblemEdit, FieldsAndScriptSayWhatTheyCanOfAProblem) {
  commands::Fields f = testing_support::PlateFields(10, 6, {1, 10}, {55});
  for (int direction : {0, 1, 2}) {
    f.Direction = direction;
    const std::optional<commands::Fields> back = window::FieldsOf(commands::ProblemOf(f));
    ASSERT_TRUE(back) << direction;
    // Problems are compared, not the text of the fields: what counts is that the fields found
    // describe the same plate, supports and loads.
    EXPECT_EQ(commands::ProblemOf(*back), commands::ProblemOf(f));
  }
  model::Problem renamed = commands::ProblemOf(f);
  renamed.Cases[0].Name = "tip";
  EXPECT_FALSE(window::FieldsOf(renamed)) << "the fields would rename its case";
  ProblemEditor editor(commands::ProblemOf(f));
  EXPECT_TRUE(window::FieldsCannotSay(editor.Problem()).empty());
  editor.SetSupport({1}, model::Hold::Clamped);
  EXPECT_FALSE(editor.CanUndo()) << "a node held so already is no edit";
  editor.SetSupport({3}, model::Hold::Clamped);  // clamped, but not on a support shell
  // FieldsOf and FieldsCannotSay are not opposites. Node 3 belongs to shells 2 and 3, neither of
  // them a support, so no fields give this problem; yet it holds no kind of thing the fields lack,
  // and the list stays empty.
  EXPECT_FALSE(window::FieldsOf(editor.Problem()));
  EXPECT_TRUE(window::FieldsCannotSay(editor.Problem()).empty());
  EXPECT_TRUE(window::ScriptCannotCarry(editor.Problem()).empty());
  editor.SetSupport({4}, model::Hold::Z);
  editor.AddCase("wind", 1);
  editor.Paint({20, 30}, model::Role::Void);
  EXPECT_EQ(window::Listed(window::FieldsCannotSay(editor.Problem())),
            "supports that do not clamp, 2 load cases and 2 void shells");
  // The support held in Z is missing from this list because a script can write it, though the
  // fields cannot.
  EXPECT_EQ(window::Listed(window::ScriptCannotCarry(editor.Problem())), "2 load cases and 2 void shells");
}

TEST(ProblemEdit, ShellsTablesGiveEachCasesStressOrTheEnvelope) {
  testing_support::ScratchFolder folder;
  // In the envelope shell 1 has the larger stress, 4 against 2; in the second case shell 2 has, 2
  // against 1. The swapped order exposes a ratio left over from the envelope. Shell 3 is not
  // alive, so the reads below return 2.
  testing_support::WriteFile("shells.csv",
                             "label,alive,mises,ratio,mises_1,mises_2\n"
                             "1,1,4,1,4,1\n2,1,2,0.5,1,2\n3,0,1,0.25,1,0.5\n");
  model::Grid grid;
  grid.Nx = 3;
  grid.Ny = 1;
  model::BuildNodes(grid);
  model::BuildShells(grid);
  EXPECT_EQ(window::ShellsCsvCases("shells.csv"), 2);
  EXPECT_EQ(window::ReadShellsCsv("shells.csv", grid, "mises"), 2);
  EXPECT_EQ(grid.Shells[2].Mises, 2);
  EXPECT_EQ(grid.Shells[2].Ratio, 0.5);
  // The ratio column belongs to the envelope, so a case's ratio is worked out anew: the largest
  // alive mises_2 is 2, which gives 1 / 2 = 0.5 and 2 / 2 = 1.
  EXPECT_EQ(window::ReadShellsCsv("shells.csv", grid, "mises_2"), 2);
  EXPECT_EQ(grid.Shells[1].Mises, 1);
  EXPECT_EQ(grid.Shells[2].Mises, 2);
  EXPECT_EQ(grid.Shells[1].Ratio, 0.5) << "to the case's largest alive stress";
  EXPECT_EQ(grid.Shells[2].Ratio, 1);
  EXPECT_THROW(window::ReadShellsCsv("shells.csv", grid, "mises_3"), esoplate::Error);
  testing_support::WriteFile("one.csv", "label,alive,mises,ratio\n1,1,4,1\n2,1,2,0.5\n3,0,1,0.25\n");
  EXPECT_EQ(window::ShellsCsvCases("one.csv"), 0);
}

TEST(ProblemEdit, TheLoadDialogsDirectionGivesExactComponentsAlongTheAxes) {
  const struct {
    double degrees, fx, fz;
  } cases[] = {{0, 2, 0}, {90, 0, 2}, {-90, 0, -2}, {270, 0, -2}, {180, -2, 0}, {-180, -2, 0}, {450, 0, 2}};
  for (const auto& c : cases) {
    double fx = 1, fz = 1;
    window::ForceComponents(2, c.degrees, fx, fz);
    // The comparison is exact on purpose: the floating-point cosine of 90 degrees is about 6e-17,
    // not 0, so a bare cosine would fail here. Angles beyond a half turn fold back: 270 acts as
    // -90 and 450 as 90.
    EXPECT_EQ(fx, c.fx) << c.degrees;
    EXPECT_EQ(fz, c.fz) << c.degrees;
  }
  double fx = 0, fz = 0;
  window::ForceComponents(2, 45, fx, fz);
  EXPECT_DOUBLE_EQ(fx, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(fz, std::sqrt(2.0));
}

}  // namespace
