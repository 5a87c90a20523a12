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
  const std::vector<double> fits(7, 1.0);
  fields = {};
  fields.CaseMises = {fits, shortField};
  EXPECT_EQ(ErrorOf([&] { display::VtuDocument(grid, fields); }),
            "A load case's stresses have 6 entries; the plate needs 7");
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

// A series writer keeps the fixed arrays and its buffer between files: each
// file must still be the one VtuDocument gives for the grid of the moment,
// whatever the file before it held.
TEST(VtuWriter, EachFileIsTheDocumentOfTheGridAsItIsThen) {
  for (const auto encoding : {display::VtkEncoding::Ascii, display::VtkEncoding::AppendedRaw}) {
    model::Grid grid = MakeGrid(5, 4);
    display::VtuWriter writer(grid, encoding);
    std::vector<double> u(6 * (size_t(grid.NodeCount) + 1)), sensitivity(size_t(grid.ShellCount) + 1);
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(testing::Message() << "raw " << (encoding == display::VtkEncoding::AppendedRaw) << " step "
                                      << step);
      for (int e = 1; e <= grid.ShellCount; ++e) {
        grid.Shells[size_t(e)].Alive = (e + step) % 3 != 0;
        grid.Shells[size_t(e)].Mises = 0.1 * e + step;
        grid.Shells[size_t(e)].Ratio = 1.0 / (e + step);
        sensitivity[size_t(e)] = step - 0.25 * e;
      }
      for (size_t i = 0; i < u.size(); ++i) u[i] = 1e-3 * double(i) * (step + 1);
      display::VtkFields fields;
      fields.Cycle = step;
      // With both fields, with none, with the displacements only.
      if (step != 1) fields.Displacements = u;
      if (step == 0) fields.Sensitivity = sensitivity;
      const std::string wanted = display::VtuDocument(grid, fields, encoding);
      EXPECT_EQ(writer.Text(grid, fields), wanted);
      ScratchFolder dir;
      writer.Save("cycle.vtu", grid, fields);
      EXPECT_EQ(ReadFile("cycle.vtu"), wanted);
    }
    EXPECT_EQ(ErrorOf([&] { writer.Save("other.vtu", MakeGrid(4, 4), {}); }), "The plate is not the series' plate");
  }
}
