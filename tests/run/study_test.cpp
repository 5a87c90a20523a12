/*
 * Checks that the settings of an optimize run survive being written as a study, read back and
 * replayed, and that bad studies are refused with the expected words. The first tests work on text
 * alone, through StudyJson and ParseStudy; the later ones read files with ReadStudy and do whole
 * runs through batch::Main in a scratch folder. In those, a first run has to write its study.json
 * before a second can replay it, and the two histories are then compared without their timings. A
 * study's results folder and analysis program are handed back beside the settings, not inside
 * them, and several tests hold to that split.
 */
#include "run/study.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "batch/batch.h"
#include "model/problem_file.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Settings with nothing left at its default.
run::OptimizeSettings Unusual() {
  run::OptimizeSettings s;
  s.Fields.Nx = "12";
  s.Fields.Ny = "20";
  s.Fields.Supports = {"1", "12", "0", "0"};
  s.Fields.Loads = {"234", "0", "0", "0"};
  // Written to the study as the text "UZ", which the round-trip test looks for.
  s.Fields.Direction = 1;
  s.Method = "eso";
  s.Options = {{"rr", 0.03}, {"er", 0.015}, {"filter-radius", 1.25}, {"max-add", 0.05}, {"tolerance", 0.004}};
  // A fraction and a shell count are set together just to carry both through the text; no test
  // here runs these settings.
  s.TargetFraction = 0.7;
  s.TargetShells = 100;
  s.MaxCycles = 25;
  s.Keep = false;
  s.Out = "first";
  s.Program = "/opt/opensees/bin/OpenSees";
  s.Pictures = "none";
  s.ParaView = run::ParaViewSeries::Last;
  s.StartDesignFile = "run/shells.csv";
  // Mixes runs with single labels to exercise both forms: 1, 2, 3 become "1-3", 7 stays alone, 12,
  // 13 become "12-13", and 240 is the last label of the 12 x 20 plate.
  s.StartAlive = std::vector<int>{1, 2, 3, 7, 12, 13, 240};
  return s;
}

// history.csv without the timings.
std::string HistoryWithoutSeconds(const fs::path& path) {
  // Timings differ between two equal runs, so they have to go before histories can be compared as
  // text. The header line passes through the same cut and stays in the result.
  std::istringstream in(ReadFile(path));
  std::string line, out;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream l(line);
    for (std::string c; std::getline(l, c, ',');) cells.push_back(c);
    // Cell 5, counted from 0, is the seconds column: "a,b,c,d,e,f,g" becomes "a,b,c,d,e,g". The
    // last cell brings the newline, so this relies on seconds not being the last column.
    for (size_t i = 0; i < cells.size(); ++i)
      if (i != 5) out += cells[i] + (i + 1 < cells.size() ? "," : "\n");
  }
  return out;
}

}  // namespace

