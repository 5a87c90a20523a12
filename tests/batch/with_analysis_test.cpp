// The commands and the optimization with our own analysis program (built beside the tests).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "analysis/launch.h"
#include "analysis/result_reader.h"
#include "analysis/script_writer.h"
#include "batch/batch.h"
#include "run/optimize.h"
#include "commands/commands.h"
#include "model/grid.h"
#include "optimization/compliance.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

// Gen Model then one Testing cycle on the default plate, with our analysis
// program: the cycle keeps the shells that the reference results keep.
TEST(BatchWithAnalysis, GenModelThenTestingOnTheDefaultPlate) {
  ScratchFolder dir;
  std::ostringstream out, err;
  ASSERT_EQ(batch::Main({"gen-model"}, out, err), 0) << err.str();
  EXPECT_EQ(ReadFile("CO.TCL"), ReadFile(Fixtures() / "golden/default/CO.TCL"));
  ASSERT_TRUE(fs::exists("ele31.out"));
  ASSERT_EQ(batch::Main({"testing", "--rr", "0.1"}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "Num of Shells: 2073\n");
  std::string script = ReadFile("CO.TCL");
  size_t soft = 0;
  for (size_t pos = 0; (pos = script.find(" 702\r\n", pos)) != std::string::npos; ++pos) ++soft;
  EXPECT_EQ(soft, 3200u - 2073u);
}

// Twice the strain energy from the shells' stress resultants must equal the
// work of the loads on the displacements the analysis program reports. The
// resultants miss the drilling-penalty energy, about 1 % on this mesh (3 %
// on a 6 x 4 plate, less on finer ones).
TEST(Compliance, AgreesWithTheWorkOfTheLoads) {
  ScratchFolder dir;
  model::Grid g = SmallSoftenedPlate();  // soft shells count too
  analysis::LineList lines;
  for (int direction : {analysis::UZ, analysis::UXUZ}) {
    SCOPED_TRACE(direction);
    analysis::WriteModelScript(g, direction, lines, dir.Path().string());
    std::string nodes;
    std::vector<int> loaded;
    for (int k = 1; k <= g.NodeCount; ++k)
      if (g.Nodes[k].Loaded) {
        loaded.push_back(k);
        nodes += " " + std::to_string(k);
      }
    std::string script = ReadFile("CO.TCL");
    script.insert(script.find("  pattern Plain"), "recorder Node -file d.out -time -node" + nodes +
                                                      " -dof 1 3 disp\r\n");
    WriteFile("CO.TCL", script);
    analysis::WaitForAnalysis(analysis::RunAnalysis("", dir.Path().string()));

    analysis::ReadStresses(g, dir.Path().string());
    const double compliance = optimization::Compliance(g);
    std::istringstream d(ReadFile("d.out"));
    double time = 0, ux = 0, uz = 0, work = 0;
    d >> time;
    for (size_t i = 0; i < loaded.size(); ++i) {
      ASSERT_TRUE(d >> ux >> uz);
      work += (direction == analysis::UXUZ ? 1e5 * ux : 0) - 1e5 * uz;
    }
    ASSERT_GT(work, 0);
    EXPECT_NEAR(compliance / work, 1.0, 0.02) << compliance << " vs " << work;
  }
}

// A plate symmetric about its vertical centre line, supported at the two
// bottom corners and loaded down at the middle of its top edge. The
// bi-directional method keeps mirror pairs together exactly; the classic
// rule may split a pair whose ratios differ in the last printed digit.
TEST(Optimize, ASymmetricProblemGivesASymmetricLayout) {
  EnsureGuiApplication();
  struct Case {
    const char* method;
    const char* closing;
    int asymmetricPairs;
    bool clean;  // no corner-only contacts, no islands
  };
  for (const Case& c : {Case{"eso", "reached the target of 50 % alive", 2, false},
                        Case{"beso", "converged at the target", 0, true}}) {
    SCOPED_TRACE(c.method);
    ScratchFolder dir;
    run::OptimizeSettings s;
    s.Method = c.method;
    s.Fields.Nx = "60";
    s.Fields.Ny = "30";
    s.Fields.Supports = {"1", "60", "0", "0"};
    s.Fields.Loads = {"1770", "1771", "0", "0"};  // top row 29: columns 29 and 30 of 0 .. 59
    s.Fields.Direction = analysis::UZ;
    s.TargetFraction = 0.5;
    s.Out = "out";
    std::ostringstream out, progress;
    run::Optimize(s, out, progress);
    EXPECT_NE(out.str().find(c.closing), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(" 900 of 1800 shells alive"), std::string::npos) << out.str();

    std::istringstream csv(ReadFile("out/shells.csv"));
    std::string line;
    std::getline(csv, line);
    std::vector<int> alive(1801);
    std::vector<double> ratio(1801);
    while (std::getline(csv, line)) {
      int label = 0, a = 0;
      double mises = 0, r = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%lf,%lf", &label, &a, &mises, &r), 4) << line;
      alive[label] = a;
      ratio[label] = r;
    }
    int asymmetric = 0;
    for (int i = 0; i < 30; ++i)
      for (int j = 0; j < 30; ++j) {
        int e = i * 60 + j + 1, m = i * 60 + (59 - j) + 1;
        if (alive[e] != alive[m]) {
          ++asymmetric;
          EXPECT_NEAR(ratio[e], ratio[m], 1e-6) << "shells " << e << " and " << m;
        }
      }
    EXPECT_LE(asymmetric, c.asymmetricPairs);
    // Nothing loose and no hinges, by the history's last row.
    std::istringstream history(ReadFile("out/history.csv"));
    std::string last;
    while (std::getline(history, line)) last = line;
    if (c.clean) {
      EXPECT_EQ(last.substr(last.size() - 6), ",0,0,0") << last;
    }
  }
}
