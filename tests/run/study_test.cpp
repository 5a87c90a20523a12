#include "run/study.h"

#include <gtest/gtest.h>

#include <sstream>

#include "batch/batch.h"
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
  s.Fields.Direction = 1;
  s.Method = "eso";
  s.RR0 = 0.03;
  s.ER = 0.015;
  s.FilterRadius = 1.25;
  s.MaxAdd = 0.05;
  s.Tolerance = 0.004;
  s.TargetFraction = 0.7;
  s.TargetShells = 100;
  s.MaxCycles = 25;
  s.Keep = false;
  s.Out = "first";
  s.Program = "/opt/opensees/bin/OpenSees";
  s.Pictures = "none";
  s.ParaView = run::ParaViewSeries::Last;
  return s;
}

// history.csv without the timings.
std::string HistoryWithoutSeconds(const fs::path& path) {
  std::istringstream in(ReadFile(path));
  std::string line, out;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream l(line);
    for (std::string c; std::getline(l, c, ',');) cells.push_back(c);
    for (size_t i = 0; i < cells.size(); ++i)
      if (i != 5) out += cells[i] + (i + 1 < cells.size() ? "," : "\n");
  }
  return out;
}

}  // namespace

TEST(Study, ReadsBackEverySettingItWrote) {
  const run::OptimizeSettings s = Unusual();
  const std::string json = run::StudyJson(s, "COLOR.BMP");
  const run::OptimizeSettings r = run::ParseStudy(json, "study.json");
  EXPECT_EQ(r.Fields.Nx, s.Fields.Nx);
  EXPECT_EQ(r.Fields.Ny, s.Fields.Ny);
  EXPECT_EQ(r.Fields.Supports, s.Fields.Supports);
  EXPECT_EQ(r.Fields.Loads, s.Fields.Loads);
  EXPECT_EQ(r.Fields.Direction, s.Fields.Direction);
  EXPECT_EQ(r.Method, s.Method);
  EXPECT_EQ(r.RR0, s.RR0);
  EXPECT_EQ(r.ER, s.ER);
  EXPECT_EQ(r.FilterRadius, s.FilterRadius);
  EXPECT_EQ(r.MaxAdd, s.MaxAdd);
  EXPECT_EQ(r.Tolerance, s.Tolerance);
  EXPECT_EQ(r.TargetFraction, s.TargetFraction);
  EXPECT_EQ(r.TargetShells, s.TargetShells);
  EXPECT_EQ(r.MaxCycles, s.MaxCycles);
  EXPECT_EQ(r.Keep, s.Keep);
  EXPECT_EQ(r.Out, s.Out);
  EXPECT_EQ(r.Program, s.Program);
  EXPECT_EQ(r.Pictures, s.Pictures);
  EXPECT_EQ(r.ParaView, s.ParaView);
  // The same settings write the same study.
  EXPECT_EQ(run::StudyJson(r, "COLOR.BMP"), json);
  for (const std::string& part : {"\"version\": \"" + run::ProgramVersion() + "\"", std::string("\"palette\": \"COLOR.BMP\""),
                                 std::string("\"direction\": \"UZ\"")})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

TEST(Study, WhatIsNotAStudySaysWhereAndWhat) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\"options\": {\"rr\": \"0.1\"}}", "'rr' must be a number, not \"0.1\""},
      {"{\"options\": {\"max-cycles\": 2.5}}", "'max-cycles' must be a whole number, not 2.5"},
      {"{\"options\": {\"colour\": 1}}", "unknown option 'colour'"},
      {"{\"options\": {\"keep\": 1}}", "'keep' must be true or false, not 1"},
      {"{\"options\": {\"paraview\": \"all\"}}", "--paraview takes every, last or none, not 'all'"},
      {"{\"plate\": {\"nz\": 4}}", "unknown plate value 'nz'"},
      {"{\"plate\": {\"supports\": [1, 2, 3, 4, 5]}}", "'supports' must be a list of at most four shell labels"},
      {"{\"plate\": {\"direction\": \"UY\"}}", "Unknown load direction 'UY'; use UX, UZ or UX+UZ"},
      {"{\"command\": \"testing\"}", "a study of \"testing\", not of optimize"},
      {"[1, 2]", "not a study"},
  };
  for (const auto& [text, what] : cases)
    EXPECT_EQ(ErrorOf([&] { run::ParseStudy(text, "s.json"); }), std::string("The study file \"s.json\": ") + what)
        << text;
  EXPECT_EQ(ErrorOf([] { run::ParseStudy("{\"options\": ", "s.json"); }).rfind("The study file \"s.json\": not JSON", 0),
            0u);
  // Left out is left at the default; null to the method's.
  const run::OptimizeSettings d = run::ParseStudy("{\"options\": {\"rr\": 0.2, \"er\": null}}", "s.json");
  EXPECT_EQ(d.RR0, 0.2);
  EXPECT_FALSE(d.ER.has_value());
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
  const std::vector<std::string> methods[] = {
      {"--method", "beso", "--er", "0.03", "--filter-radius", "1.25", "--max-add", "0.05", "--tolerance", "0.004",
       "--no-keep"},
      {"--method", "eso", "--rr", "0.03", "--er", "0.02", "--filter-radius", "1.5"},
  };
  for (const auto& method : methods) {
    std::vector<std::string> args = {"optimize", "--out", "first"};
    args.insert(args.end(), plate.begin(), plate.end());
    args.insert(args.end(), method.begin(), method.end());
    std::ostringstream out, err;
    ASSERT_EQ(batch::Main(args, out, err), 0) << err.str();
    const std::string first = HistoryWithoutSeconds("first/history.csv");
    ASSERT_GT(std::count(first.begin(), first.end(), '\n'), 4) << first;

    ASSERT_EQ(batch::Main({"optimize", "--study", "first/study.json", "--out", "replay"}, out, err), 0) << err.str();
    EXPECT_EQ(HistoryWithoutSeconds("replay/history.csv"), first) << method[1];
    // The replay's own study differs in the folder only.
    std::string study = ReadFile("first/study.json");
    study.replace(study.find("\"out\": \"first\""), 14, "\"out\": \"replay\"");
    EXPECT_EQ(ReadFile("replay/study.json"), study) << method[1];

    ASSERT_EQ(batch::Main({"optimize", "--study", "first/study.json", "--max-cycles", "2", "--out", "short"}, out, err),
              0)
        << err.str();
    const std::string shorter = HistoryWithoutSeconds("short/history.csv");
    EXPECT_EQ(std::count(shorter.begin(), shorter.end(), '\n'), 4) << method[1];  // header and cycles 0 .. 2
    EXPECT_EQ(first.substr(0, shorter.size()), shorter) << method[1];
  }
}