// Goes from settings to text, back to settings and to text again. The field checks say which
// setting was lost; the final text comparison also catches what they don't name.
TEST(Study, ReadsBackEverySettingItWrote) {
  const run::OptimizeSettings s = Unusual();
  const std::string json = run::StudyJson(s, "COLOR.BMP");
  const run::Study study = run::ParseStudy(json, "study.json");
  // A copy that can be changed, because the folder and the program have to be put back before the
  // second writing.
  run::OptimizeSettings r = study.Settings;
  EXPECT_EQ(r.Fields.Nx, s.Fields.Nx);
  EXPECT_EQ(r.Fields.Ny, s.Fields.Ny);
  EXPECT_EQ(r.Fields.Supports, s.Fields.Supports);
  EXPECT_EQ(r.Fields.Loads, s.Fields.Loads);
  EXPECT_EQ(r.Fields.Direction, s.Fields.Direction);
  EXPECT_EQ(r.Method, s.Method);
  EXPECT_EQ(r.Options, s.Options);
  EXPECT_EQ(r.TargetFraction, s.TargetFraction);
  EXPECT_EQ(r.TargetShells, s.TargetShells);
  EXPECT_EQ(r.MaxCycles, s.MaxCycles);
  EXPECT_EQ(r.Keep, s.Keep);
  // The folder and the program are recorded, never taken.
  EXPECT_EQ(study.Out, s.Out);
  EXPECT_EQ(study.Program, s.Program);
  // Parsing leaves these two at their defaults even though the text names others; the values read
  // are found in study.Out and study.Program.
  EXPECT_EQ(r.Out, run::OptimizeSettings{}.Out);
  EXPECT_EQ(r.Program, "");
  // Without these two lines the rewritten study would name the default folder and no program, and
  // the text comparison below would fail.
  r.Out = study.Out;
  r.Program = study.Program;
  EXPECT_EQ(r.Pictures, s.Pictures);
  EXPECT_EQ(r.ParaView, s.ParaView);
  EXPECT_EQ(r.StartDesignFile, s.StartDesignFile);
  EXPECT_EQ(r.StartAlive, s.StartAlive);
  // The same settings write the same study.
  EXPECT_EQ(run::StudyJson(r, "COLOR.BMP"), json);
  // Looks at the written form itself: a round trip alone would also pass if writer and reader
  // shared the same wrong spelling.
  for (const std::string& part : {"\"version\": \"" + run::ProgramVersion() + "\"", std::string("\"palette\": \"COLOR.BMP\""),
                                 std::string("\"direction\": \"UZ\""), std::string("\"alive\": \"1-3 7 12-13 240\"")})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

TEST(Study, WhatIsNotAStudySaysWhereAndWhat) {
  // Each pair is a study's text and the message expected after the file's name. Most break one
  // rule in otherwise valid JSON, so the message has to come from that rule.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"options\": {\"rr\": \"0.1\"}}", "'rr' must be a number, not \"0.1\""},
      {"{\"options\": {\"max-cycles\": 2.5}}", "'max-cycles' must be a whole number, not 2.5"},
      {"{\"options\": {\"colour\": 1}}", "unknown option 'colour'; the nearest known one is 'out'"},
      {"{\"options\": {\"keep\": 1}}", "'keep' must be true or false, not 1"},
      {"{\"options\": {\"paraview\": \"all\"}}", "--paraview takes every, last or none, not 'all'"},
      {"{\"plate\": {\"nz\": 4}}", "unknown plate value 'nz'; the nearest known one is 'nx'"},
      {"{\"plate\": {\"supports\": [1, 2, 3, 4, 5]}}", "'supports' must be a list of at most four shell labels"},
      {"{\"plate\": {\"direction\": \"UY\"}}", "Unknown load direction 'UY'; use UX, UZ or UX+UZ"},
      {"{\"command\": \"testing\"}", "a study of \"testing\", not of optimize"},
      {"[1, 2]", "not a study"},
      // A problem is checked by the problem file's reader, and is the only plate.
      {"{\"problem\": [1]}", "'problem' must be an object, not a list"},
      {"{\"problem\": {\"version\": 1, \"colour\": 1}}",
       "in 'problem': colour: unknown key; the nearest known one is 'mesh' (known here: version, mesh, material, "
       "supports, load_cases, regions)"},
      {"{\"problem\": {\"version\": 1, \"mesh\": {\"nx\": 0}}}", "in 'problem': mesh.nx: nx 0 is outside 1 .. 9999"},
      {"{\"plate\": {\"nx\": 4}, \"problem\": {\"version\": 1}}",
       "'plate' and 'problem' are two plates; a study has one of them"},
      // The start design's alive shells: ascending labels and runs from 1.
      {"{\"start-design\": {\"alive\": \"3-5 4\"}}",
       "'alive' must be ascending labels and runs from 1 such as \"1-40 45\", not '4'"},
      {"{\"start-design\": {\"alive\": \"0-2\"}}",
       "'alive' must be ascending labels and runs from 1 such as \"1-40 45\", not '0-2'"},
      {"{\"start-design\": {\"alive\": \"5-3\"}}",
       "'alive' must be ascending labels and runs from 1 such as \"1-40 45\", not '5-3'"},
      {"{\"start-design\": {\"alive\": \"1-2x\"}}",
       "'alive' must be ascending labels and runs from 1 such as \"1-40 45\", not '1-2x'"},
      {"{\"start-design\": {\"alive\": \"1-99999999999\"}}",
       "'alive' must be ascending labels and runs from 1 such as \"1-40 45\", not '1-99999999999'"},
      {"{\"start-design\": {\"alive\": [1, 2]}}", "'alive' must be text, not a list"},
      {"{\"start-design\": {\"shells\": \"1\"}}",
       "unknown start-design value 'shells'; the nearest known one is 'file'"},
  };
  // Compares the whole message, so a change of wording in the reader has to be made in the table
  // too.
  for (const auto& [text, what] : cases)
    EXPECT_EQ(ErrorOf([&] { run::ParseStudy(text, "s.json"); }), std::string("The study file \"s.json\": ") + what)
        << text;
  // rfind with position 0 tests for a beginning: what follows "not JSON" is left open.
  EXPECT_EQ(ErrorOf([] { run::ParseStudy("{\"options\": ", "s.json"); }).rfind("The study file \"s.json\": not JSON", 0),
            0u);
  // Left out is left at the default; null to the method's.
  const run::OptimizeSettings d = run::ParseStudy("{\"options\": {\"rr\": 0.2, \"er\": null}}", "s.json").Settings;
  EXPECT_EQ(d.Options.at("rr"), 0.2);
  // A null leaves no entry at all in Options, rather than an entry of 0, so the method can still
  // tell that no value was given.
  EXPECT_EQ(d.Options.count("er"), 0u);
  EXPECT_EQ(d.MaxCycles, run::OptimizeSettings{}.MaxCycles);
  EXPECT_EQ(d.Fields.Nx, "40");
}

