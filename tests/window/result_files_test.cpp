// Reading back what others wrote: the mesh size of the folder's script, the
// tables a run publishes, and a child program's last error lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "window/child_output.h"
#include "window/result_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

TEST(ScriptMeshSize, ComesFromTheLastNodeOfOurScripts) {
  struct {
    const char* fixture;
    int nx, ny;
  } cases[] = {{"golden/default", 40, 80}, {"golden/small", 2, 1}, {"golden/mixed", 4, 3}, {"golden/partial", 25, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::optional<window::MeshSize> mesh = window::ScriptMeshSize((testing_support::Fixtures() / c.fixture).string());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(*mesh, (window::MeshSize{c.nx, c.ny}));
  }
}

TEST(ScriptMeshSize, SaysNothingAboutScriptsItCannotRead) {
  ScratchFolder folder;
  EXPECT_FALSE(window::ScriptMeshSize(folder.Path().string())) << "no script";
  const char* scripts[] = {
      "wipe\nputs hello\n",                                                   // no node lines
      "node 1 0 0 0\nnode 2 1.000E+002 0 0\nnode 9 2.000E+002 0 1.000E+002\nfix 1 1 1 1 1 1 1\n",  // count off
      "node 1 0 0 0\nnode 4 1.500E+002 0 1.000E+002\n",                      // not on the grid
      "node 1 0 0\n",                                                         // too short
  };
  for (const char* text : scripts) {
    WriteFile("CO.TCL", text);
    EXPECT_FALSE(window::ScriptMeshSize(folder.Path().string())) << text;
  }
  // A script of ours for 3 x 1 and nothing after its nodes.
  WriteFile("CO.TCL", "wipe\r\nnode 1 0.000E+000 0.000E+000 0.000E+000\r\nnode 8 3.000E+002 0.000E+000 1.000E+002\r\n");
  EXPECT_EQ(window::ScriptMeshSize(folder.Path().string()), (window::MeshSize{3, 1}));
  EXPECT_EQ(testing_support::ErrorOf([&] { window::CheckResultsBelongTo(folder.Path().string(), {1, 3}); }),
            "The results in this folder are for a 3 \u00d7 1 plate; press Gen Model for 1 \u00d7 3");
  EXPECT_EQ(testing_support::ErrorOf([&] { window::CheckResultsBelongTo(folder.Path().string(), {3, 1}); }), "");
}

TEST(ReadShellsCsv, FillsTheShellsAndRefusesAnotherPlate) {
  ScratchFolder folder;
  model::Grid grid = testing_support::MakeGrid(2, 1);
  WriteFile("shells.csv", "label,alive,mises,ratio\n1,0,12.5,0.25\n2,1,50,1\n");
  EXPECT_EQ(window::ReadShellsCsv("shells.csv", grid), 1);
  EXPECT_FALSE(grid.Shells[1].Alive);
  EXPECT_EQ(grid.Shells[1].Mises, 12.5);
  EXPECT_EQ(grid.Shells[1].Ratio, 0.25);
  EXPECT_TRUE(grid.Shells[2].Alive);
  EXPECT_EQ(grid.Shells[2].Mises, 50);
  // Each load case's columns after them: the envelope is read.
  WriteFile("shells.csv", "label,alive,mises,ratio,mises_1,mises_2\n1,1,20,0.4,20,3\n2,0,50,1,7,50\n");
  EXPECT_EQ(window::ReadShellsCsv("shells.csv", grid), 1);
  EXPECT_EQ(grid.Shells[1].Mises, 20);
  EXPECT_EQ(grid.Shells[2].Mises, 50);
  EXPECT_FALSE(grid.Shells[2].Alive);

  const std::pair<const char*, const char*> bad[] = {
      {"label,alive,mises,ratio\n1,1,1,1\n", "holds 1 shells, not 2"},
      {"label,alive,mises,ratio\n1,1,1,1\n2,1,1,1\n3,1,1,1\n", "does not belong to a plate of 2 shells"},
      {"label,alive,mises,ratio\n2,1,1,1\n1,1,1,1\n", "does not belong to a plate of 2 shells"},
      {"label,alive,mises,ratio\n1,1,x,1\n2,1,1,1\n", "has a bad row: 1,1,x,1"},
      {"cycle,rr\n", "is not a shells table (label,alive,mises,ratio)"},
      {"label,alive,mises,ratios\n1,1,1,1\n2,1,1,1\n", "is not a shells table (label,alive,mises,ratio)"},
  };
  for (const auto& [text, why] : bad) {
    WriteFile("shells.csv", text);
    EXPECT_EQ(testing_support::ErrorOf([&] { window::ReadShellsCsv("shells.csv", grid); }),
              std::string("\"shells.csv\" ") + why);
  }
  EXPECT_EQ(testing_support::ErrorOf([&] { window::ReadShellsCsv("none.csv", grid); }),
            "Cannot open file \"none.csv\". No such file or directory");
}

TEST(ReadLastHistoryRow, TakesTheColumnsByName) {
  ScratchFolder folder;
  run::HistoryRow row;
  EXPECT_FALSE(window::ReadLastHistoryRow("history.csv", row));
  WriteFile("history.csv", "cycle,rr,alive,fraction,max_stress,seconds,compliance\n");
  EXPECT_FALSE(window::ReadLastHistoryRow("history.csv", row));
  // Columns in another order and one more: still read by name.
  WriteFile("history.csv", "cycle,alive,step,rr,compliance,fraction\n0,8,0,0,10,1\n3,5,0.2,0.03,12.5,0.625\n\n");
  ASSERT_TRUE(window::ReadLastHistoryRow("history.csv", row));
  EXPECT_EQ(row.Cycle, 3);
  EXPECT_EQ(row.Alive, 5);
  EXPECT_EQ(row.RR, 0.03);
  EXPECT_EQ(row.Compliance, 12.5);
  EXPECT_EQ(row.Fraction, 0.625);
  EXPECT_EQ(row.MaxStress, 0);
}

// The live status line takes the numbers of the cycle whose shells it shows.
TEST(RowOfShells, IsTheHistoryRowOfTheShellsCycle) {
  std::vector<run::HistoryRow> rows(4);
  const int alive[] = {8, 6, 6, 4};
  const double stress[] = {80, 95.5, 97.25, 120};
  for (int c = 0; c < 4; ++c) {
    rows[size_t(c)].Cycle = c;
    rows[size_t(c)].Alive = alive[c];
    rows[size_t(c)].MaxStress = stress[c];
  }
  struct {
    int alive;
    double misesMax;
    int cycle;  // -1: none yet
  } cases[] = {
      {4, 120, 3},          // the latest
      {6, 95.5, 1},         // an earlier cycle of the same count: by its stress
      {6, 97.25, 2},
      {6, 97.2500000001, 2},  // ten significant digits in the file
      {3, 130, -1},         // shells of a cycle the history does not list yet
      {6, 120, -1},
  };
  for (const auto& c : cases) {
    const run::HistoryRow* row = window::RowOfShells(rows, c.alive, c.misesMax);
    EXPECT_EQ(row ? row->Cycle : -1, c.cycle) << c.alive << " " << c.misesMax;
  }
  // Read from a file as the run writes it.
  ScratchFolder folder;
  WriteFile("history.csv", "cycle,rr,alive,fraction,max_stress,seconds,compliance\n0,0,8,1,80,0.1,10\n1,0.01,6,0.75,"
                           "95.5,0.1,11\n");
  const std::vector<run::HistoryRow> read = window::ReadHistoryRows("history.csv");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(window::RowOfShells(read, 6, 95.5), &read[1]);
  EXPECT_TRUE(window::ReadHistoryRows("none.csv").empty());
}

TEST(OutputTail, KeepsTheLastLinesAsTheyArriveInPieces) {
  window::OutputTail tail(3);
  tail.Forward = false;
  tail.Sort = [](const QString& line) { return !line.startsWith("cycle "); };
  for (const char* chunk : {"first\nsec", "ond\ncycle   1  RR\n", "\n  \nthird  \r\nfour", "th"}) tail.Add(chunk);
  EXPECT_EQ(tail.Text().toStdString(), "first\nsecond\nthird");
  tail.Finish();
  EXPECT_EQ(tail.Text().toStdString(), "second\nthird\nfourth");
  tail.Add("fifth\n");
  EXPECT_EQ(tail.Text().toStdString(), "third\nfourth\nfifth");
  tail.Clear();
  EXPECT_TRUE(tail.Text().isEmpty());
}

}  // namespace
