// The problem file: what a file says becomes the problem, the problem
// written reads back equal, what is left out is the form's, and every
// refusal names the file, the place and the fault.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "analysis/in_memory.h"
#include "commands/commands.h"
#include "model/design.h"
#include "model/problem_file.h"
#include "support/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The numbers are picked so that selections meet. On 120 columns a row has 121 nodes, so node 121
// is the bottom right corner and node 4900 = 40 * 121 + 60 lies on the top edge, where shells 4740
// and 4741 already load it. E is given without E_soft, and the mask names a file the test must
// write first.
const char* const Example = R"({
  "version": 1,
  "mesh": {"nx": 120, "ny": 40, "shell_width": 100, "shell_height": 100},
  "material": {"E": 24820, "nu": 0.3, "thickness": 100},
  "supports": [
    {"shells": [1, 2], "fix": "xz"},
    {"nodes": [121], "fix": "z"},
    {"node_rows": [0, 40], "node_cols": [0, 0], "fix": "x"}
  ],
  "load_cases": [
    {"name": "traffic", "weight": 1.0,
     "loads": [{"shells": [4740, 4741], "force_per_node": [0, -1e5]},
               {"nodes": [4900], "force": [2e4, 0]}]},
    {"name": "wind", "weight": 0.5,
     "loads": [{"node_rows": [40, 40], "node_cols": [0, 120], "force": [3e5, 0]}]}
  ],
  "regions": [
    {"role": "void",  "rows": [20, 39], "cols": [0, 29]},
    {"role": "solid", "shells": [4780, 4781]},
    {"mask": "holes.png"}
  ]
})";

// A 120 x 40 mask: one black pixel in the top-left corner (shell 4681,
// inside the void block: agreeing is no overlap), one at pixel (60, 20)
// (shell 2341), one red at the bottom (shell 6), and colours that mean
// "designable": grey, near-black but transparent, orange.
QImage HolesMask() {
  // The format needs an alpha channel: pixel (71, 20) is black with alpha 0, and in a format
  // without alpha it would turn into plain black, which means void.
  QImage mask(120, 40, QImage::Format_ARGB32);
  mask.fill(Qt::white);
  // Pixel rows count from the top and shell rows from the bottom, so pixel (x, y) is shell (39 -
  // y) * 120 + x + 1. Here that is 39 * 120 + 0 + 1 = 4681; for pixel (60, 20) it is 19 * 120 + 60
  // + 1 = 2341.
  mask.setPixelColor(0, 0, Qt::black);
  mask.setPixelColor(60, 20, Qt::black);
  mask.setPixelColor(5, 39, Qt::red);
  mask.setPixelColor(70, 20, QColor(128, 128, 128));
  mask.setPixelColor(71, 20, QColor(0, 0, 0, 0));
  mask.setPixelColor(72, 20, QColor(255, 160, 0));
  return mask;
}

// Both ends are included, and a first above the last gives an empty list. The step walks up a
// column of nodes: Range(1, 4841, 121) is the 41 nodes of the left edge. The step must be above 0
// or the loop does not end.
std::vector<int> Range(int first, int last, int step = 1) {
  std::vector<int> v;
  for (int k = first; k <= last; k += step) v.push_back(k);
  return v;
}

// Shell labels start at 1 and are visited in rising order, so an expected list must be sorted
// before it is compared with this result.
std::vector<int> WithRole(const model::Problem& p, model::Role role) {
  std::vector<int> shells;
  for (int e = 1; e <= p.ShellCount(); ++e)
    if (p.RoleOf(e) == role) shells.push_back(e);
  return shells;
}

// The path climbs two levels from the fixtures folder, so moving either folder breaks the examples
// test.
fs::path ExamplesFolder() { return Fixtures() / ".." / ".." / "examples" / "problems"; }

}  // namespace