TEST(Study, ReplayingARunGivesItsHistoryAndTheCommandLineOverridesIt) {
  EnsureGuiApplication();
  ScratchFolder dir;
  // Runs of their own kind (none of the defaults), analysed in this process,
  // one for each method.
  const std::vector<std::string> plate = {"--nx", "12", "--ny", "20", "--supports", "1,2,11,12", "--loads", "234",
                                          "--direction", "UZ", "--target-fraction", "0.6", "--max-cycles", "30",
                                          "--pictures", "none", "--paraview", "none"};
  // The option name comes first in each list, so method[1] is the method's name, used below to
  // label failures.
  const std::vector<std::string> methods[] = {
      {"--method", "beso", "--er", "0.03", "--filter-radius", "1.25", "--max-add", "0.05", "--tolerance", "0.004",
       "--no-keep"},
      {"--method", "eso", "--rr", "0.03", "--er", "0.02", "--filter-radius", "1.5"},
  };
  // Both methods use the folders first, replay and short, so the second round also needs a run to
  // accept a folder that already holds results.
  for (const auto& method : methods) {
    std::vector<std::string> args = {"optimize", "--out", "first"};
    args.insert(args.end(), plate.begin(), plate.end());
    args.insert(args.end(), method.begin(), method.end());
    std::ostringstream out, err;
    ASSERT_EQ(batch::Main(args, out, err), 0) << err.str();
    const std::string first = HistoryWithoutSeconds("first/history.csv");
    // More than four lines means the header and at least cycles 0 to 3. A shorter run would make
    // the cut after cycle 2 below prove nothing.
    ASSERT_GT(std::count(first.begin(), first.end(), '\n'), 4) << first;

    ASSERT_EQ(batch::Main({"optimize", "--study", "first/study.json", "--out", "replay"}, out, err), 0) << err.str();
    EXPECT_EQ(HistoryWithoutSeconds("replay/history.csv"), first) << method[1];
    // The replay's own study differs in the folder only.
    std::string study = ReadFile("first/study.json");
    // 14 is the length of "out": "first" with its quotes, colon and space. If the study lacked
    // that text, find would return npos and replace would throw.
    study.replace(study.find("\"out\": \"first\""), 14, "\"out\": \"replay\"");
    EXPECT_EQ(ReadFile("replay/study.json"), study) << method[1];

    ASSERT_EQ(batch::Main({"optimize", "--study", "first/study.json", "--max-cycles", "2", "--out", "short"}, out, err),
              0)
        << err.str();
    const std::string shorter = HistoryWithoutSeconds("short/history.csv");
    EXPECT_EQ(std::count(shorter.begin(), shorter.end(), '\n'), 4) << method[1];  // header and cycles 0 .. 2
    // The short run has to be the beginning of the long one, byte for byte: a lower cycle limit
    // ends the run earlier but changes no cycle before that.
    EXPECT_EQ(first.substr(0, shorter.size()), shorter) << method[1];
  }
}

