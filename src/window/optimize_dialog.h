// "Optimize…": the options of `esoplate-batch optimize` a user sets, and the
// argument list that runs it for the window's plate.
//
// The batch program is asked for its --help once per dialog: a method it
// lists (say beso) and the options it names are offered, nothing else, so
// the window never passes an option the program beside it does not know.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <string>

#include "commands/commands.h"

namespace window {

/// What the batch program beside us offers, read from its --help text.
struct BatchOffer {
  QStringList Methods = {QStringLiteral("eso")};  ///< first is the default
  bool MethodOption = false;                      ///< --method
  bool FilterRadius = false, MaxAdd = false, Tolerance = false;  ///< the methods' own options
};

/// Reads the offer from a --help text.
BatchOffer ReadBatchOffer(const QString& help);

/// The dialog's fields, as text; an empty optional field leaves the
/// program's own default.
struct OptimizeChoices {
  QString Method = QStringLiteral("eso");
  QString RR = QStringLiteral("0.01");  ///< first reject ratio (eso)
  QString ER;  ///< evolution rate; empty: the method's own (eso 0.01 a steady state, beso 2.3 % a cycle)
  bool ByFraction = true;               ///< target: fraction, else shell count
  QString TargetFraction = QStringLiteral("0.5");
  QString TargetShells;
  QString MaxCycles = QStringLiteral("200");
  bool Keep = true;  ///< keep support and load shells
  QString FilterRadius, MaxAdd, Tolerance;
  QString Out = QStringLiteral("run");  ///< results folder, relative to the plate's folder
};

/// `optimize ...` for the plate's fields and the choices, with --out made
/// absolute in `folder` and --analysis-program when `program` is set.
/// Throws esoplate::Error naming the field whose number is not valid.
QStringList OptimizeArguments(const commands::Fields& fields, const OptimizeChoices& choices,
                              const BatchOffer& offer, const std::string& folder, const std::string& program);

/// Absolute results folder of the choices in `folder`.
std::string ResultsFolder(const OptimizeChoices& choices, const std::string& folder);

class OptimizeDialog : public QDialog {
  Q_OBJECT
public:
  /// `plate` is a one-line description of the plate it runs on.
  OptimizeDialog(const BatchOffer& offer, const OptimizeChoices& initial, const QString& plate, QWidget* parent);

  OptimizeChoices Choices() const;

  QComboBox* MethodBox;
  QLineEdit *RREdit, *EREdit, *FractionEdit, *ShellsEdit, *MaxCyclesEdit, *OutEdit;
  QLineEdit *FilterRadiusEdit, *MaxAddEdit, *ToleranceEdit;
  QRadioButton *FractionButton, *ShellsButton;
  QCheckBox* KeepBox;

private:
  void MethodChanged();
  void TargetChanged();
};

}  // namespace window