TEST(ProblemFile, TheExampleBecomesItsSupportsCasesAndRoles) {
  ScratchFolder scratch;
  fs::create_directory("in");
  // An assertion that stops the test: without the image the read below would fail for a reason
  // that has nothing to do with the parser.
  ASSERT_TRUE(HolesMask().save("in/holes.png"));
  WriteFile("in/bridge.json", Example);
  // The mask is found beside the file, not in the working folder.
  const model::Problem p = model::ReadProblemFile("in/bridge.json");

  EXPECT_EQ(p.Nx, 120);
  EXPECT_EQ(p.Ny, 40);
  EXPECT_EQ(p.StiffModulus, 24820);
  // The example gives no E_soft, so the soft modulus must come from the default section although E
  // itself is set by the file.
  EXPECT_EQ(p.SoftModulus, model::SoftSection.Modulus);
  EXPECT_EQ(p.Poisson, 0.3);
  EXPECT_EQ(p.Thickness, 100);

  // Shells 1 and 2 give their corner nodes; the node block is the left edge.
  ASSERT_EQ(p.Supports.size(), 3u);
  // Shell 1 has corners 1 2 122 123 and shell 2 has 2 3 123 124. The shared nodes 2 and 123 appear
  // once, and the list is ascending.
  EXPECT_EQ(p.Supports[0], (model::Support{{1, 2, 3, 122, 123, 124}, model::Hold::XZ}));
  EXPECT_EQ(p.Supports[1], (model::Support{{121}, model::Hold::Z}));
  // One node per row, 121 apart, from node 1 to node 4841. Node 1 is also in the first support:
  // supports may overlap and stay separate entries.
  EXPECT_EQ(p.Supports[2], (model::Support{Range(1, 40 * 121 + 1, 121), model::Hold::X}));
  // Shells named by a support are kept as labels beside their nodes; the supports given by nodes
  // or by a node block add nothing here.
  EXPECT_EQ(p.SupportShells, (std::vector<int>{1, 2}));

  ASSERT_EQ(p.Cases.size(), 2u);
  const model::LoadCase& traffic = p.Cases[0];
  EXPECT_EQ(traffic.Name, "traffic");
  EXPECT_EQ(traffic.Weight, 1);
  // Shell 4740 is row 39, column 59: nodes 4779 4780 4900 4901.
  std::vector<model::NodalForce> expected;
  // With force_per_node every distinct corner gets the full vector. Nodes 4780 and 4901 belong to
  // both shells but are loaded once, not twice.
  for (int n : {4779, 4780, 4781, 4900, 4901, 4902}) expected.push_back({n, 0, -1e5});
  // The second load keeps its own entry after the first one's. Node 4900 therefore occurs twice in
  // the list, and its forces are not summed at this stage.
  expected.push_back({4900, 2e4, 0});
  EXPECT_EQ(traffic.Forces, expected);
  EXPECT_EQ(p.LoadShells, (std::vector<int>{4740, 4741}));

  const model::LoadCase& wind = p.Cases[1];
  EXPECT_EQ(wind.Name, "wind");
  EXPECT_EQ(wind.Weight, 0.5);
  // Under 'force' the vector is a total, split evenly: 3e5 over 121 nodes is about 2479.34 each.
  ASSERT_EQ(wind.Forces.size(), 121u);  // the whole top edge shares the total
  double total = 0;
  for (size_t k = 0; k < wind.Forces.size(); ++k) {
    // The top edge starts at node 40 * 121 + 1 = 4841 and ends at 4961; the check also fixes the
    // order, left to right.
    EXPECT_EQ(wind.Forces[k].Node, 40 * 121 + 1 + int(k));
    EXPECT_EQ(wind.Forces[k].Fz, 0);
    total += wind.Forces[k].Fx;
  }
  // The share is not exact in binary, so adding it 121 times may miss the total by rounding; hence
  // a tolerance instead of equality.
  EXPECT_NEAR(total, 3e5, 1e-6);

  // The void block is rows 20..39, columns 0..29; the mask adds 2341 and 6.
  std::vector<int> voids;
  for (int row = 20; row <= 39; ++row)
    for (int col = 0; col <= 29; ++col) voids.push_back(row * 120 + col + 1);
  voids.push_back(2341);
  // Shell 2341 was appended last but lies below the block, whose first shell is 20 * 120 + 1 =
  // 2401, while WithRole lists labels in rising order.
  std::sort(voids.begin(), voids.end());
  EXPECT_EQ(WithRole(p, model::Role::Void), voids);
  EXPECT_EQ(WithRole(p, model::Role::Solid), (std::vector<int>{6, 4780, 4781}));
  EXPECT_NO_THROW(model::CheckProblem(p));
}

