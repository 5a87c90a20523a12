#include "display/vtk_export.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testing_support;

// The values themselves are read back by VTK in vtk_read_check.py; these
// cases cover what a reader cannot tell: when each encoding is chosen, and
// fields that do not fit the plate.

TEST(VtuDocument, AsciiUpToTheLimitAndRawAppendedAbove) {
  const std::pair<int, int> sizes[] = {{400, 250}, {401, 250}};  // 100,000 and 100,250 shells
  for (const auto& [nx, ny] : sizes) {
    const model::Grid grid = MakeGrid(nx, ny);
    const std::string doc = display::VtuDocument(grid, {});
    const bool raw = grid.ShellCount > display::AsciiShellLimit;
    EXPECT_EQ(doc.find("format=\"ascii\">\n") != std::string::npos, !raw) << grid.ShellCount;
    EXPECT_EQ(doc.find("format=\"appended\"") != std::string::npos, raw) << grid.ShellCount;
    EXPECT_EQ(doc.find("<AppendedData encoding=\"raw\">") != std::string::npos, raw) << grid.ShellCount;
    EXPECT_NE(doc.find("NumberOfCells=\"" + std::to_string(grid.ShellCount) + "\""), std::string::npos);
  }
}

TEST(VtuDocument, FieldsOfTheWrongLengthAreRefused) {
  const model::Grid grid = MakeGrid(3, 2);
  std::vector<double> shortField(6, 0.0);
  display::VtkFields fields;
  fields.Sensitivity = shortField;
  EXPECT_EQ(ErrorOf([&] { display::VtuDocument(grid, fields); }),
            "The sensitivity has 6 entries; the plate needs 7");
  fields = {};
  fields.Displacements = shortField;
  EXPECT_EQ(ErrorOf([&] { display::VtuDocument(grid, fields); }),
            "The displacements have 6 entries; the plate needs 78");
}

TEST(PvdDocument, ListsTheCyclesInOrderAsTimeSteps) {
  const std::string pvd = display::PvdDocument({{0, "paraview/cycle-000.vtu"}, {12, "paraview/cycle-012.vtu"}});
  const size_t first = pvd.find("<DataSet timestep=\"0\" part=\"0\" file=\"paraview/cycle-000.vtu\"/>");
  const size_t second = pvd.find("<DataSet timestep=\"12\" part=\"0\" file=\"paraview/cycle-012.vtu\"/>");
  EXPECT_NE(first, std::string::npos) << pvd;
  EXPECT_NE(second, std::string::npos) << pvd;
  EXPECT_LT(first, second);
  EXPECT_NE(pvd.find("<VTKFile type=\"Collection\""), std::string::npos);
}
