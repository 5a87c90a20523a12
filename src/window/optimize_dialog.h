// "Optimize…": the options of `esoplate-batch optimize` a user sets, and the
// argument list that runs it for the window's plate.
//
// The batch program is asked for its methods' descriptions once per dialog
// (`optimize --describe`, JSON): the methods it describes and their options
// are offered, with their defaults and ranges, nothing else, so the window
// never passes an option the program beside it does not know. A program
// that describes none runs its own default method with its defaults.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QRadioButton>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "commands/commands.h"

namespace window {

/// One option of a method as the batch program describes it.
struct OptionOffer {
  QString Key;                ///< the option is --Key
  bool Whole = false;         ///< a whole number, else any number
  double Default = 0;
  std::optional<double> Min, Max;  ///< none: no bound
  bool MinIncluded = true, MaxIncluded = true;
  QString Range;              ///< "must be above 0" as the program words it
  QString Label, Help;        ///< the dialog's row and its tip

  /// The default as the dialog shows it.
  QString DefaultText() const;
};

struct MethodOffer {
  QString Name, Step, Description;
  QList<OptionOffer> Options;
  const OptionOffer* Option(const QString& key) const;
};

/// What the batch program beside us offers, from its description.
struct BatchOffer {
  QList<MethodOffer> Methods;  ///< empty: it describes none
  QString Default;             ///< the method it runs when none is named
  const MethodOffer* Method(const QString& name) const;
  /// The keys of every method's options, each once, in the order described.
  QStringList Keys() const;
};

/// Reads the offer from `optimize --describe`'s output; anything that is not
/// such a description offers nothing.
BatchOffer ReadBatchOffer(const QByteArray& describe);

/// The name of the step a run of `method` reports (RR, Threshold); "RR" when
/// the program does not describe the method.
QString StepLabel(const BatchOffer& offer, const QString& method);

/// The dialog's fields, as text; an empty option leaves the method's own
/// default.
struct OptimizeChoices {
  QString Method;  ///< empty: the default method of the batch program
  QMap<QString, QString> Options;           ///< the methods' options by key
  bool ByFraction = true;                   ///< target: fraction, else shell count
  QString TargetFraction = QStringLiteral("0.5");
  QString TargetShells;
  QString MaxCycles = QStringLiteral("600");
  bool Keep = true;  ///< keep support and load shells
  QString Out = QStringLiteral("run");  ///< results folder, relative to the plate's folder
};

/// The dialog's own fields, as their errors name them.
inline constexpr const char* FractionField = "Target alive fraction";
inline constexpr const char* ShellsField = "Target alive shells";
inline constexpr const char* CyclesField = "Cycles at most";
inline constexpr const char* OutField = "Results folder";

/// `optimize ...` for the plate's fields and the choices, with --out made
/// absolute in `folder` and --analysis-program when `program` is set. Only
/// the chosen method's options the offer describes are passed.
/// Throws esoplate::Error naming the field whose number is not valid or out
/// of the range the description gives.
QStringList OptimizeArguments(const commands::Fields& fields, const OptimizeChoices& choices,
                              const BatchOffer& offer, const std::string& folder, const std::string& program);

/// The same for a problem file: `optimize --problem FILE --out …` and the choices.
QStringList ProblemArguments(const std::string& problemFile, const OptimizeChoices& choices,
                             const BatchOffer& offer, const std::string& folder, const std::string& program);

/// Absolute results folder of the choices in `folder`.
std::string ResultsFolder(const OptimizeChoices& choices, const std::string& folder);

class OptimizeDialog : public QDialog {
  Q_OBJECT
public:
  /// `plate` is a one-line description of the plate it runs on.
  OptimizeDialog(const BatchOffer& offer, const OptimizeChoices& initial, const QString& plate, QWidget* parent);

  OptimizeChoices Choices() const;
  /// The field of a method's option; null when no method has it.
  QLineEdit* OptionEdit(const QString& key) const;
  /// The field an error names by its caption ("Cycles at most: ..."); null: none.
  QLineEdit* FieldOf(const QString& message) const;
  /// The field marked by the last refused Start; null: none.
  QLineEdit* MarkedField() const { return marked_; }

  /// Start checks the choices with it (throwing esoplate::Error naming the
  /// field); a refusal keeps the dialog open with that field marked.
  std::function<void(const OptimizeChoices&)> Check;

  void accept() override;

  QComboBox* MethodBox;
  QLabel* MethodDescription;
  QLineEdit *FractionEdit, *ShellsEdit, *MaxCyclesEdit, *OutEdit;
  QRadioButton *FractionButton, *ShellsButton;
  QCheckBox* KeepBox;

private:
  void MethodChanged();
  void TargetChanged();

  BatchOffer offer_;
  QMap<QString, QLineEdit*> optionEdits_;
  QMap<QString, QLabel*> optionLabels_;
  QLineEdit* marked_ = nullptr;
};

}  // namespace window
