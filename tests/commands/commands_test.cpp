/*
 * Runs the plate commands in scratch folders and checks the scripts, alive counts, launches and
 * error texts that result. The launch hook is usually a recorder that starts no program, so the
 * result files a later step reads stay the ones copied from a fixture. Relative names such as
 * CO.TCL resolve in the scratch folder, so a ScratchFolder must exist before a test writes or
 * copies anything. The later tests follow the results stamp, which ties result files to a hash of
 * the CO.TCL they came from: first how it gates reading, then how a launch or a saved in-memory
 * run leaves it.
 */
#include "commands/commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/in_memory.h"
#include "analysis/results_stamp.h"
#include "base/files.h"
#include "model/convert.h"
#include "run/run_folder.h"
#include "model/grid.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Options that record what the command handed to its hooks.
struct Recorder {
  int launches = 0;
  std::vector<int> counts;
  // Copied inside the launch hook, so a script written only after the launch would show up as a
  // mismatch.
  std::string scriptAtLaunch;
  // Both hooks capture this, so the Recorder must stay alive and in place for as long as the
  // returned options are used.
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

// The space after the label keeps label 1 from matching 10, 11 or 12. A label that is not in the
// script gives an empty string.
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
  // Each edit starts from default Fields. Messages count points from 1, so Supports[3] is reported
  // as support point 4, and the label limit of 3200 is the default plate's shell count.
  const Case cases[] = {
      {[](auto& f) { f.Nx = "x"; }, "Num in X Nx: 'x' is not a valid integer value"},
      {[](auto& f) { f.Ny = "0"; }, "Mesh size Ny = 0 is outside 1 .. 9999"},
      {[](auto& f) { f.Loads[1] = "2"; f.Supports[3] = "1.5"; }, "Support point 4: '1.5' is not a valid integer value"},
      {[](auto& f) { f.Loads[0] = "3201"; }, "Load point 1: shell label 3201 is outside 0 .. 3200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchFolder dir;
    commands::Plate plate = PlateIn(dir.Path());
    // A marker text: if it is still there after the error, the command did not touch the script.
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
  // Seven of the 12 shells fall below the ratio 0.1 (1-4, 6, 7 and 9, the last with 0.089), which
  // leaves 5 alive.
  EXPECT_EQ(commands::Testing(plate, f, rec.Options()), 5);
  EXPECT_EQ(rec.counts, std::vector<int>{5});
  EXPECT_EQ(rec.launches, 1);
  // Ratios from the stored results: shells 1-4, 6, 7 carry nothing, 9 carries 0.089.
  const std::string script = ReadFile("CO.TCL");
  for (int e = 1; e <= 12; ++e) {
    bool soft = e <= 4 || e == 6 || e == 7 || e == 9;
    // The last four characters of an element line are its section, " 702" for soft and " 701" for
    // alive. If the line were missing, substr would throw on the empty string and fail the test.
    EXPECT_EQ(ElementLine(script, e).substr(ElementLine(script, e).size() - 4), soft ? " 702" : " 701") << e;
  }
}

TEST(Testing, WithRRZeroAfterGenModelWritesTheSameScriptAgain) {
  ScratchFolder dir;
  commands::Plate plate = PlateIn(dir.Path());
  dir.CopyFixture("golden/default");
  // With the fixture's script gone, the text compared below can only come from GenModel.
  fs::remove("CO.TCL");
  commands::Fields f;
  f.RR = "0";
  Recorder rec;
  commands::GenModel(plate, f, rec.Options());
  std::string first = ReadFile("CO.TCL");
  // A limit of 0 rejects none of the 3200 shells, so the next script has to equal the first. The
  // second launch counted below is the one Testing makes.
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
  // The error has to come before the count is shown and the script is written, so one unreadable
  // result file leaves the folder and the display as they were.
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
  // Removing the script first makes its absence afterwards proof that nothing was written. Without
  // a stamp the results are still read, even with no CO.TCL beside them.
  fs::remove("CO.TCL");
  commands::Fields f = GoldenFields("partial");
  f.RR = "0.3";
  Recorder rec;
  EXPECT_EQ(commands::ReadStress(plate, f, rec.Options()), 121);
  EXPECT_EQ(rec.counts, std::vector<int>{121});
  EXPECT_FALSE(fs::exists("CO.TCL"));
  EXPECT_EQ(rec.launches, 0);
}

// The stamp says whether the results are those of the folder's CO.TCL:
// Read Stress (and the reading step of Testing) go by it.
TEST(ReadStress, GoesByTheStampOfTheResults) {
  struct Case {
    const char* name;
    std::function<void()> stamp;  // run in the folder holding the sample results
    const char* error;             // empty: read
  } cases[] = {
      {"no stamp", [] {}, ""},
      {"complete", [] { WriteFile(analysis::ResultsStampFileName, analysis::ResultsStampText(analysis::ScriptHashOfFile("CO.TCL"), true)); }, ""},
      {"pending", [] { analysis::MarkResultsPending(fs::current_path().string()); }, "are not those of its CO.TCL: the last analysis did not finish. Run Gen Model again"},
      {"of another script",
       [] { WriteFile(analysis::ResultsStampFileName, analysis::ResultsStampText(analysis::ScriptHash("another"), true)); },
       "are not those of its CO.TCL: CO.TCL was written after them and has not been analysed. Run Gen Model again"},
      {"no script",
       [] {
         // The stamp is completed while the script still exists and only then is the script
         // removed, so the error is about the absent CO.TCL and not about an unfinished analysis.
         analysis::MarkResultsPending(fs::current_path().string());
         analysis::MarkResultsComplete(fs::current_path().string());
         fs::remove("CO.TCL");
       },
       "are not those of its CO.TCL: there is no CO.TCL. Run Gen Model again"},
      {"unreadable", [] { WriteFile(analysis::ResultsStampFileName, "{\"analysis\": 1}"); }, "cannot be read. Run Gen Model again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    commands::Plate plate = PlateIn(dir.Path());
    dir.CopyFixture("golden/partial");
    c.stamp();
    commands::Fields f = GoldenFields("partial");
    f.RR = "0.3";
    Recorder rec;
    const std::string error = ErrorOf([&] { commands::ReadStress(plate, f, rec.Options()); });
    if (std::string(c.error).empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(rec.counts, std::vector<int>{121});
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_TRUE(rec.counts.empty());
      // Testing reads the same way and writes no next script.
      const std::string script = fs::exists("CO.TCL") ? ReadFile("CO.TCL") : "";
      EXPECT_NE(ErrorOf([&] { commands::Testing(plate, f, rec.Options()); }).find(c.error), std::string::npos);
      EXPECT_EQ(fs::exists("CO.TCL") ? ReadFile("CO.TCL") : "", script);
      EXPECT_EQ(rec.launches, 0);
    }
  }
}

// A launcher that runs the program marks the results pending, then complete
// only when it exits 0; a script written without one makes a stamped
// folder's results pending and leaves an unstamped folder unstamped.
TEST(RunAnalysisAndWait, MarksTheResultsCompleteOnlyWhenTheProgramExitsZero) {
  struct Case {
    const char* program;  // body of the fake program; empty: no analysis
    bool stampedBefore;
    const char* stampAfter;  // "": none
  } cases[] = {
      {"exit 0", false, "complete"},
      {"exit 1", true, "pending"},
      {"kill -KILL $$", true, "pending"},
      {"", true, "pending"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.stampedBefore ? ", stamped" : ""));
    ScratchFolder dir;
    commands::Plate plate = PlateIn(dir.Path());
    WriteFile("program", std::string("#!/bin/sh\n") + c.program + "\n");
    fs::permissions("program", fs::perms::owner_all);
    plate.Program = (dir.Path() / "program").string();
    if (c.stampedBefore) {
      // Starts from a complete stamp for different script text, so a pending stamp at the end
      // shows that the new script replaced the old state.
      WriteFile("CO.TCL", "an earlier script");
      analysis::MarkResultsPending(dir.Path().string());
      ASSERT_TRUE(analysis::MarkResultsComplete(dir.Path().string()));
    }
    commands::Options options;
    // With an empty program the hook stays unset, and GenModel writes the script without launching
    // anything.
    if (*c.program) options.RunAnalysis = [&plate] { commands::RunAnalysisAndWait(plate); };
    const std::string error = ErrorOf([&] { commands::GenModel(plate, GoldenFields("small"), options); });
    EXPECT_EQ(error.empty(), std::string(c.program) != "exit 1" && std::string(c.program) != "kill -KILL $$") << error;
    // Hashed after GenModel, so the expected stamp must name the new script even when it is
    // pending.
    const std::string hash = analysis::ScriptHashOfFile("CO.TCL");
    if (std::string(c.stampAfter).empty())
      EXPECT_FALSE(fs::exists(analysis::ResultsStampFileName));
    else
      EXPECT_EQ(ReadFile(analysis::ResultsStampFileName),
                analysis::ResultsStampText(hash, std::string(c.stampAfter) == "complete"));
  }
}

// A run's files go into the folder as one set with the stamp: result files
// of an earlier, larger plate go with it, and a file in the way leaves the
// earlier set and its stamp as they were.
TEST(SaveFiles, ReplaceTheEarlierSetWholeWithItsStamp) {
  ScratchFolder dir;
  const std::string folder = dir.Path().string();
  // An earlier, larger plate's set: ele0 .. ele12, complete.
  dir.CopyFixture("golden/partial");
  analysis::MarkResultsPending(folder);
  ASSERT_TRUE(analysis::MarkResultsComplete(folder));
  const std::string earlierStamp = ReadFile(analysis::ResultsStampFileName);

  analysis::InMemoryAnalyzer analyzer;
  model::Grid g = GridOf(GoldenFields("mixed"));  // 12 shells: ele0.out alone
  analyzer.Analyze(g, GoldenFields("mixed").Direction);

  struct Case {
    const char* name;
    bool folderInTheWay;
  } cases[] = {{"disp.out is a folder", true}, {"in place", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folderInTheWay) fs::create_directory("disp.out");
    else fs::remove("disp.out");
    const std::string error = ErrorOf([&] { analyzer.SaveFiles(folder); });
    if (c.folderInTheWay) {
      EXPECT_NE(error.find("is a folder, not a file"), std::string::npos) << error;
      EXPECT_EQ(ReadFile("CO.TCL"), ReadFile(Fixtures() / "golden/partial/CO.TCL"));
      EXPECT_EQ(ReadFile("ele0.out"), ReadFile(Fixtures() / "golden/partial/ele0.out"));
      EXPECT_TRUE(fs::exists("ele12.out"));
      EXPECT_EQ(ReadFile(analysis::ResultsStampFileName), earlierStamp);
    } else {
      EXPECT_EQ(error, "");
      // The 12-shell plate fills ele0.out alone, so ele1.out to ele12.out could only be leftovers
      // of the larger plate, which a later read might mix with the new results.
      for (int k = 1; k <= 12; ++k) EXPECT_FALSE(fs::exists("ele" + std::to_string(k) + ".out")) << k;
      EXPECT_NE(ReadFile("ele0.out"), ReadFile(Fixtures() / "golden/partial/ele0.out"));
      EXPECT_NO_THROW(analysis::CheckResultsOfScript(folder));
      EXPECT_EQ(ReadFile(analysis::ResultsStampFileName),
                analysis::ResultsStampText(analysis::ScriptHashOfFile("CO.TCL"), true));
    }
    // Checked after the failed save too: a name that changes when the temporary suffix is stripped
    // belongs to a file that was never moved into place or cleaned up.
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_EQ(run::WithoutTemporarySuffix(e.path().filename().string()), e.path().filename().string())
          << e.path() << ": a temporary left";
  }
}