// A study from anyone: refused in a few words that name the file, never
// echoing the text at length or a raw control character.
TEST(Study, HostileTextIsRefusedInShortPlainWords) {
  // Valid JSON of 200,000 bytes, below the size limit, so that the depth is what gets refused.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 10 x 1,048,576 bytes that are not JSON either. The message expected is the one about size, so
  // the size has to be checked before the text is parsed.
  const std::string huge(10 << 20, 'x');
  // The out-of-range whole numbers are picked to look harmless if cut to 32 bits: 4294967298 is
  // 2^32 + 2 and would become 2, -4294967298 would become -2, and 18446744073709551615, 2^64 - 1,
  // would become -1.
  struct Case {
    std::string text;
    std::string what;  // the message after the file's name, or its start when it ends in "..."
  } cases[] = {
      {deep, "nested deeper than 32 levels"},
      {"{\"options\": {\"method\": \"" + std::string(100000, 'm') + "\"}}", "unknown method 'mmm..."},
      {huge, "larger than 1 MB"},
      {"{\"optoins\": {\"max-cycles\": 3}}", "unknown key 'optoins'; the nearest known one is 'options'"},
      {"{\"options\": {\"max-cycle\": 3}}", "unknown option 'max-cycle'; the nearest known one is 'max-cycles'"},
      {"{\"options\": {\"max-cycles\": 4294967298}}", "'max-cycles' is out of range: 4294967298"},
      {"{\"plate\": {\"nx\": -4294967298}}", "'nx' is out of range: -4294967298"},
      {"{\"plate\": {\"loads\": [18446744073709551615]}}", "'loads' is out of range: 18446744073709551615"},
      {"{\"options\": {\"rr\": 1e400}}", "not JSON (..."},
      {"[\x7F\":t", "not JSON (..."},  // the parser's words quote what it read
      {"{\"version\": \"9.0\"}", "written by version \"9.0\", newer than this program's " + run::ProgramVersion()},
      {"{\"version\": \"0.1; rm -rf\"}", "'version' must be a version such as \"" + run::ProgramVersion() +
                                             "\", not \"0.1; rm -rf\""},
      {"{\"version\": 1}", "'version' must be text, not 1"},
      {"{\"program\": \"other\"}", "a study of \"other\", not of esoplate-batch"},
      {"{\"options\": {\"method\": \"simp\"}}", "unknown method 'simp'; use eso, beso or stiffest"},
      // Ranges come from the method's own description.
      {"{\"options\": {\"er\": 1}}", "'er' must be above 0 and below 1, not 1"},
      {"{\"options\": {\"method\": \"eso\", \"er\": 0}}", "'er' must be above 0, not 0"},
      {"{\"options\": {\"method\": \"eso\", \"rr\": -0.5}}", "'rr' must be between 0 and 1, not -0.5"},
      {"{\"options\": {\"max-add\": [1, [2]]}}", "'max-add' must be a number, not a list"},
      {"{\"options\": {\"pictures\": \"a\\u0001\\nb\"}}", "'pictures' must be every, last or none, not \"a\\x01\\x0Ab\""},
      {"{\"options\": {\"" + std::string(100000, 'k') + "\": 1}}", "unknown option 'kkkk..."},
      {"{\"options\": {\"out\": 1}}", "'out' must be text, not 1"},
  };
  for (const Case& c : cases) {
    // The file name holds a newline too, because it is quoted in the message and has to come out
    // as \x0A like any other control character.
    const std::string message = ErrorOf([&] { run::ParseStudy(c.text, "s\n.json"); });
    // Cut to 300 characters so that a message that does echo its input cannot flood the test's
    // output.
    SCOPED_TRACE(message.substr(0, 300));
    const std::string head = "The study file \"s\\x0A.json\": ";
    ASSERT_EQ(message.rfind(head, 0), 0u);
    const std::string what = message.substr(head.size());
    // An expected text ending in "..." is compared as a beginning without the dots: "unknown
    // method 'mmm..." asks for a start of "unknown method 'mmm". The size test keeps size() - 3
    // from wrapping below zero.
    if (c.what.size() > 3 && c.what.compare(c.what.size() - 3, 3, "...") == 0)
      EXPECT_EQ(what.rfind(c.what.substr(0, c.what.size() - 3), 0), 0u);
    else
      EXPECT_EQ(what, c.what);
    EXPECT_LT(message.size(), 400u);
    // The cast matters where char is signed: a byte of 0x80 or above would be negative there and
    // fail the comparison with 0x20.
    for (char ch : message) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) << int(ch);
  }
  // 0x7F lies above the 0x20 bound, so an escape that looked at low codes alone would let it
  // through. Here it has to appear spelled out.
  EXPECT_NE(ErrorOf([] { run::ParseStudy("[\x7F", "s.json"); }).find("\\x7F"), std::string::npos);
}

