// The external analysis route hands back what the methods need: the
// displacements the program recorded, the work of the loads on them and
// every shell's strain energy from the library's element code.
#include "analysis/analyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <sstream>

#include "analysis/plate_problem.h"
#include "analysis/result_reader.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

// The compliance is the work of the loads the script applies on the
// displacements the program wrote: worked out here from the two files alone.
TEST(ExternalAnalyzer, ComplianceIsTheWorkOfTheScriptsLoads) {
  ScratchFolder dir;
  model::Grid g = SmallSoftenedPlate();
  analysis::ExternalAnalyzer analyzer("", dir.Path().string());
  for (int direction : {analysis::UX, analysis::UZ, analysis::UXUZ}) {
    SCOPED_TRACE(direction);
    const analysis::Response& r = analyzer.Analyze(g, direction);

    std::map<int, std::array<double, 6>> loads;
    std::istringstream script(ReadFile("good/CO.TCL"));  // the last good analysis's
    std::string word;
    while (script >> word)
      if (word == "load") {
        int node = 0;
        script >> node;
        for (double& v : loads[node]) script >> v;
      }
    std::istringstream disp(ReadFile("good/disp.out"));
    std::vector<double> u;
    for (double v; disp >> v;) u.push_back(v);
    ASSERT_EQ(u.size(), 1 + 6 * size_t(g.NodeCount));
    double work = 0;
    for (const auto& [node, force] : loads)
      for (int d = 0; d < 6; ++d) work += force[size_t(d)] * u[1 + 6 * size_t(node - 1) + size_t(d)];
    ASSERT_EQ(loads.size(), 6u);
    ASSERT_GT(work, 0);
    EXPECT_NEAR(r.Compliance / work, 1.0, 1e-9);
    EXPECT_EQ(r.Displacements.size(), 6 * size_t(g.NodeCount + 1));
    EXPECT_EQ(r.Displacements[6 * 7 + 2], u[1 + 6 * 6 + 2]);  // node 7, uz
  }
}

// Energies from the recorded displacements against the in-memory analysis
// of the same plate: the recorder's six digits are all they lose. Twice
// their sum is the compliance, drilling and bending energy included.
TEST(ExternalAnalyzer, ShellEnergiesAreTheElementsOwn) {
  ScratchFolder dir;
  model::Grid g = SmallSoftenedPlate();
  analysis::ExternalAnalyzer analyzer("", dir.Path().string());
  const analysis::Response& r = analyzer.Analyze(g, analysis::UXUZ);
  ASSERT_EQ(r.Energies.size(), size_t(g.ShellCount) + 1);
  EXPECT_EQ(r.Energies[0], 0);

  solver::PlateAnalysis exact(analysis::PlateProblemOf(g, analysis::UXUZ));
  std::vector<int> sections;
  analysis::SectionsOf(g, sections);
  exact.setSections(sections);
  exact.analyze();
  const auto want = exact.strainEnergies();
  const double total = std::accumulate(want.begin(), want.end(), 0.0);
  EXPECT_NEAR(2 * total / exact.compliance(), 1.0, 1e-9);
  for (int e = 1; e <= g.ShellCount; ++e)
    EXPECT_NEAR(r.Energies[size_t(e)], want[size_t(e - 1)], 1e-4 * want[size_t(e - 1)] + 1e-7 * total) << e;
  EXPECT_NEAR(r.Compliance / exact.compliance(), 1.0, 1e-5);
  const double sum = std::accumulate(r.Energies.begin(), r.Energies.end(), 0.0);
  EXPECT_NEAR(2 * sum / r.Compliance, 1.0, 1e-4);
  // The soft shells hold the energy of their (soft) section.
  EXPECT_LT(r.Energies[45], 1e-3 * r.Energies[25]);
}

// The optimization runs record every node; the window's script stays as it was.
TEST(ExternalAnalyzer, PublishesTheDisplacementsWithTheScript) {
  ScratchFolder dir;
  fs::create_directory("work");
  fs::create_directory("out");
  model::Grid g = SmallSoftenedPlate();
  analysis::ExternalAnalyzer analyzer("", (dir.Path() / "work").string());
  analyzer.Analyze(g, analysis::UZ);
  analyzer.SaveFiles((dir.Path() / "out").string());
  EXPECT_EQ(ReadFile("out/disp.out"), ReadFile("work/good/disp.out"));
  const std::string script = ReadFile("out/CO.TCL");
  EXPECT_NE(script.find("\r\n recorder Node -file disp.out -time -precision 17 -nodeRange 1 231 -dof 1 2 3 4 5 6 disp\r\n"
                        "  pattern Plain 1 Linear { \r\n"),
            std::string::npos);
  analysis::LineList window;
  analysis::BuildModelScript(g, analysis::UZ, window);
  EXPECT_EQ(window.Text().find("recorder Node"), std::string::npos);
}