// Whatever the problem, its file reads back to it: shells named beside
// bare nodes, forces in their order (a node loaded twice, totals that are
// no short decimal), every hold, own sections, roles that name no shell.
TEST(ProblemFile, AWrittenProblemReadsBackEqual) {
  ScratchFolder scratch;
  ASSERT_TRUE(HolesMask().save("holes.png"));
  WriteFile("bridge.json", Example);

  // A 5 x 4 plate has 20 shells and 30 nodes, 6 to a row. Shell 20 is the top right one, with
  // corners 23 24 29 30, so the nodes added below partly coincide with corners that are already
  // held or loaded.
  model::Problem mixed = model::ProblemOf(5, 4, {"1", "3", "0", "0"}, {"20", "0", "0", "0"}, 2);
  mixed.Supports[0].Nodes.push_back(30);  // beside the shells' corners
  mixed.Supports.push_back({{7, 13}, model::Hold::X});
  mixed.Supports.push_back({{14}, model::Hold::Z});
  // Node 29 already carries a force as a corner of shell 20, and 1/3 has no finite decimal form:
  // the writer must keep both entries and enough digits to restore the same double.
  mixed.Cases[0].Forces.push_back({29, 1.0 / 3, 0});
  mixed.Cases[0].Forces.push_back({1, -2.5e-7, 7});
  // Two identical entries for node 12, followed by the lower node 3: merging repeats or sorting by
  // node would both break the equality.
  mixed.Cases.push_back({"second case", 0.25, {{12, 1, 1}, {12, 1, 1}, {3, 0, -1}}});
  mixed.Width = 250;
  mixed.Height = 12.5;
  mixed.Thickness = 3;
  mixed.Poisson = 0.2;
  mixed.StiffModulus = 2.1e5;
  mixed.SoftModulus = 2.1e-4;
  // Roles are indexed by shell label, so 20 shells need 21 entries and entry 0 belongs to no
  // shell. The 6 x 3 plate below needs 19 in the same way.
  mixed.Roles.assign(21, model::Role::Design);

  model::Problem roles = model::ProblemOf(6, 3, {"1", "6", "0", "0"}, {"15", "0", "0", "0"}, 1);
  roles.Roles.assign(19, model::Role::Design);
  roles.Roles[8] = roles.Roles[9] = model::Role::Void;
  roles.Roles[15] = model::Role::Solid;

  struct Case {
    const char* name;
    model::Problem problem;
  };
  const Case cases[] = {
      {"the example", model::ReadProblemFile("bridge.json")},
      {"the form's", commands::ProblemOf(commands::Fields{})},
      {"mixed", mixed},
      {"roles", roles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = model::ProblemJson(c.problem);
    const model::Problem back = model::ParseProblem(text, "back.json", "");
    EXPECT_EQ(back, c.problem);
    // Writing what was read must give the same text again, which also catches differences in form
    // that the comparison of the problems would not show.
    EXPECT_EQ(model::ProblemJson(back), text);
  }
  // The form's plate is written as its points, not as node lists.
  const std::string form = model::ProblemJson(commands::ProblemOf(commands::Fields{}));
  // Had the corner nodes been written out instead, the support would still hold the same nodes,
  // but the shells chosen in the form would be lost on reading.
  EXPECT_NE(form.find("{\"shells\": [1, 2, 39, 40], \"fix\": \"all\"}"), std::string::npos)
      << form;

  // What a file cannot hold is refused, not changed.
  model::Problem loose = mixed;
  // The problem already has three supports, and the message counts from 1, so the empty one added
  // here is support 4.
  loose.Supports.push_back({{}, model::Hold::XZ});
  EXPECT_NE(ErrorOf([&] { model::ProblemJson(loose); }).find("support 4 holds no node"), std::string::npos);
  // Each refusal starts again from the good problem, so that one fault at a time is present and
  // the message can be tied to it.
  loose = mixed;
  loose.LoadShells.push_back(2);  // no case loads shell 2's corners
  EXPECT_NE(ErrorOf([&] { model::ProblemJson(loose); }).find("load shell 2"), std::string::npos);
  loose = mixed;
  // Both cases now bear the name 'fields', which ProblemOf gave the first one. Names must be
  // unique in a file, so the writer refuses what the reader would.
  loose.Cases[1].Name = loose.Cases[0].Name;  // would read back as a refusal
  EXPECT_NE(ErrorOf([&] { model::ProblemJson(loose); }).find("the load case name 'fields'"), std::string::npos);
}

// Left out means the form's: its mesh size, sections and points, the
// points on the file's own mesh.
TEST(ProblemFile, WhatIsLeftOutIsTheFormsDefault) {
  EXPECT_EQ(model::ParseProblem(R"({"version": 1})", "p.json", ""), commands::ProblemOf(commands::Fields{}));

  commands::Fields wide;
  // The points are labels, not positions: load shell 3200 is the last shell of the form's 40 x 80
  // mesh, but on 60 columns it is row 53, column 19.
  wide.Nx = "60";
  wide.Ny = "100";
  EXPECT_EQ(model::ParseProblem(R"({"version": 1, "mesh": {"nx": 60, "ny": 100}})", "p.json", ""),
            commands::ProblemOf(wide));

  // Own supports, the form's loads.
  const model::Problem p = model::ParseProblem(
      R"({"version": 1, "supports": [{"node_rows": [0, 0], "node_cols": [0, 40], "fix": "z"}]})", "p.json", "");
  const model::Problem form = commands::ProblemOf(commands::Fields{});
  EXPECT_EQ(p.Cases, form.Cases);
  EXPECT_EQ(p.LoadShells, form.LoadShells);
  // Once the file has its own supports, none of the form's support points may linger, and a node
  // block names no shells.
  EXPECT_TRUE(p.SupportShells.empty());
  EXPECT_EQ(p.Supports, (std::vector<model::Support>{{Range(1, 41), model::Hold::Z}}));

  // The form's load points do not fit a small mesh: the file must say its own.
  const std::string small = ErrorOf(
      [] { model::ParseProblem(R"({"version": 1, "mesh": {"nx": 10, "ny": 10}})", "p.json", ""); });
  // The file has no load_cases key, yet the message names it as the place, because that is the key
  // the user has to add. The form's supports, shells 1 2 39 40, fit into 100 shells, so the loads
  // are the first fault.
  EXPECT_NE(small.find("The problem file \"p.json\": load_cases: "), std::string::npos) << small;
  EXPECT_NE(small.find("Load point 1: shell label 3200 is outside 0 .. 100"), std::string::npos) << small;
}

TEST(ProblemFile, BadInputIsRefusedWithTheFileThePlaceAndTheFault) {
  ScratchFolder scratch;
  QImage small(10, 8, QImage::Format_RGB32);
  small.fill(Qt::black);
  ASSERT_TRUE(small.save("small.png"));
  // The same picture in a format that is not accepted. It also has the wrong size, so the expected
  // message shows that the format is checked before the size.
  ASSERT_TRUE(small.save("small.ppm", "PPM"));
  WriteFile("text.png", "not an image");
  QImage fits(4, 3, QImage::Format_RGB32);
  fits.fill(Qt::white);
  // The mask has 3 pixel rows and y = 2 is the lowest, which is shell row 0.
  fits.setPixelColor(0, 2, Qt::black);  // shell 1
  ASSERT_TRUE(fits.save("fits.bmp"));

  // A 4 x 3 plate (20 nodes) on its bottom corners, loaded at the top right.
  auto plate = [](const std::string& supports, const std::string& cases, const std::string& more = "") {
    return R"({"version": 1, "mesh": {"nx": 4, "ny": 3},
  "supports": )" + supports + R"(,
  "load_cases": )" + cases + more + "}";
  };
  const std::string sup = R"([{"nodes": [1, 5], "fix": "all"}])";
  const std::string cas = R"([{"loads": [{"nodes": [20], "force": [0, -1]}]}])";
  // The load given is the single load of the single case, so its faults are reported under
  // load_cases[0].loads[0].
  auto load = [&](const std::string& l) { return plate(sup, R"([{"loads": [)" + l + "]}]"); };
  auto regions = [&](const std::string& r) { return plate(sup, cas, R"(, "regions": )" + r); };

  struct Case {
    std::string text;
    std::string path;  // what follows the file's name; empty: the file as a whole
    // A piece of the message, searched anywhere after or within the rest, so that the wording
    // around it can change.
    std::string words;
  };
  // Some numbers are chosen for what narrowing would do: version 4294967297 is 2^32 + 1 and would
  // pass as 1 in 32 bits, and 18446744073709551615 is the largest unsigned 64-bit value, -1 if
  // taken as signed. A load on a void shell is reported at the load, and between two regions the
  // later one is at fault: rows 0 to 1 of column 1 are shells 2 and 6, so voiding 6 afterwards
  // clashes.
  const Case cases[] = {
      // Not JSON, or not a problem file.
      {"{\"version\": 1,, }", "", "line 1, column 15"},
      {"{\"version\": 1,\n\"mesh\": {\"nx\": 4\n\"ny\": 3}}", "", "line 3, column"},
      {"[1, 2]", "", "must be an object"},
      {R"({"mesh": {}})", "", "no 'version'"},
      {R"({"version": 2})", "version", "version 2 is not known: this program reads version 1"},
      {R"({"version": 4294967297})", "version", "outside"},
      {R"({"version": "1"})", "version", "must be a whole number, not \"1\""},
      {R"({"version": 1, "version": 1})", "version", "given twice"},
      {R"({"version": 1, "lod_cases": []})", "lod_cases", "nearest known one is 'load_cases'"},
      {R"({"version": 1, "mesh": {"nx": 4, "nz": 3}})", "mesh.nz", "nearest known one is 'nx'"},
      {load(R"({"nodes": [20], "forse": [0, 1]})"), "load_cases[0].loads[0].forse", "'force'"},
      {"{\"version\": 1, \"a\\u0001b\": 0}", "a\\x01b", "unknown key"},
      // Nesting no problem file has stops the parse where it starts.
      {load(R"({"nodes": [20], "force": [[0], 1]})"), "load_cases[0].loads[0].force[0]", "nested deeper"},
      {std::string(100000, '[') + std::string(100000, ']'), "[0][0][0][0][0][0]", "nested deeper"},
      // Types and numbers.
      {R"({"version": 1, "mesh": {"nx": "4"}})", "mesh.nx", "must be a whole number"},
      {R"({"version": 1, "mesh": {"nx": 4.5}})", "mesh.nx", "must be a whole number, not 4.5"},
      {R"({"version": 1, "mesh": {"nx": 10000}})", "mesh.nx", "nx 10000 is outside 1 .. 9999"},
      {R"({"version": 1, "mesh": {"shell_width": 0}})", "mesh.shell_width", "above 0"},
      {R"({"version": 1, "material": {"E": 1e400}})", "", "not JSON: number overflow parsing '1e400'"},
      {R"({"version": 1, "material": {"nu": 0.5}})", "material.nu", "below 0.5"},
      {R"({"version": 1, "material": {"E": 1, "E_soft": 2}})", "material.E_soft", "above E"},
      {R"({"version": 1, "mesh": 4})", "mesh", "must be an object {...}, not 4"},
      {plate(sup, R"({"loads": []})"), "load_cases", "must be a list"},
      // Labels: in range before they are narrowed to int (2^32 + 20 would be node 20).
      {plate(sup, R"([{"loads": [{"nodes": [20], "force": [0, 1]}]},
                      {"loads": [{"nodes": [20, 19, 21], "force": [0, 1]}]}])"),
       "load_cases[1].loads[0].nodes[2]", "node 21 is outside 1 .. 20"},
      {load(R"({"nodes": [4294967316], "force": [0, 1]})"), "load_cases[0].loads[0].nodes[0]",
       "node 4294967316 is outside 1 .. 20"},
      {load(R"({"nodes": [18446744073709551615], "force": [0, 1]})"), "load_cases[0].loads[0].nodes[0]",
       "is outside 1 .. 20"},
      {plate(R"([{"shells": [1, 0], "fix": "all"}])", cas), "supports[0].shells[1]", "shell 0 is outside 1 .. 12"},
      {plate(R"([{"rows": [0, 3], "cols": [0, 0], "fix": "x"}])", cas), "supports[0].rows[1]",
       "row 3 is outside 0 .. 2"},
      {plate(R"([{"node_rows": [0, 0], "node_cols": [0, 5], "fix": "x"}])", cas), "supports[0].node_cols[1]",
       "node column 5 is outside 0 .. 4"},
      // Selections that select nothing.
      {plate(R"([{"shells": [], "fix": "x"}])", cas), "supports[0].shells", "empty list selects nothing"},
      {plate(R"([{"fix": "x"}])", cas), "supports[0]", "selects nothing"},
      {plate(R"([{"rows": [2, 1], "cols": [0, 0], "fix": "x"}])", cas), "supports[0].rows",
       "first is above the last"},
      {plate(R"([{"rows": [0, 1], "fix": "x"}])", cas), "supports[0]", "'rows' needs 'cols'"},
      {plate(R"([{"node_cols": [0, 1], "fix": "x"}])", cas), "supports[0]", "'node_cols' needs 'node_rows'"},
      {plate(R"([{"rows": [0], "cols": [0, 0], "fix": "x"}])", cas), "supports[0].rows", "two whole numbers"},
      // Supports and loads.
      {plate(R"([{"nodes": [1]}])", cas), "supports[0]", "has no 'fix'"},
      {plate(R"([{"nodes": [1], "fix": "y"}])", cas), "supports[0].fix", "'y' holds nothing known"},
      {plate(R"([{"nodes": [1], "fix": ")" + std::string(500, 'q') + "\"}]", cas), "supports[0].fix",
       std::string(40, 'q') + "..."},
      {plate(sup, "[]"), "load_cases", "no load case"},
      {plate(sup, R"([{"name": "a", "loads": []}])"), "load_cases[0].loads", "no load"},
      {plate(sup, R"([{"name": "a", "weight": 0, "loads": [{"nodes": [20], "force": [0, 1]}]}])"),
       "load_cases[0].weight", "above 0"},
      {plate(sup, R"([{"name": "a", "weight": -1e400, "loads": [{"nodes": [20], "force": [0, 1]}]}])"),
       "", "number overflow"},
      {plate(sup, R"([{"name": "a", "loads": [{"nodes": [20], "force": [0, 1]}]},
                      {"name": "a", "loads": [{"nodes": [20], "force": [0, 1]}]}])"),
       "load_cases[1].name", "a second case named 'a'"},
      {plate(sup, R"([{"name": "a\nb", "loads": [{"nodes": [20], "force": [0, 1]}]}])"), "load_cases[0].name",
       "control characters"},
      {load(R"({"nodes": [20]})"), "load_cases[0].loads[0]", "either 'force'"},
      {load(R"({"nodes": [20], "force": [0, 1], "force_per_node": [0, 1]})"), "load_cases[0].loads[0]",
       "either 'force'"},
      {load(R"({"nodes": [20], "force": [0, 1, 2]})"), "load_cases[0].loads[0].force", "a vector [fx, fz]"},
      {load(R"({"nodes": [20], "force_per_node": [0, "1"]})"), "load_cases[0].loads[0].force_per_node[1]",
       "must be a number"},
      // Regions.
      {plate(sup, R"([{"loads": [{"rows": [2, 2], "cols": [2, 3], "force": [0, 1]}]}])",
             R"(, "regions": [{"role": "void", "shells": [12]}])"),
       "load_cases[0].loads[0]", "shell 12 is void"},
      {plate(sup, R"([{"loads": [{"shells": [2], "force": [0, 1]}]}])", R"(, "regions": [{"mask": "fits.bmp"},
        {"role": "void", "shells": [2]}])"),
       "load_cases[0].loads[0]", "shell 2 is void"},
      {R"({"version": 1, "regions": [{"role": "void", "rows": [79, 79], "cols": [30, 39]}]})", "load_cases",
       "the form's load points apply, but shell 3199 is void"},
      {regions(R"([{"role": "solid", "rows": [0, 1], "cols": [1, 1]}, {"role": "void", "shells": [6]}])"),
       "regions[1]", "shell 6 is void here but solid by regions[0]"},
      {regions(R"([{"role": "solid", "shells": [1]}, {"mask": "fits.bmp"}])"), "regions[1].mask",
       "shell 1 (pixel 0, 2) is void here but solid by regions[0]"},
      {regions(R"([{"role": "hole", "shells": [1]}])"), "regions[0].role", "'hole' is no role"},
      {regions(R"([{"shells": [1]}])"), "regions[0]", "has no 'role'"},
      {regions(R"([{"role": "void", "nodes": [1]}])"), "regions[0].nodes", "unknown key"},
      {regions(R"([{"mask": "fits.bmp", "role": "void"}])"), "regions[0]", "give 'mask' alone"},
      {regions(R"([{"mask": "small.png"}])"), "regions[0].mask", "is 10 x 8 pixels; the mesh is 4 x 3 shells"},
      {regions(R"([{"mask": "small.ppm"}])"), "regions[0].mask", "not a PNG or BMP image"},
      {regions(R"([{"mask": "text.png"}])"), "regions[0].mask", "not a PNG or BMP image"},
      {regions(R"([{"mask": "missing.png"}])"), "regions[0].mask", "cannot read the image \"missing.png\""},
      {regions(R"([{"mask": "."}])"), "regions[0].mask", "not a regular file"},
  };
  for (const Case& c : cases) {
    // One of the texts is 200000 brackets long; the cut keeps a failure report readable.
    SCOPED_TRACE(c.text.substr(0, 300));
    const std::string message = ErrorOf([&] { model::ParseProblem(c.text, "bad.json", ""); });
    // The place must follow the file's name directly and end in a colon, so a right place
    // elsewhere in the message does not pass.
    const std::string head = "The problem file \"bad.json\": " + (c.path.empty() ? "" : c.path + ": ");
    EXPECT_EQ(message.substr(0, head.size()), head) << message;
    EXPECT_NE(message.find(c.words), std::string::npos) << message;
    // A message stays on one line whatever the file contains, even when it quotes a key with a
    // control character. The test ch > 0 leaves out bytes of UTF-8 text, which are negative where
    // char is signed.
    EXPECT_EQ(std::count_if(message.begin(), message.end(), [](char ch) { return ch > 0 && ch < 0x20; }), 0)
        << message;
    // Quoted input has to be shortened: the 500 letters given as a 'fix' would break this limit on
    // their own.
    EXPECT_LT(message.size(), 400u) << message;
  }

  // The file itself: missing, a folder, too large (a sparse file reads nothing).
  fs::create_directory("folder.json");
  WriteFile("large.json", "");
  // One byte above the limit is the smallest size refused. The cast comes before the addition, so
  // the sum is formed in the wide type.
  fs::resize_file("large.json", uintmax_t(model::MaxProblemFileBytes) + 1);
  EXPECT_NE(ErrorOf([] { model::ReadProblemFile("missing.json"); }).find("Cannot open file \"missing.json\""),
            std::string::npos);
  EXPECT_NE(ErrorOf([] { model::ReadProblemFile("folder.json"); }).find("\"folder.json\" is not a regular file"),
            std::string::npos);
  EXPECT_EQ(ErrorOf([] { model::ReadProblemFile("large.json"); }),
            "The problem file \"large.json\" is larger than 16 MB");
}