TEST(Study, IsReadOnlyFromARegularFileOfBoundedSize) {
  ScratchFolder dir;
  // Opening a FIFO for reading normally blocks until something opens it for writing, so a reader
  // that opened it plainly would hang this test.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  fs::create_directory("folder");
  // The value alone fills the limit and the JSON around it adds 15 bytes. The text is well formed,
  // so size is the one reason to refuse it.
  WriteFile("large.json", "{\"palette\": \"" + std::string(run::MaxStudyBytes, 'p') + "\"}");
  WriteFile("good.json", "{\"options\": {\"max-cycles\": 7}}");
  const std::pair<std::string, std::string> cases[] = {
      {"fifo", "The study file \"fifo\" is not a regular file"},  // must not wait for a writer
      {"/dev/zero", "The study file \"/dev/zero\" is not a regular file"},
      {"folder", "The study file \"folder\" is not a regular file"},
      {"large.json", "The study file \"large.json\" is larger than 1 MB"},
      {"missing.json", "Cannot open the study file \"missing.json\". No such file or directory"},
  };
  for (const auto& [path, message] : cases) EXPECT_EQ(ErrorOf([&] { run::ReadStudy(path); }), message) << path;
  EXPECT_EQ(run::ReadStudy("good.json").Settings.MaxCycles, 7);
}

// A study names neither the program that analyses nor the folder written:
// replaying one that does runs in this process into --out (or "run").
TEST(Study, ReplayTakesTheFolderAndTheProgramFromTheCommandLineOnly) {
  EnsureGuiApplication();
  ScratchFolder dir;
  // Works one level down so that the study's "../elsewhere" would land inside the scratch folder,
  // where the check at the end can see it.
  fs::create_directory("here");
  fs::current_path("here");
  const fs::path script = dir.Path() / "script.sh";
  // The script leaves the file "ran" behind if it is ever started, and then fails, so a start
  // would show in two ways.
  WriteFile(script, "#!/bin/sh\ntouch " + (dir.Path() / "ran").string() + "\nexit 1\n");
  // Without the execute permission the script could not run at all, and the missing "ran" would
  // prove nothing.
  fs::permissions(script, fs::perms::owner_all);
  WriteFile("study.json", "{\"plate\": {\"nx\": 6, \"ny\": 4, \"supports\": [1, 6], \"loads\": [24]},"
                          " \"options\": {\"method\": \"eso\", \"max-cycles\": 1, \"pictures\": \"none\","
                          " \"paraview\": \"none\", \"out\": \"../elsewhere\", \"analysis-program\": \"" +
                              script.string() + "\"}}");
  // Once without --out, where the results go to the default "run", and once with a folder from the
  // command line.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--out", "mine"}}) {
    std::vector<std::string> args = {"optimize", "--study", "study.json"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    ASSERT_EQ(batch::Main(args, out, err), 0) << err.str();
    const std::string folder = extra.empty() ? "run" : "mine";
    EXPECT_TRUE(fs::exists(folder + "/history.csv")) << folder;
    // The run succeeds and still writes this to err: the ignored folder is reported, not treated
    // as a failure.
    EXPECT_NE(err.str().find("names the results folder '../elsewhere', which a study never chooses: the results go to '" +
                             folder + "' (--out)"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("which a study never starts: this run analyses in this process"), std::string::npos)
        << err.str();
    // Recorded for information as the run used them.
    const run::Study replayed = run::ReadStudy(folder + "/study.json");
    EXPECT_EQ(replayed.Out, folder);
    EXPECT_EQ(replayed.Program, "");
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir.Path() / "ran"));
}

