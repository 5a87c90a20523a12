#include "window/optimize_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/script_writer.h"
#include "base/error.h"
#include "base/files.h"
#include "model/convert.h"

namespace window {

BatchOffer ReadBatchOffer(const QString& help) {
  BatchOffer offer;
  offer.MethodOption = help.contains(QStringLiteral("--method"));
  if (offer.MethodOption && help.contains(QStringLiteral("beso"))) offer.Methods << QStringLiteral("beso");
  offer.FilterRadius = help.contains(QStringLiteral("--filter-radius"));
  offer.MaxAdd = help.contains(QStringLiteral("--max-add"));
  offer.Tolerance = help.contains(QStringLiteral("--tolerance"));
  return offer;
}

namespace {

QString Checked(const QString& text, const char* field, bool whole) {
  const QString t = text.trimmed();
  try {
    if (whole) esoplate::StrToInt(t.toStdString());
    else esoplate::StrToFloat(t.toStdString());
  } catch (const esoplate::Error& e) {
    throw esoplate::Error(std::string(field) + ": " + e.what());
  }
  return t;
}

QString Joined(const std::array<std::string, 4>& points) {
  QStringList list;
  for (const std::string& p : points) list << QString::fromStdString(p).trimmed();
  return list.join(',');
}

bool UsesRR(const QString& method) { return method == QStringLiteral("eso"); }

}  // namespace

std::string ResultsFolder(const OptimizeChoices& choices, const std::string& folder) {
  const std::string out = choices.Out.trimmed().toStdString();
  if (out.empty()) throw esoplate::Error("Results folder: give a folder name");
  return out.front() == '/' ? out : esoplate::JoinPath(folder, out);
}

QStringList OptimizeArguments(const commands::Fields& fields, const OptimizeChoices& c, const BatchOffer& offer,
                              const std::string& folder, const std::string& program) {
  QStringList a{QStringLiteral("optimize")};
  auto add = [&a](const char* option, const QString& value) { a << QString::fromLatin1(option) << value; };
  add("--out", QString::fromStdString(ResultsFolder(c, folder)));
  add("--nx", QString::fromStdString(fields.Nx).trimmed());
  add("--ny", QString::fromStdString(fields.Ny).trimmed());
  add("--supports", Joined(fields.Supports));
  add("--loads", Joined(fields.Loads));
  add("--direction", QString::fromStdString(analysis::DirectionCaptions.at(size_t(fields.Direction))));
  if (offer.MethodOption) add("--method", c.Method);
  if (UsesRR(c.Method)) add("--rr", Checked(c.RR, "First reject ratio RR", false));
  if (!c.ER.trimmed().isEmpty()) add("--er", Checked(c.ER, "Evolution rate ER", false));
  if (c.Method != QStringLiteral("eso")) {
    if (offer.FilterRadius && !c.FilterRadius.trimmed().isEmpty())
      add("--filter-radius", Checked(c.FilterRadius, "Filter radius", false));
    if (offer.MaxAdd && !c.MaxAdd.trimmed().isEmpty()) add("--max-add", Checked(c.MaxAdd, "Largest addition", false));
    if (offer.Tolerance && !c.Tolerance.trimmed().isEmpty())
      add("--tolerance", Checked(c.Tolerance, "Tolerance", false));
  }
  if (c.ByFraction) {
    add("--target-fraction", Checked(c.TargetFraction, "Target alive fraction", false));
  } else {
    // The shell count alone decides: the fraction's default would stop the run first.
    add("--target-fraction", QStringLiteral("0"));
    add("--target-shells", Checked(c.TargetShells, "Target alive shells", true));
  }
  add("--max-cycles", Checked(c.MaxCycles, "Cycles at most", true));
  if (!c.Keep) a << QStringLiteral("--no-keep");
  if (!program.empty()) add("--analysis-program", QString::fromStdString(program));
  return a;
}

OptimizeDialog::OptimizeDialog(const BatchOffer& offer, const OptimizeChoices& initial, const QString& plate,
                               QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("OptimizeDialog"));
  setWindowTitle(QStringLiteral("Optimize"));
  auto edit = [this](const char* name, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  MethodBox = new QComboBox(this);
  MethodBox->setObjectName(QStringLiteral("MethodBox"));
  MethodBox->addItems(offer.Methods);
  MethodBox->setCurrentIndex(std::max(0, int(offer.Methods.indexOf(initial.Method))));
  RREdit = edit("RREdit", initial.RR);
  EREdit = edit("EREdit", initial.ER);
  FilterRadiusEdit = edit("FilterRadiusEdit", initial.FilterRadius);
  MaxAddEdit = edit("MaxAddEdit", initial.MaxAdd);
  ToleranceEdit = edit("ToleranceEdit", initial.Tolerance);
  for (QLineEdit* e : {EREdit, FilterRadiusEdit, MaxAddEdit, ToleranceEdit}) e->setPlaceholderText(QStringLiteral("default"));
  FractionButton = new QRadioButton(QStringLiteral("Alive fraction"), this);
  FractionButton->setObjectName(QStringLiteral("FractionButton"));
  ShellsButton = new QRadioButton(QStringLiteral("Alive shells"), this);
  ShellsButton->setObjectName(QStringLiteral("ShellsButton"));
  auto* targets = new QButtonGroup(this);
  targets->addButton(FractionButton);
  targets->addButton(ShellsButton);
  FractionEdit = edit("FractionEdit", initial.TargetFraction);
  ShellsEdit = edit("ShellsEdit", initial.TargetShells);
  (initial.ByFraction ? FractionButton : ShellsButton)->setChecked(true);
  MaxCyclesEdit = edit("MaxCyclesEdit", initial.MaxCycles);
  KeepBox = new QCheckBox(QStringLiteral("Keep the support and load shells"), this);
  KeepBox->setObjectName(QStringLiteral("KeepBox"));
  KeepBox->setChecked(initial.Keep);
  OutEdit = edit("OutEdit", initial.Out);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Method"), MethodBox);
  form->addRow(QStringLiteral("First reject ratio RR"), RREdit);
  form->addRow(QStringLiteral("Evolution rate ER"), EREdit);
  if (offer.FilterRadius) form->addRow(QStringLiteral("Filter radius"), FilterRadiusEdit);
  if (offer.MaxAdd) form->addRow(QStringLiteral("Largest addition"), MaxAddEdit);
  if (offer.Tolerance) form->addRow(QStringLiteral("Tolerance"), ToleranceEdit);
  for (QLineEdit* e : {FilterRadiusEdit, MaxAddEdit, ToleranceEdit})
    if (!form->labelForField(e)) e->hide();
  auto* fraction = new QHBoxLayout;
  fraction->addWidget(FractionButton);
  fraction->addWidget(FractionEdit);
  auto* shells = new QHBoxLayout;
  shells->addWidget(ShellsButton);
  shells->addWidget(ShellsEdit);
  form->addRow(QStringLiteral("Stop at"), fraction);
  form->addRow(QString(), shells);
  form->addRow(QStringLiteral("Cycles at most"), MaxCyclesEdit);
  form->addRow(QString(), KeepBox);
  form->addRow(QStringLiteral("Results folder"), OutEdit);

  auto* about = new QLabel(plate, this);
  about->setObjectName(QStringLiteral("PlateLabel"));
  about->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Start"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(about);
  layout->addLayout(form);
  layout->addWidget(buttons);

  connect(MethodBox, &QComboBox::currentIndexChanged, this, [this] { MethodChanged(); });
  connect(FractionButton, &QRadioButton::toggled, this, [this] { TargetChanged(); });
  MethodChanged();
  TargetChanged();
}

void OptimizeDialog::MethodChanged() {
  const bool eso = MethodBox->currentText() == QStringLiteral("eso");
  RREdit->setEnabled(UsesRR(MethodBox->currentText()));
  for (QLineEdit* e : {FilterRadiusEdit, MaxAddEdit, ToleranceEdit}) e->setEnabled(!eso);
}

void OptimizeDialog::TargetChanged() {
  FractionEdit->setEnabled(FractionButton->isChecked());
  ShellsEdit->setEnabled(!FractionButton->isChecked());
}

OptimizeChoices OptimizeDialog::Choices() const {
  OptimizeChoices c;
  c.Method = MethodBox->currentText();
  c.RR = RREdit->text();
  c.ER = EREdit->text();
  c.ByFraction = FractionButton->isChecked();
  c.TargetFraction = FractionEdit->text();
  c.TargetShells = ShellsEdit->text();
  c.MaxCycles = MaxCyclesEdit->text();
  c.Keep = KeepBox->isChecked();
  c.FilterRadius = FilterRadiusEdit->text();
  c.MaxAdd = MaxAddEdit->text();
  c.Tolerance = ToleranceEdit->text();
  c.Out = OutEdit->text();
  return c;
}

}  // namespace window
