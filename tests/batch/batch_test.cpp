/*
 * Checks the batch program at two levels. batch::Parse turns an argument list into an Invocation
 * or throws esoplate::Error, and RunBatch runs a whole command and hands back exit code, stdout
 * and stderr. Field values such as --nx stay text through Parse and are judged when the command
 * runs, while optimize's own numbers are converted in Parse, so similar mistakes surface at
 * different levels. Tests that touch files create a ScratchFolder first: it becomes the working
 * folder, so relative names like "CO.TCL" resolve inside it, and golden fixtures copied there
 * stand in for earlier results.
 */
#include "batch/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "analysis/launch.h"
#include "display/palette.h"
#include "display/view.h"
#include "model/convert.h"
#include "optimization/beso.h"
#include "optimization/registry.h"
#include "run/study.h"
#include "batch_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace batch_support;

TEST(BatchParse, OptionsCarryTheWindowsFieldsWithItsDefaults) {
  batch::Invocation d = batch::Parse({"gen-model"});
  EXPECT_EQ(d.Fields.Nx, "40");
  EXPECT_EQ(d.Fields.Ny, "80");
  EXPECT_EQ(d.Fields.Supports, (std::array<std::string, 4>{"1", "2", "40", "39"}));
  // The default plate has 40 x 80 = 3200 shells, so the two loads sit on its highest labels; "0"
  // fills the places that name no shell.
  EXPECT_EQ(d.Fields.Loads, (std::array<std::string, 4>{"3200", "3199", "0", "0"}));
  EXPECT_EQ(d.Fields.Direction, 0);
  EXPECT_EQ(d.Fields.RR, "0.1");
  EXPECT_TRUE(d.RunAnalysis);

  // A short list is padded: "1,4" becomes 1, 4, 0, 0. An entry that is present but empty stays
  // empty, and "x" is kept as typed, because Parse does not check that field texts are numbers.
  batch::Invocation inv = batch::Parse({"testing", "--nx", "4", "--ny", "3", "--supports", "1,4",
                                        "--loads", "12,,0,x", "--direction", "UX+UZ", "--rr", "0.25",
                                        "--no-analysis", "--png", "a.png"});
  EXPECT_EQ(inv.Command, "testing");
  EXPECT_EQ(inv.Fields.Nx, "4");
  EXPECT_EQ(inv.Fields.Supports, (std::array<std::string, 4>{"1", "4", "0", "0"}));
  EXPECT_EQ(inv.Fields.Loads, (std::array<std::string, 4>{"12", "", "0", "x"}));
  // The direction is stored as an index: UZ is 1 and UX+UZ is 2, with 0 as the default.
  EXPECT_EQ(inv.Fields.Direction, 2);
  EXPECT_EQ(inv.Fields.RR, "0.25");
  EXPECT_FALSE(inv.RunAnalysis);
  EXPECT_EQ(inv.Png, "a.png");
}

