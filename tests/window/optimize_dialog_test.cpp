// The options of Optimize...: what the batch program offers, and the
// argument list the window starts it with.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "window/optimize_dialog.h"

namespace {

TEST(ReadBatchOffer, OffersOnlyWhatTheHelpNames) {
  struct {
    const char* help;
    QStringList methods;
    bool method, radius, maxAdd, tolerance;
  } cases[] = {
      {"Usage: esoplate-batch COMMAND\n  --rr R\n  --er E\n", {"eso"}, false, false, false, false},
      {"  --method M   eso (the classic rule)\n", {"eso"}, true, false, false, false},
      {"  --method M   eso or beso\n  --filter-radius R\n  --max-add A\n  --tolerance T\n", {"eso", "beso"}, true,
       true, true, true},
      {"", {"eso"}, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.help);
    window::BatchOffer offer = window::ReadBatchOffer(QString::fromLatin1(c.help));
    EXPECT_EQ(offer.Methods, c.methods);
    EXPECT_EQ(offer.MethodOption, c.method);
    EXPECT_EQ(offer.FilterRadius, c.radius);
    EXPECT_EQ(offer.MaxAdd, c.maxAdd);
    EXPECT_EQ(offer.Tolerance, c.tolerance);
  }
}

QStringList Args(const window::OptimizeChoices& choices, const window::BatchOffer& offer = {},
                 const std::string& program = "") {
  commands::Fields fields;
  fields.Loads = {"3200", " 3199 ", "0", "0"};
  fields.Direction = 2;
  return window::OptimizeArguments(fields, choices, offer, "/plates/a", program);
}

const QStringList plate = {"optimize", "--out", "/plates/a/run", "--nx", "40", "--ny", "80", "--supports",
                           "1,2,40,39", "--loads", "3200,3199,0,0", "--direction", "UX+UZ"};

TEST(OptimizeArguments, CarryTheFieldsAndTheChoices) {
  window::OptimizeChoices c;
  QStringList expected = plate + QStringList{"--rr", "0.01", "--target-fraction", "0.5", "--max-cycles", "200"};
  EXPECT_EQ(Args(c), expected);

  c.ByFraction = false;
  c.TargetShells = " 1200 ";
  c.Keep = false;
  c.Out = "/elsewhere/run 2";
  c.ER = " 0.02 ";
  expected = plate + QStringList{"--rr", "0.01", "--er", "0.02", "--target-fraction", "0", "--target-shells", "1200",
                                 "--max-cycles", "200", "--no-keep", "--analysis-program", "/opt/OpenSees"};
  expected[2] = "/elsewhere/run 2";
  EXPECT_EQ(Args(c, {}, "/opt/OpenSees"), expected);

  // A method of the program's own: its options when typed, no reject ratio;
  // an empty rate leaves the method's own.
  window::BatchOffer offer = window::ReadBatchOffer("--method eso|beso --filter-radius --max-add --tolerance");
  window::OptimizeChoices beso;
  beso.Method = "beso";
  beso.MaxAdd = "0.02";
  expected = plate + QStringList{"--method", "beso", "--max-add", "0.02", "--target-fraction", "0.5",
                                 "--max-cycles", "200"};
  EXPECT_EQ(Args(beso, offer), expected);
  window::OptimizeChoices eso;
  EXPECT_EQ(Args(eso, offer).mid(13, 4), QStringList({"--method", "eso", "--rr", "0.01"}));
}

TEST(OptimizeArguments, RefuseANumberThatIsNotOne) {
  struct {
    void (*set)(window::OptimizeChoices&);
    const char* message;
  } cases[] = {
      {[](window::OptimizeChoices& c) { c.RR = "0,1"; }, "First reject ratio RR: '0,1' is not a valid floating point value"},
      {[](window::OptimizeChoices& c) { c.ER = "2%"; }, "Evolution rate ER: '2%' is not a valid floating point value"},
      {[](window::OptimizeChoices& c) { c.TargetFraction = "half"; },
       "Target alive fraction: 'half' is not a valid floating point value"},
      {[](window::OptimizeChoices& c) { c.ByFraction = false; c.TargetShells = "1.5"; },
       "Target alive shells: '1.5' is not a valid integer value"},
      {[](window::OptimizeChoices& c) { c.MaxCycles = "many"; }, "Cycles at most: 'many' is not a valid integer value"},
      {[](window::OptimizeChoices& c) { c.Out = " "; }, "Results folder: give a folder name"},
  };
  for (const auto& c : cases) {
    window::OptimizeChoices choices;
    c.set(choices);
    EXPECT_EQ(testing_support::ErrorOf([&] { Args(choices); }), c.message);
  }
}

}  // namespace
