// The options of Optimize...: what the batch program offers, the dialog made
// from it, and the argument list the window starts it with.
#include <gtest/gtest.h>

#include "run/study.h"
#include "support/test_support.h"
#include "window/application.h"
#include "window/optimize_dialog.h"

namespace {

// What the batch program beside the tests describes.
window::BatchOffer Described() { return window::ReadBatchOffer(QByteArray::fromStdString(run::DescribeMethods())); }

TEST(ReadBatchOffer, OffersOnlyWhatTheProgramDescribes) {
  // Described() passes on the text that run::DescribeMethods() builds inside the test process, so
  // no batch program is started here and the expected values follow the methods linked into the
  // test.
  const window::BatchOffer offer = Described();
  ASSERT_EQ(offer.Methods.size(), 3);
  EXPECT_EQ(offer.Methods[0].Name, "eso");
  EXPECT_EQ(offer.Methods[1].Name, "beso");
  EXPECT_EQ(offer.Methods[2].Name, "stiffest");
  EXPECT_EQ(offer.Default, "stiffest");
  // Keys() joins the options of the methods and lists a shared key once: filter-radius belongs to
  // both eso and beso. max-add is in the list although eso lacks it, and there Option() gives
  // null, as checked below.
  EXPECT_EQ(offer.Keys(), QStringList({"rr", "er", "filter-radius", "max-add", "tolerance"}));
  const window::OptionOffer* er = offer.Method("beso")->Option("er");
  ASSERT_TRUE(er);
  EXPECT_EQ(er->DefaultText(), "0.023");
  EXPECT_EQ(er->Label, "Evolution rate ER");
  EXPECT_EQ(er->Min, 0.0);
  EXPECT_FALSE(er->MinIncluded);
  EXPECT_EQ(offer.Method("eso")->Option("filter-radius")->DefaultText(), "0");
  EXPECT_EQ(offer.Method("eso")->Option("max-add"), nullptr);
  EXPECT_EQ(window::StepLabel(offer, "beso"), "Threshold");
  EXPECT_EQ(window::StepLabel(offer, "eso"), "RR");

  // An older program's help, nothing, or names that are not an option's
  // value or name as they stand offer nothing.
  const char* nothing[] = {
      "Usage: esoplate-batch COMMAND\n  --method M   eso or beso\n",
      "",
      R"({"default": "x", "methods": [{"name": "--out", "options": []}, {"name": "a b"}]})",
  };
  // The third text is well-formed JSON, but one name would read as an option on a command line and
  // the other holds a blank. Both methods are dropped, which leaves the default nothing to name.
  // With no method known, StepLabel falls back to RR.
  for (const char* text : nothing) {
    SCOPED_TRACE(text);
    const window::BatchOffer none = window::ReadBatchOffer(text);
    EXPECT_TRUE(none.Methods.isEmpty());
    EXPECT_EQ(window::StepLabel(none, "beso"), "RR");
  }
  // Dropping works per option here: '../x' goes, while its neighbour k and the method itself stay.
  // The text names no default, so the first method takes that place.
  const window::BatchOffer odd =
      window::ReadBatchOffer(R"({"methods": [{"name": "m", "options": [{"key": "../x"}, {"key": "k", "kind": "whole"}]}]})");
  ASSERT_EQ(odd.Methods.size(), 1);
  EXPECT_EQ(odd.Keys(), QStringList({"k"}));
  EXPECT_EQ(odd.Default, "m");
}

// Builds the argument list from one fixed set of fields, so that cases differ by their choices,
// offer and program alone. Mesh and supports keep the values Fields starts with, 40 x 80 and
// 1,2,40,39. The blanks round 3199 have to disappear, and direction 2 has to become UX+UZ.
QStringList Args(const window::OptimizeChoices& choices, const window::BatchOffer& offer = {},
                 const std::string& program = "") {
  commands::Fields fields;
  fields.Loads = {"3200", " 3199 ", "0", "0"};
  fields.Direction = 2;
  return window::OptimizeArguments(fields, choices, offer, "/plates/a", program);
}

// The 13 arguments that come before the choices, at indexes 0 to 12. The checks below therefore
// look for the method from mid(13, ...) on and replace the results folder at index 2.
const QStringList plate = {"optimize", "--out", "/plates/a/run", "--nx", "40", "--ny", "80", "--supports",
                           "1,2,40,39", "--loads", "3200,3199,0,0", "--direction", "UX+UZ"};

TEST(OptimizeArguments, CarryTheFieldsAndTheChoices) {
  // A program that describes no method runs its own with its defaults.
  window::OptimizeChoices c;
  QStringList expected = plate + QStringList{"--target-fraction", "0.5", "--max-cycles", "600"};
  EXPECT_EQ(Args(c), expected);

  // Choosing by count still passes --target-fraction, as 0, ahead of the count. The typed er is
  // absent from the expected list because the empty offer describes no method that could take it.
  c.ByFraction = false;
  c.TargetShells = " 1200 ";
  c.Keep = false;
  c.Out = "/elsewhere/run 2";
  c.Options["er"] = " 0.02 ";
  expected = plate + QStringList{"--target-fraction", "0", "--target-shells", "1200", "--max-cycles", "600",
                                 "--no-keep", "--analysis-program", "/opt/OpenSees"};
  expected[2] = "/elsewhere/run 2";
  EXPECT_EQ(Args(c, {}, "/opt/OpenSees"), expected);

  // A described method: its own options when typed, no other method's; an
  // empty field leaves the method's own default.
  const window::BatchOffer offer = Described();
  // No method chosen yet: the program's default.
  EXPECT_EQ(Args(window::OptimizeChoices{}, offer).mid(13, 2), QStringList({"--method", "stiffest"}));
  window::OptimizeChoices beso;
  beso.Method = "beso";
  beso.Options["max-add"] = "0.02";
  beso.Options["rr"] = "0.3";
  expected = plate + QStringList{"--method", "beso", "--max-add", "0.02", "--target-fraction", "0.5",
                                 "--max-cycles", "600"};
  EXPECT_EQ(Args(beso, offer), expected);
  window::OptimizeChoices eso;
  eso.Method = "eso";
  EXPECT_EQ(Args(eso, offer).mid(13, 3), QStringList({"--method", "eso", "--target-fraction"}));
  // The filter radius applies to eso too.
  eso.Options["filter-radius"] = "1.5";
  eso.Options["max-add"] = "0.5";
  EXPECT_EQ(Args(eso, offer).mid(13, 5), QStringList({"--method", "eso", "--filter-radius", "1.5", "--target-fraction"}));
}

// Cases that set no Method are checked against the program's default, stiffest, which is why er
// can be refused in them without a choice of method. The lambdas capture nothing and so convert to
// the plain function pointer in the table.
TEST(OptimizeArguments, RefuseANumberThatIsNotOneOrOutOfItsRange) {
  struct {
    void (*set)(window::OptimizeChoices&);
    const char* message;
  } cases[] = {
      {[](window::OptimizeChoices& c) { c.Method = "eso"; c.Options["rr"] = "0,1"; },
       "First reject ratio RR: '0,1' is not a valid floating point value"},
      {[](window::OptimizeChoices& c) { c.Options["er"] = "2%"; }, "Evolution rate ER: '2%' is not a valid floating point value"},
      {[](window::OptimizeChoices& c) { c.Options["er"] = "1"; }, "Evolution rate ER: '1' must be above 0 and below 1"},
      {[](window::OptimizeChoices& c) { c.Method = "eso"; c.Options["filter-radius"] = "-2"; },
       "Filter radius: '-2' must be 0 or more"},
      {[](window::OptimizeChoices& c) { c.TargetFraction = "half"; },
       "Target alive fraction: 'half' is not a valid floating point value"},
      {[](window::OptimizeChoices& c) { c.TargetFraction = "2"; }, "Target alive fraction: '2' must be above 0 and below 1"},
      {[](window::OptimizeChoices& c) { c.TargetFraction = "0"; }, "Target alive fraction: '0' must be above 0 and below 1"},
      {[](window::OptimizeChoices& c) { c.ByFraction = false; c.TargetShells = "1.5"; },
       "Target alive shells: '1.5' is not a valid integer value"},
      {[](window::OptimizeChoices& c) { c.ByFraction = false; c.TargetShells = "0"; },
       "Target alive shells: '0' must be 1 or more"},
      {[](window::OptimizeChoices& c) { c.MaxCycles = "many"; }, "Cycles at most: 'many' is not a valid integer value"},
      {[](window::OptimizeChoices& c) { c.Out = " "; }, "Results folder: give a folder name"},
  };
  for (const auto& c : cases) {
    // Fresh choices for each case leave just one wrong entry, so the message can't come from a
    // field that an earlier case spoiled.
    window::OptimizeChoices choices;
    c.set(choices);
    EXPECT_EQ(testing_support::ErrorOf([&] { Args(choices, Described()); }), c.message);
  }
}

// Each option's row shows the chosen method's default, and only that
// method's options are open.
TEST(OptimizeDialog, ShowsTheChosenMethodsOwnOptionsAndDefaults) {
  window::OptimizeChoices initial;
  initial.Options["tolerance"] = "0.01";
  window::OptimizeDialog d(Described(), initial, "plate", nullptr);
  EXPECT_EQ(d.MethodBox->currentText(), "stiffest");  // no choice yet: the program's default
  struct Row {
    const char* key;
    const char* placeholder;  // empty: closed for the method
  };
  // The order counts: the box starts on stiffest, so each entry is a real change, and the
  // Choices() checks after the loop expect it to end on eso. er is open in both with different
  // defaults, 0.023 and 0.01, which shows that the placeholders are renewed on a change.
  const std::pair<const char*, std::vector<Row>> methods[] = {
      {"beso", {{"rr", ""}, {"er", "0.023"}, {"filter-radius", "1.8"}, {"max-add", "0.02"}, {"tolerance", "0.001"}}},
      {"eso", {{"rr", "0.01"}, {"er", "0.01"}, {"filter-radius", "0"}, {"max-add", ""}, {"tolerance", ""}}},
  };
  for (const auto& [method, rows] : methods) {
    d.MethodBox->setCurrentText(method);
    EXPECT_FALSE(d.MethodDescription->text().isEmpty()) << method;
    for (const Row& row : rows) {
      QLineEdit* e = d.OptionEdit(row.key);
      ASSERT_TRUE(e) << row.key;
      EXPECT_EQ(e->placeholderText(), row.placeholder) << method << " " << row.key;
      EXPECT_EQ(e->isEnabled(), *row.placeholder != 0) << method << " " << row.key;
    }
  }
  d.OptionEdit("er")->setText("0.05");
  const window::OptimizeChoices c = d.Choices();
  EXPECT_EQ(c.Method, "eso");
  EXPECT_EQ(c.Options.value("er"), "0.05");
  EXPECT_EQ(c.Options.value("tolerance"), "0.01");  // kept for when beso is chosen again
}

// Start with a field the check refuses: the dialog stays open on that field.
TEST(OptimizeDialog, ARefusedStartKeepsTheDialogOpenWithTheFieldMarked) {
  QStringList errors;
  static QStringList* shown = nullptr;
  shown = &errors;
  window::ShowErrorBox = [](const QString&, const QString& message) { *shown << message; };
  const window::BatchOffer offer = Described();
  window::OptimizeDialog d(offer, window::OptimizeChoices{}, "plate", nullptr);
  // The check builds the real argument list and drops it; what counts is the exception for a bad
  // field. offer is captured by reference and declared before the dialog, so it outlives it.
  d.Check = [&offer](const window::OptimizeChoices& c) { Args(c, offer); };
  struct {
    QLineEdit* edit;
    const char* text;
    const char* message;
  } cases[] = {
      {d.FractionEdit, "2", "Target alive fraction: '2' must be above 0 and below 1."},
      {d.MaxCyclesEdit, "x", "Cycles at most: 'x' is not a valid integer value."},
      {d.OptionEdit("er"), "1", "Evolution rate ER: '1' must be above 0 and below 1."},
  };
  // show() starts no modal loop, unlike exec(), so accept() can be called straight from the test
  // and its effect on the still open dialog examined.
  d.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    errors.clear();
    const QString before = c.edit->text();
    c.edit->setText(c.text);
    d.accept();
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].toStdString(), c.message);
    EXPECT_EQ(d.MarkedField(), c.edit);
    EXPECT_FALSE(c.edit->styleSheet().isEmpty());
    // Without this the next case would have two wrong fields, and the last accept() below couldn't
    // succeed.
    c.edit->setText(before);
  }
  errors.clear();
  d.accept();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.MarkedField(), nullptr);
  EXPECT_TRUE(d.FractionEdit->styleSheet().isEmpty()) << "the mark goes once the field is right";
  // ShowErrorBox is shared by the tests of this program, and the handler set above writes to a
  // list that ends with this test.
  window::ShowErrorBox = window::StandardErrorBox;
}

}  // namespace