TEST(BatchParse, OptimizeTakesItsOwnOptionsAndTheFields) {
  batch::Invocation d = batch::Parse({"optimize"});
  EXPECT_TRUE(d.Optimize.Options.empty());  // each the method's own
  // Parse records just the options that were given; WithMethodDefaults fills the gaps afterwards,
  // which is where eso's 0.01 comes from.
  EXPECT_EQ(run::WithMethodDefaults(batch::Parse({"optimize", "--method", "eso"}).Optimize).Options.at("rr"), 0.01);
  EXPECT_EQ(d.Optimize.TargetFraction, 0.5);
  // 0 means no target by count, so by default the fraction of 0.5 is the target.
  EXPECT_EQ(d.Optimize.TargetShells, 0);
  EXPECT_EQ(d.Optimize.MaxCycles, 600);
  EXPECT_EQ(d.Optimize.Out, "run");
  EXPECT_TRUE(d.Optimize.Keep);
  EXPECT_EQ(d.Optimize.Program, "");

  // Both kinds of target are given here on purpose: Parse keeps the two values side by side and
  // does not refuse the combination.
  batch::Invocation inv = batch::Parse({"optimize", "--nx", "60", "--ny", "30", "--direction", "UZ", "--rr", "0.02",
                                        "--er", "0.03", "--target-fraction", "0.4", "--target-shells", "100",
                                        "--max-cycles", "7", "--out", "x y", "--no-keep", "--analysis-program",
                                        "/opt/OpenSees"});
  const run::OptimizeSettings& s = inv.Optimize;
  EXPECT_EQ(s.Fields.Nx, "60");
  EXPECT_EQ(s.Fields.Ny, "30");
  EXPECT_EQ(s.Fields.Direction, 1);
  EXPECT_EQ(s.Options.at("rr"), 0.02);
  EXPECT_EQ(s.Options.at("er"), 0.03);
  EXPECT_EQ(s.TargetFraction, 0.4);
  EXPECT_EQ(s.TargetShells, 100);
  EXPECT_EQ(s.MaxCycles, 7);
  EXPECT_EQ(s.Out, "x y");
  EXPECT_FALSE(s.Keep);
  EXPECT_EQ(s.Program, "/opt/OpenSees");

  // Unlike the fields, these values become numbers inside Parse, so Parse itself throws. "1e3"
  // would do as a floating point value but not as a whole number.
  EXPECT_EQ(ErrorOf([] { batch::Parse({"optimize", "--er", "fast"}); }), "'fast' is not a valid floating point value");
  EXPECT_EQ(ErrorOf([] { batch::Parse({"optimize", "--max-cycles", "1e3"}); }), "'1e3' is not a valid integer value");
}

TEST(BatchParse, OptimizeTakesTheMethodAndItsSettings) {
  const batch::Invocation d = batch::Parse({"optimize"});
  EXPECT_EQ(d.Optimize.Method, "stiffest");
  // An option that was not given is missing from the map rather than present with a default, so
  // code reading Options straight after Parse cannot count on at() finding it.
  EXPECT_EQ(d.Optimize.Options.count("er"), 0u);
  EXPECT_EQ(d.Optimize.Options.count("filter-radius"), 0u);
  const batch::Invocation inv = batch::Parse({"optimize", "--method", "eso", "--er", "0.03", "--filter-radius", "2.5",
                                              "--max-add", "0.05", "--tolerance", "0.002"});
  EXPECT_EQ(inv.Optimize.Method, "eso");
  EXPECT_EQ(inv.Optimize.Options.at("er"), 0.03);
  EXPECT_EQ(inv.Optimize.Options.at("filter-radius"), 2.5);
  EXPECT_EQ(inv.Optimize.Options.at("max-add"), 0.05);
  EXPECT_EQ(inv.Optimize.Options.at("tolerance"), 0.002);
  EXPECT_EQ(testing_support::ErrorOf([] { batch::Parse({"optimize", "--filter-radius", "wide"}); }),
            "'wide' is not a valid floating point value");
}