// Every example reads, passes the problem's checks and is no mechanism:
// one analysis of its full design goes through.
TEST(ProblemFile, TheExamplesReadAndStand) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(ExamplesFolder()))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // A directory is listed in no fixed order; sorting makes the examples run in the same order
  // everywhere.
  std::sort(files.begin(), files.end());
  // Without a least number, an empty folder would let the test pass with nothing checked.
  ASSERT_GE(files.size(), 5u);
  // One analyzer serves all the examples, so it must also cope with a change of problem between
  // two calls.
  analysis::InMemoryAnalyzer analyzer;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const model::Problem p = model::ReadProblemFile(file.string());
    EXPECT_NO_THROW(model::CheckProblem(p));
    model::Grid grid;
    // The grid has to be built from the same problem before the analysis, which takes both along
    // with the design.
    model::BuildGrid(p, grid);
    const analysis::Response& r = analyzer.Analyze(p, model::Design(p), grid);
    ASSERT_EQ(r.Cases.size(), p.Cases.size());
    for (const analysis::CaseResponse& c : r.Cases) {
      // Needed beside the check below, since infinity is also above 0. A plate that can move
      // freely has a singular stiffness and may give such values instead of an error.
      EXPECT_TRUE(std::isfinite(c.Compliance)) << c.Name;
      EXPECT_GT(c.Compliance, 0) << c.Name;
    }
  }
}
