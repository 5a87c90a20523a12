#include "commands/commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/convert.h"
#include "model/grid.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Options that record what the command handed to its hooks.
struct Recorder {
  int launches = 0;
  std::vector<int> counts;
  std::string scriptAtLaunch;
  commands::Options Options() {
    commands::Options o;
    o.RunAnalysis = [this] {
      ++launches;
      scriptAtLaunch = ReadFile("CO.TCL");
    };
    o.ShowAliveCount = [this](int n) { counts.push_back(n); };
    return o;
  }
};

std::string ElementLine(const std::string& script, int label) {
  std::string key = "element ShellMITC4 " + std::to_string(label) + " ";
  size_t pos = script.find(key);
  return pos == std::string::npos ? "" : script.substr(pos, script.find("\r\n", pos) - pos);
}

}  // namespace

TEST(GenModel, WritesTheScriptThenStartsTheAnalysis) {
  ScratchFolder dir;
  commands::Plate plate = PlateIn(dir.Path());
  Recorder rec;
  commands::GenModel(plate, GoldenFields("small"), rec.Options());
  EXPECT_EQ(rec.launches, 1);
  EXPECT_EQ(rec.scriptAtLaunch, ReadFile(Fixtures() / "golden/small/CO.TCL"));
}

TEST(GenModel, BadInputStopsBeforeTheScriptIsWritten) {
  struct Case { std::function<void(commands::Fields&)> edit; const char* message; };
  const Case cases[] = {
      {[](auto& f) { f.Nx = "x"; }, "'x' is not a valid integer value"},
      {[](auto& f) { f.Ny = "0"; }, "Mesh size Ny = 0 is outside 1 .. 9999"},
      {[](auto& f) { f.Loads[1] = "2"; f.Supports[3] = "1.5"; }, "'1.5' is not a valid integer value"},
      {[](auto& f) { f.Loads[0] = "3201"; }, "Load point 1: shell label 3201 is outside 0 .. 3200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchFolder dir;
    commands::Plate plate = PlateIn(dir.Path());
    WriteFile("CO.TCL", "previous");
    commands::Fields f;
    c.edit(f);
    Recorder rec;
    EXPECT_EQ(ErrorOf([&] { commands::GenModel(plate, f, rec.Options()); }), c.message);
    EXPECT_EQ(ReadFile("CO.TCL"), "previous");
    EXPECT_EQ(rec.launches, 0);
  }
}

TEST(Testing, RejectsLowStressShellsIntoTheSoftSectionOfTheNextScript) {
  ScratchFolder dir;
  commands::Plate plate = PlateIn(dir.Path());
  dir.CopyFixture("golden/mixed");
  commands::Fields f = GoldenFields("mixed");
  f.RR = "0.1";
  Recorder rec;
  EXPECT_EQ(commands::Testing(plate, f, rec.Options()), 5);
  EXPECT_EQ(rec.counts, std::vector<int>{5});
  EXPECT_EQ(rec.launches, 1);
  // Ratios from the stored results: shells 1-4, 6, 7 carry nothing, 9 carries 0.089.
  const std::string script = ReadFile("CO.TCL");
  for (int e = 1; e <= 12; ++e) {
    bool soft = e <= 4 || e == 6 || e == 7 || e == 9;
    EXPECT_EQ(ElementLine(script, e).substr(ElementLine(script, e).size() - 4), soft ? " 702" : " 701") << e;
  }
}

TEST(Testing, WithRRZeroAfterGenModelWritesTheSameScriptAgain) {
  ScratchFolder dir;
  commands::Plate plate = PlateIn(dir.Path());
  dir.CopyFixture("golden/default");
  fs::remove("CO.TCL");
  commands::Fields f;
  f.RR = "0";
  Recorder rec;
  commands::GenModel(plate, f, rec.Options());
  std::string first = ReadFile("CO.TCL");
  EXPECT_EQ(commands::Testing(plate, f, rec.Options()), 3200);
  EXPECT_EQ(ReadFile("CO.TCL"), first);
  EXPECT_EQ(rec.launches, 2);
}

TEST(Testing, AMissingResultFileWritesNothingAndStartsNothing) {
  ScratchFolder dir;
  commands::Plate plate = PlateIn(dir.Path());
  dir.CopyFixture("golden/default");
  fs::remove("ele17.out");
  WriteFile("CO.TCL", "previous");
  Recorder rec;
  EXPECT_NE(ErrorOf([&] { commands::Testing(plate, commands::Fields{}, rec.Options()); })
                .find("ele17.out\". No such file or directory"),
            std::string::npos);
  EXPECT_EQ(ReadFile("CO.TCL"), "previous");
  EXPECT_EQ(rec.launches, 0);
  EXPECT_TRUE(rec.counts.empty());
}

TEST(ReadStress, ShowsTheCountAndWritesNothing) {
  ScratchFolder dir;
  commands::Plate plate = PlateIn(dir.Path());
  dir.CopyFixture("golden/partial");
  fs::remove("CO.TCL");
  commands::Fields f = GoldenFields("partial");
  f.RR = "0.3";
  Recorder rec;
  EXPECT_EQ(commands::ReadStress(plate, f, rec.Options()), 121);
  EXPECT_EQ(rec.counts, std::vector<int>{121});
  EXPECT_FALSE(fs::exists("CO.TCL"));
  EXPECT_EQ(rec.launches, 0);
}