TEST(BatchParse, BadCommandLinesSayWhatIsWrong) {
  // Arguments paired with the complete message expected. The values holding a NUL are built with
  // an explicit length, since a std::string made from a plain literal would end at the NUL:
  // "gen\0model" has 9 characters, of which 3 would be left.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "No command given; see --help"},
      {{"optimise"}, "Unknown command 'optimise'; see --help"},
      {{"gen-model", "--nx"}, "Option --nx needs a value"},
      {{"gen-model", "--colour", "red"}, "Unknown option --colour; see --help"},
      {{"gen-model", "--direction", "UY"}, "Unknown load direction 'UY'; use UX, UZ or UX+UZ"},
      {{"gen-model", "--supports", "1,2,3,4,5"}, "--supports takes at most four shell labels, not '1,2,3,4,5'"},
      {{"gen-model", "testing"}, "Unexpected argument 'testing'; see --help"},
      // Each command takes its own options, after its name.
      {{"gen-model", "--out", "x"}, "Unknown option --out; see --help"},
      {{"optimize", "--png", "a.png"}, "Unknown option --png; see --help"},
      {{"--nx", "4", "gen-model"}, "Option --nx goes after the command; see --help"},
      {{"--colour", "gen-model"}, "Unknown option --colour; see --help"},
      {{"optimize", "--paraview", "some"}, "--paraview takes every, last or none, not 'some'"},
      {{"optimize", "--max-cycles", "2.5"}, "'2.5' is not a valid integer value"},
      {{"optimize", "--out", ""}, "Option --out needs a name, not an empty text"},
      {{"gen-model", "--png", ""}, "Option --png needs a name, not an empty text"},
      {{"optimize", "--study", ""}, "Option --study needs a name, not an empty text"},
      {{"optimize", "--study", "a.json", "--study", "b.json"}, "Option --study may be given once"},
      {{"optimize", "--study"}, "Option --study needs a value"},
      // A NUL or a line end inside a value is written out, not cut.
      {{std::string("gen\0model", 9)}, "Unknown command 'gen\\x00model'; see --help"},
      {{"gen-model", "--direction", std::string("U\0X", 3)}, "Unknown load direction 'U\\x00X'; use UX, UZ or UX+UZ"},
      {{std::string("--n\nx", 5)}, "Unknown option --n\\x0Ax; see --help"},
  };
  for (const auto& [args, message] : cases) {
    try {
      batch::Parse(args);
      // Reached only when Parse accepts the bad line; the message then tells which case it was.
      ADD_FAILURE() << message;
    } catch (const esoplate::Error& e) {
      // Both sides are C strings, so EXPECT_STREQ is needed to compare the text; EXPECT_EQ would
      // compare the pointers.
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(BatchMain, GenModelWithoutAnalysisWritesTheDefaultScript) {
  ScratchFolder dir;
  Result r = RunBatch({"gen-model", "--no-analysis", "--png", "plate.png"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile("CO.TCL"), ReadFile(Fixtures() / "golden/default/CO.TCL"));
  EXPECT_TRUE(fs::file_size("plate.png") > 0);
}

TEST(BatchMain, ReadStressPrintsTheCount) {
  ScratchFolder dir;
  // read-stress starts no analysis, so the results it reads have to be in the folder beforehand.
  dir.CopyFixture("golden/default");
  Result r = RunBatch({"read-stress", "--rr", "0.3"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Num of Shells: 231\n");
}

// RR outside 0 .. 1 keeps all or nothing: refused, named, before a script is written.
TEST(BatchMain, ARatioOutsideZeroToOneIsRefusedByName) {
  // The upper end is refused too, although eso's own first reject ratio may be 1. "nan" needs its
  // own case because every ordered comparison with NaN is false, so a check written as "below 0 or
  // at least 1" would let it pass.
  const char* const ratios[] = {"1", "2", "-0.1", "nan"};
  for (const char* command : {"read-stress", "testing"})
    for (const char* rr : ratios) {
      SCOPED_TRACE(std::string(command) + " --rr " + rr);
      ScratchFolder dir;
      dir.CopyFixture("golden/default");
      Result r = RunBatch({command, "--rr", rr, "--no-analysis"});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, "");
      // rfind with start position 0 can match at index 0 only, which makes this a "starts with"
      // test; the rest of the message is left open.
      EXPECT_EQ(r.err.rfind("esoplate-batch: Reject Ratio RR: '" + std::string(rr) + "'", 0), 0u) << r.err;
      EXPECT_EQ(ReadFile("CO.TCL"), ReadFile(Fixtures() / "golden/default/CO.TCL"));
    }
  // A new folder without the fixture: there is no plate to read results for, so the message sends
  // the user to the step that makes one.
  ScratchFolder dir;
  Result r = RunBatch({"read-stress"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("press Gen Model first"), std::string::npos) << r.err;
}

// An option of another method: out of its range refused, else said to be unused.
TEST(BatchParse, AnOptionOfAnotherMethodIsCheckedAndSaidToBeUnused) {
  // --rr belongs to eso, yet its range is enforced under beso as well: 2 is refused, while 0.02
  // below passes and leaves just a notice.
  EXPECT_EQ(ErrorOf([] { batch::Parse({"optimize", "--method", "beso", "--rr", "2"}); }),
            "The first reject ratio --rr must be between 0 and 1");
  const batch::Invocation inv = batch::Parse({"optimize", "--method", "beso", "--rr", "0.02"});
  EXPECT_EQ(inv.Notices, std::vector<std::string>{"--rr is not an option of beso, the method of this run, which "
                                                  "does not use it; --method names the method"});
  EXPECT_TRUE(batch::Parse({"optimize", "--method", "eso", "--rr", "0.02"}).Notices.empty());
}

TEST(BatchMain, FailuresGoToStderrWithANonZeroExit) {
  ScratchFolder dir;
  // Parse lets "4.5" through as text. The command then converts it before writing, so the error
  // carries the field's label and no script appears.
  Result r = RunBatch({"gen-model", "--nx", "4.5", "--no-analysis"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "esoplate-batch: Num in X Nx: '4.5' is not a valid integer value\n");
  EXPECT_FALSE(fs::exists("CO.TCL"));

  r = RunBatch({"gen-model", "--analysis-program", (dir.Path() / "nowhere/opensees").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Cannot start the analysis program"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists("CO.TCL"));  // checked before anything is written
}

TEST(BatchMain, TestingWaitsForTheAnalysisAndReportsItsFailure) {
  ScratchFolder dir;
  dir.CopyFixture("golden/small");
  fs::path fake = dir.Path() / "fake-opensees";
  WriteFile(fake, "#!/bin/sh\necho ran > ran.txt\nexit 2\n");
  fs::permissions(fake, fs::perms::owner_all);
  Result r = RunBatch({"testing", "--nx", "2", "--ny", "1", "--supports", "1", "--loads", "2",
                       "--direction", "UZ", "--analysis-program", fake.string()});
  // The analysis program's exit code 2 appears in the message; the batch program's own exit code
  // is still 1.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Num of Shells: 1\n");
  EXPECT_EQ(r.err, "esoplate-batch: Analysis failed (exit code 2)\n");
  EXPECT_TRUE(fs::exists("ran.txt"));  // waited for it
}

TEST(BatchMain, HelpDescribesTheCommands) {
  Result r = RunBatch({"--help"});
  EXPECT_EQ(r.code, 0);
  // The whole story, optimize's options too.
  for (const char* word : {"gen-model", "read-stress", "testing", "--no-analysis", "--rr", "--paraview", "--study",
                           "--version"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(BatchMain, EachCommandDescribesItsOwnOptions) {
  // Words the help text must contain, and options of other commands that it must not mention.
  struct Case {
    std::vector<std::string> args;
    std::vector<const char*> has, hasNot;
  };
  const Case cases[] = {
      {{"optimize", "--help"}, {"Usage: esoplate-batch optimize", "--study", "--paraview", "--nx"}, {"--png"}},
      {{"gen-model", "-h"}, {"Usage: esoplate-batch gen-model", "--png", "--no-analysis", "--nx"},
       {"--paraview", "--study"}},
      // Help wins over anything else on the line, even a wrong option.
      {{"testing", "--colour", "--help"}, {"Usage: esoplate-batch testing"}, {}},
  };
  for (const Case& c : cases) {
    Result r = RunBatch(c.args);
    EXPECT_EQ(r.code, 0) << c.args[0] << r.err;
    for (const char* word : c.has) EXPECT_NE(r.out.find(word), std::string::npos) << c.args[0] << ": " << word;
    for (const char* word : c.hasNot) EXPECT_EQ(r.out.find(word), std::string::npos) << c.args[0] << ": " << word;
  }
  Result r = RunBatch({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "esoplate-batch " + run::ProgramVersion() + "\n");
  // The comparison above would hold even for an empty version, as both sides use the same
  // function; the dot demands a real one.
  EXPECT_NE(run::ProgramVersion().find('.'), std::string::npos);
}

TEST(BatchParse, TheLastOfARepeatedOptionCounts) {
  // --nx ends as 5, and the option between the two is unaffected. --study is the exception: a
  // second one is refused, as BadCommandLinesSayWhatIsWrong shows.
  batch::Invocation inv = batch::Parse({"optimize", "--nx", "4", "--max-cycles", "3", "--nx", "5"});
  EXPECT_EQ(inv.Optimize.Fields.Nx, "5");
  EXPECT_EQ(inv.Optimize.MaxCycles, 3);
}

TEST(BatchMain, UnclearCasesSayWhatAndWhy) {
  ScratchFolder dir;
  // The inner folder makes CO.TCL a folder with content, so its survival can be checked after the
  // failed commands.
  fs::create_directories("CO.TCL/inside");
  const std::string here = dir.Path().string();
  // The err texts leave out the program's prefix and line end, which the loop adds. In the --nx
  // case the literal is split after \0 because "\00" would be read as a single octal escape; the
  // value is the three characters 4, NUL, 0, printed as 4\x000.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      // A folder with the script's name stays as it is.
      {{"gen-model", "--no-analysis"}, "\"" + here + "/CO.TCL\" is a folder, not a file"},
      {{"gen-model", "--nx", std::string("4\0" "0", 3), "--no-analysis"}, "Num in X Nx: '4\\x000' is not a valid integer value"},
      {{"read-stress"}, "List index out of bounds (0): the result file \"" + here + "/ele0.out\" is empty"},
  };
  // The file exists but has no first line, hence the index 0 in the expected message. It must be
  // written before the loop runs read-stress.
  WriteFile("ele0.out", "");
  for (const Case& c : cases) {
    Result r = RunBatch(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "esoplate-batch: " + c.err + "\n");
  }
  EXPECT_TRUE(fs::is_directory("CO.TCL/inside"));
  // With the folder gone the script can be written, so the picture is the step that fails.
  fs::remove_all("CO.TCL");
  Result r = RunBatch({"gen-model", "--no-analysis", "--png", "missing/plate.png"});
  EXPECT_EQ(r.code, 1);
  const std::string expected = "esoplate-batch: Cannot write the picture: Cannot create file \"missing/plate.png\". "
                               "No such file or directory\n";
  // Guards the subtraction below: with a shorter text the unsigned difference would wrap round and
  // substr would throw.
  ASSERT_GE(r.err.size(), expected.size());
  EXPECT_EQ(r.err.substr(r.err.size() - expected.size()), expected);  // after the notice about the palette
}

// The picture colours the kept shells as the window does: with the folder's
// "COLOR.BMP", or with the built-in ramp and a notice when there is none.
TEST(BatchMain, PngColoursKeptShellsWithThePalette) {
  for (bool withPalette : {true, false}) {
    SCOPED_TRACE(withPalette ? "COLOR.BMP" : "no COLOR.BMP");
    ScratchFolder dir;
    dir.CopyFixture("golden/default");
    display::PaletteTable palette;
    if (withPalette) {
      // Every column its own colour, none of them black.
      QImage image(200, 3, QImage::Format_RGB32);
      // Red rises from 20 to 219 and green falls from 220 to 21, so all values fit a byte and a
      // palette index that is off by one gives a different colour.
      for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 3; ++y) image.setPixel(x, y, qRgb(20 + x, 220 - x, 128));
      ASSERT_TRUE(image.save(display::PaletteFileName, "BMP"));
      display::LoadPalette(palette, dir.Path().string());
    } else {
      display::UseRampPalette(palette);
    }
    Result r = RunBatch({"read-stress", "--rr", "0.3", "--png", "plate.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, withPalette ? "" : "Cannot open file \"" + (dir.Path() / "COLOR.BMP").string() +
                                            "\". No such file or directory; the picture uses the built-in palette\n");
    const QImage png(QString::fromStdString((dir.Path() / "plate.png").string()));
    ASSERT_FALSE(png.isNull());

    // Repeats the command's work in this process on the same folder and ratio, to learn which
    // shells are kept and the stress that decides their colour.
    commands::Plate plate = PlateIn(dir.Path());
    commands::Fields fields;
    fields.RR = "0.3";
    commands::ReadStress(plate, fields, {});
    int kept = 0;
    // Shell labels run from 1 to ShellCount inclusive; index 0 is no shell.
    for (int e = 1; e <= plate.Grid.ShellCount; ++e) {
      const model::TShell& s = plate.Grid.Shells[e];
      if (!s.Alive) continue;
      ++kept;
      const auto& n = plate.Grid.Nodes;
      // The midpoint of corners N1 and N4 on screen is taken as the shell's centre, and one pixel
      // there stands for its fill.
      const QPoint centre = (display::ToScreen(plate.View, n[s.N1].X, n[s.N1].Z) +
                             display::ToScreen(plate.View, n[s.N4].X, n[s.N4].Z)) / 2;
      // QImage::pixel returns alpha in the top byte; the mask drops it so that the value can equal
      // a palette entry, which has none.
      ASSERT_EQ(png.pixel(centre) & 0xFFFFFFu, palette.Entries[display::ColourIndex(s.Mises, plate.MisesMax)])
          << "shell " << e;
    }
    // Without this count the loop would also pass if no shell were alive and nothing had been
    // compared.
    EXPECT_EQ(kept, 231);
  }
}

// The methods' descriptions as JSON, and the command line made from them:
// every option a method describes is an option of optimize, with its default.
TEST(BatchMain, DescribeGivesEveryMethodAndTheCommandLineTakesItsOptions) {
  Result r = RunBatch({"optimize", "--describe"});
  ASSERT_EQ(r.code, 0) << r.err;
  QJsonParseError error;
  const QJsonObject describe = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error).object();
  // On bad JSON the object above is merely empty, so the parse error is checked before anything is
  // looked up in it.
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
  EXPECT_EQ(describe["default"].toString(), "stiffest");
  const QJsonArray methods = describe["methods"].toArray();
  ASSERT_EQ(methods.size(), int(optimization::Methods().size()));
  const optimization::BesoSettings beso;
  // The expected step name of each method. The lookup uses at(), so a newly registered method
  // needs an entry here or the test ends with an exception.
  const std::map<std::string, std::string> steps = {{"eso", "RR"}, {"beso", "Threshold"}, {"stiffest", "Threshold"}};
  for (const QJsonValue& value : methods) {
    const QJsonObject m = value.toObject();
    const std::string name = m["name"].toString().toStdString();
    SCOPED_TRACE(name);
    EXPECT_EQ(m["step"].toString().toStdString(), steps.at(name));
    EXPECT_FALSE(m["description"].toString().isEmpty());
    for (const QJsonValue& o : m["options"].toArray()) {
      const std::string key = o["key"].toString().toStdString();
      const double fallback = o["default"].toDouble();
      // The default the run uses is the one described.
      run::OptimizeSettings s = batch::Parse({"optimize", "--method", name}).Optimize;
      EXPECT_EQ(run::WithMethodDefaults(s).Options.at(key), fallback) << key;
      // A whole-number option gets 3, the others 0.5. Parse can refuse a value out of range, as
      // with --rr 2 above, so both must stay valid for the options described.
      const std::string given = o["kind"].toString() == "whole" ? "3" : "0.5";
      s = batch::Parse({"optimize", "--method", name, "--" + key, given}).Optimize;
      EXPECT_EQ(s.Options.at(key), std::stod(given)) << key;
      EXPECT_NE(batch::Usage().find("--" + key), std::string::npos) << key;
      EXPECT_FALSE(o["label"].toString().isEmpty()) << key;
    }
  }
  // Relies on order: beso must be the second method and its evolution rate the first of its
  // options.
  EXPECT_EQ(methods[1]["options"][0]["default"].toDouble(), beso.EvolutionRate);
  // Out of a method's range is refused with the method's own words.
  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"--method", "beso", "--er", "1"}, "The evolution rate --er must be above 0 and below 1"},
      {{"--method", "beso", "--max-add", "-0.1"}, "--max-add must be between 0 and 1"},
      {{"--method", "eso", "--rr", "1.5"}, "The first reject ratio --rr must be between 0 and 1"},
      {{"--method", "eso", "--filter-radius", "-1"}, "The filter radius must be 0 or more"},
      {{"--method", "simp"}, "Unknown method 'simp'; use eso, beso or stiffest"},
  };
  for (const auto& [args, message] : refused) {
    std::vector<std::string> all = {"optimize"};
    all.insert(all.end(), args.begin(), args.end());
    // The refusal may come from Parse or from MakeMethod; either satisfies the test. ErrorOf gives
    // an empty text when nothing is thrown, so an accepted value fails the comparison. Ranges
    // belong to the method: beso refuses --er 1, which ClassicEso takes.
    EXPECT_EQ(ErrorOf([&] { run::MakeMethod(batch::Parse(all).Optimize); }), message);
  }
}