// A run of a problem file records the problem, not the fields, and its
// study replays it: two weighted cases, a void block and a solid shell give
// the same history again. Field options cannot be put beside it; another
// problem file can.
TEST(Study, AProblemRunIsReplayedFromItsStudy) {
  EnsureGuiApplication();
  ScratchFolder dir;
  WriteFile("p.json", R"({"version": 1, "mesh": {"nx": 10, "ny": 5},
    "supports": [{"node_rows": [0, 5], "node_cols": [0, 0], "fix": "all"}],
    "load_cases": [{"name": "down", "loads": [{"nodes": [66], "force": [0, -1e5]}]},
                   {"name": "side", "weight": 0.5, "loads": [{"nodes": [66], "force": [1e5, 0]}]}],
    "regions": [{"role": "void", "rows": [1, 3], "cols": [4, 5]}, {"role": "solid", "shells": [50]}]})");
  // Read once here to compare with what the study gives back. Node 66 is the last of the 11 x 6
  // nodes and shell 50 the last of the 10 x 5 shells, so the labels reach the mesh's far end.
  const model::Problem problem = model::ReadProblemFile("p.json");
  ASSERT_EQ(problem.Cases.size(), 2u);
  for (const char* method : {"beso", "eso"}) {
    SCOPED_TRACE(method);
    std::ostringstream out, err;
    ASSERT_EQ(batch::Main({"optimize", "--problem", "p.json", "--method", method, "--max-cycles", "12",
                           "--target-fraction", "0.6", "--pictures", "none", "--paraview", "none", "--out", "first"},
                          out, err),
              0)
        << err.str();
    const std::string first = HistoryWithoutSeconds("first/history.csv");
    ASSERT_GT(std::count(first.begin(), first.end(), '\n'), 4) << first;
    const std::string study = ReadFile("first/study.json");
    // A study may hold a plate or a problem but not both, so a plate written here would make the
    // study unreadable.
    EXPECT_EQ(study.find("\"plate\""), std::string::npos) << study;
    EXPECT_EQ(run::ReadStudy("first/study.json").Settings.Problem, problem);

    // Run from elsewhere: the study holds the whole problem.
    fs::create_directory("elsewhere");
    // From here "p.json" no longer names the problem file, so a study that kept just its path
    // could not be replayed.
    fs::current_path("elsewhere");
    ASSERT_EQ(batch::Main({"optimize", "--study", "../first/study.json", "--out", "replay"}, out, err), 0) << err.str();
    EXPECT_EQ(HistoryWithoutSeconds("replay/history.csv"), first);
    // Has to come before the removal and the next round, whose relative "first" would otherwise be
    // made in the wrong folder.
    fs::current_path(dir.Path());
    fs::remove_all("elsewhere");
  }

  std::ostringstream out, err;
  // Uses the study the loop's last round, eso, left in first.
  EXPECT_EQ(batch::Main({"optimize", "--study", "first/study.json", "--ny", "6", "--out", "refused"}, out, err), 1);
  EXPECT_EQ(err.str(), "esoplate-batch: Option --ny cannot be given with the study file \"first/study.json\": its "
                       "problem says the mesh, the supports and the loads. Give a problem file with --problem instead\n");
  EXPECT_FALSE(fs::exists("refused"));
  // --problem beside the study replaces its problem.
  WriteFile("q.json", R"({"version": 1, "mesh": {"nx": 6, "ny": 3},
    "supports": [{"node_rows": [0, 3], "node_cols": [0, 0], "fix": "xz"}],
    "load_cases": [{"loads": [{"nodes": [28], "force": [0, -1e5]}]}]})");
  // Parsed but not run: the problem comes from q.json while the 12 cycles still come from the
  // study, so --problem replaces that one part.
  const batch::Invocation inv = batch::Parse({"optimize", "--study", "first/study.json", "--problem", "q.json"});
  EXPECT_EQ(inv.Optimize.Problem, model::ReadProblemFile("q.json"));
  EXPECT_EQ(inv.Optimize.MaxCycles, 12);
}
