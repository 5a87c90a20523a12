/*
 * Reads what the batch program offers from its JSON description, lets the user choose among it in
 * a dialog, and turns the choices into command-line arguments. The offer drives all three steps:
 * its methods fill the dialog, and its option bounds decide which typed values are accepted.
 * Choices stay as typed text until the arguments are built, which is where they are checked. A
 * refused value raises an error that begins with its field's label, and the dialog uses that
 * prefix to find the field to mark.
 */
#include "window/optimize_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

#include "analysis/script_writer.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "model/convert.h"
#include "window/application.h"

namespace window {

// Twelve significant digits hide binary rounding noise: 0.30000000000000004 reads 0.3.
QString OptionOffer::DefaultText() const { return QString::number(Default, 'g', 12); }

// The result points into this method's own list, so it holds as long as that list is neither
// changed nor destroyed; null means the method has no such option.
const OptionOffer* MethodOffer::Option(const QString& key) const {
  for (const OptionOffer& o : Options)
    if (o.Key == key) return &o;
  return nullptr;
}

const MethodOffer* BatchOffer::Method(const QString& name) const {
  for (const MethodOffer& m : Methods)
    if (m.Name == name) return &m;
  return nullptr;
}

// Keys come in order of first appearance and without repeats, so methods that share a key share
// one row of the dialog and the text typed there.
QStringList BatchOffer::Keys() const {
  QStringList keys;
  for (const MethodOffer& m : Methods)
    for (const OptionOffer& o : m.Options)
      if (!keys.contains(o.Key)) keys << o.Key;
  return keys;
}

// Text that is not a JSON object gives an empty offer rather than an error; the dialog then
// disables the method box and the arguments name no method.
BatchOffer ReadBatchOffer(const QByteArray& describe) {
  BatchOffer offer;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(describe, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return offer;
  const QJsonObject root = document.object();
  // A bound that is absent or not a number means no limit on that side.
  auto bound = [](const QJsonValue& v) { return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt; };
  for (const QJsonValue& value : root[QStringLiteral("methods")].toArray()) {
    const QJsonObject m = value.toObject();
    MethodOffer method;
    method.Name = m[QStringLiteral("name")].toString();
    method.Step = m[QStringLiteral("step")].toString();
    method.Description = m[QStringLiteral("description")].toString();
    // Only a name that is an option's value as it stands is offered.
    if (method.Name.isEmpty() || method.Name.startsWith('-') || method.Name.contains(QRegularExpression("\\s")))
      continue;
    for (const QJsonValue& v : m[QStringLiteral("options")].toArray()) {
      const QJsonObject o = v.toObject();
      OptionOffer option;
      option.Key = o[QStringLiteral("key")].toString();
      // The key becomes part of an argument as "--" plus key, so an option is skipped unless its
      // key has this plain form: "max-step" passes, "Max" and "-x" do not.
      if (!QRegularExpression(QStringLiteral("^[a-z][a-z0-9-]*$")).match(option.Key).hasMatch()) continue;
      option.Whole = o[QStringLiteral("kind")].toString() == QStringLiteral("whole");
      option.Default = o[QStringLiteral("default")].toDouble();
      option.Min = bound(o[QStringLiteral("min")]);
      option.Max = bound(o[QStringLiteral("max")]);
      // A bound counts as included unless the description says otherwise.
      option.MinIncluded = o[QStringLiteral("min-included")].toBool(true);
      option.MaxIncluded = o[QStringLiteral("max-included")].toBool(true);
      // This text serves messages and tooltips; the test itself uses Min and Max.
      option.Range = o[QStringLiteral("range")].toString();
      option.Label = o[QStringLiteral("label")].toString();
      // The label must not be empty, since it opens the error messages by which the dialog finds
      // the field.
      if (option.Label.isEmpty()) option.Label = option.Key;
      option.Help = o[QStringLiteral("help")].toString();
      method.Options << option;
    }
    offer.Methods << method;
  }
  offer.Default = root[QStringLiteral("default")].toString();
  // The default may name a method that was skipped above or never listed; the first one kept then
  // takes its place, so the default is empty just when there are no methods.
  if (!offer.Method(offer.Default)) offer.Default = offer.Methods.isEmpty() ? QString() : offer.Methods.front().Name;
  return offer;
}

QString StepLabel(const BatchOffer& offer, const QString& method) {
  const MethodOffer* m = offer.Method(method);
  return m && !m->Step.isEmpty() ? m->Step : QStringLiteral("RR");
}

namespace {

// Parses the text merely to test it and returns the trimmed text itself, so the program receives
// the number as it was typed. A parse error is thrown again with the field's name and ": " in
// front, the form FieldOf looks for.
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

// Empty points keep their place, so the position still tells which point is which: "3", "", "7",
// "" becomes "3,,7,".
QString Joined(const std::array<std::string, 4>& points) {
  QStringList list;
  for (const std::string& p : points) list << QString::fromStdString(p).trimmed();
  return list.join(',');
}

// The option's text, a number of its kind within its range.
QString CheckedOption(const QString& text, const OptionOffer& o) {
  const std::string label = o.Label.toStdString();
  const QString t = Checked(text, label.c_str(), o.Whole);
  const double v = o.Whole ? esoplate::StrToInt(t.toStdString()) : esoplate::StrToFloat(t.toStdString());
  // A missing bound lets everything through on its side. With a minimum of 0 excluded and a
  // maximum of 1 included, 0 is refused and 1 is accepted.
  const bool inside = (!o.Min || (o.MinIncluded ? v >= *o.Min : v > *o.Min)) &&
                      (!o.Max || (o.MaxIncluded ? v <= *o.Max : v < *o.Max));
  if (!inside)
    throw esoplate::Error(label + ": " + esoplate::Quoted(t.toStdString()) + " " +
                          (o.Range.isEmpty() ? std::string("is out of range") : o.Range.toStdString()));
  return t;
}

}  // namespace

// A path starting with "/" is used as it stands, while "run1" is placed inside `folder`. Blank
// text is refused before `front()`, which needs at least one character.
std::string ResultsFolder(const OptimizeChoices& choices, const std::string& folder) {
  const std::string out = choices.Out.trimmed().toStdString();
  if (out.empty()) throw esoplate::Error(std::string(OutField) + ": give a folder name");
  return out.front() == '/' ? out : esoplate::JoinPath(folder, out);
}

namespace {

// The method, its typed options, the target, the cycles and the analysis program.
void AddChoices(QStringList& a, const OptimizeChoices& c, const BatchOffer& offer, const std::string& program) {
  auto add = [&a](const char* option, const QString& value) { a << QString::fromLatin1(option) << value; };
  // The chosen method and the options of its own that were typed; a
  // program that describes no method runs its own default.
  if (const MethodOffer* m = offer.Method(c.Method.isEmpty() ? offer.Default : c.Method)) {
    add("--method", m->Name);
    for (const OptionOffer& o : m->Options) {
      const QString text = c.Options.value(o.Key).trimmed();
      // A blank field sends nothing, leaving the program's default in force.
      if (!text.isEmpty()) a << QStringLiteral("--") + o.Key << CheckedOption(text, o);
    }
  }
  if (c.ByFraction) {
    const QString f = Checked(c.TargetFraction, FractionField, false);
    const double v = esoplate::StrToFloat(f.toStdString());
    // Written as a negation so that a NaN, which fails every comparison, would be refused as well;
    // 0 and 1 themselves are refused too.
    if (!(v > 0 && v < 1))
      throw esoplate::Error(std::string(FractionField) + ": " + esoplate::Quoted(f.toStdString()) +
                            " must be above 0 and below 1");
    add("--target-fraction", f);
  } else {
    // The shell count alone decides: the fraction's default would stop the run first.
    add("--target-fraction", QStringLiteral("0"));
    const QString n = Checked(c.TargetShells, ShellsField, true);
    if (esoplate::StrToInt(n.toStdString()) < 1)
      throw esoplate::Error(std::string(ShellsField) + ": " + esoplate::Quoted(n.toStdString()) + " must be 1 or more");
    add("--target-shells", n);
  }
  add("--max-cycles", Checked(c.MaxCycles, CyclesField, true));
  if (!c.Keep) a << QStringLiteral("--no-keep");
  // An empty program name leaves the option out.
  if (!program.empty()) add("--analysis-program", QString::fromStdString(program));
}

}  // namespace

// The field texts are trimmed but not checked here, unlike the choices. Each field option must
// keep exactly one value after it, because LiveArguments removes them in pairs.
QStringList OptimizeArguments(const commands::Fields& fields, const OptimizeChoices& c, const BatchOffer& offer,
                              const std::string& folder, const std::string& program) {
  QStringList a{QStringLiteral("optimize")};
  auto add = [&a](const char* option, const QString& value) { a << QString::fromLatin1(option) << value; };
  add("--out", QString::fromStdString(ResultsFolder(c, folder)));
  add("--nx", QString::fromStdString(fields.Nx).trimmed());
  add("--ny", QString::fromStdString(fields.Ny).trimmed());
  add("--supports", Joined(fields.Supports));
  add("--loads", Joined(fields.Loads));
  // `at` throws for a direction outside the table; a negative one turns into a huge index and
  // throws too.
  add("--direction", QString::fromStdString(analysis::DirectionCaptions.at(size_t(fields.Direction))));
  AddChoices(a, c, offer, program);
  return a;
}

QStringList ProblemArguments(const std::string& problemFile, const OptimizeChoices& c, const BatchOffer& offer,
                             const std::string& folder, const std::string& program) {
  QStringList a{QStringLiteral("optimize"), QStringLiteral("--problem"), QString::fromStdString(problemFile),
                QStringLiteral("--out"), QString::fromStdString(ResultsFolder(c, folder))};
  AddChoices(a, c, offer, program);
  return a;
}

OptimizeDialog::OptimizeDialog(const BatchOffer& offer, const OptimizeChoices& initial, const QString& plate,
                               QWidget* parent)
    : QDialog(parent), offer_(offer) {
  setObjectName(QStringLiteral("OptimizeDialog"));
  setWindowTitle(QStringLiteral("Optimize"));
  auto edit = [this](const QString& name, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(name);
    return e;
  };
  MethodBox = new QComboBox(this);
  MethodBox->setObjectName(QStringLiteral("MethodBox"));
  for (const MethodOffer& m : offer.Methods) MethodBox->addItem(m.Name);
  if (offer.Methods.isEmpty()) {
    // This text is for display; Choices does not return it as a method.
    MethodBox->addItem(QStringLiteral("the program's own"));
    MethodBox->setEnabled(false);
  }
  // A remembered method that is no longer offered gives way to the default, and if that is not
  // found either, findText's -1 is raised to the first entry.
  const int chosen = MethodBox->findText(offer.Method(initial.Method) ? initial.Method : offer.Default);
  MethodBox->setCurrentIndex(std::max(0, chosen));
  MethodDescription = new QLabel(this);
  MethodDescription->setObjectName(QStringLiteral("MethodDescription"));
  MethodDescription->setWordWrap(true);
  FractionButton = new QRadioButton(QStringLiteral("Alive fraction"), this);
  FractionButton->setObjectName(QStringLiteral("FractionButton"));
  ShellsButton = new QRadioButton(QStringLiteral("Alive shells"), this);
  ShellsButton->setObjectName(QStringLiteral("ShellsButton"));
  // The group keeps the two buttons exclusive, so checking one unchecks the other.
  auto* targets = new QButtonGroup(this);
  targets->addButton(FractionButton);
  targets->addButton(ShellsButton);
  FractionEdit = edit(QStringLiteral("FractionEdit"), initial.TargetFraction);
  ShellsEdit = edit(QStringLiteral("ShellsEdit"), initial.TargetShells);
  (initial.ByFraction ? FractionButton : ShellsButton)->setChecked(true);
  MaxCyclesEdit = edit(QStringLiteral("MaxCyclesEdit"), initial.MaxCycles);
  KeepBox = new QCheckBox(QStringLiteral("Keep the support and load shells"), this);
  KeepBox->setObjectName(QStringLiteral("KeepBox"));
  KeepBox->setChecked(initial.Keep);
  OutEdit = edit(QStringLiteral("OutEdit"), initial.Out);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Method"), MethodBox);
  form->addRow(QString(), MethodDescription);
  // A row per option of any method; the chosen method's own are open.
  for (const QString& key : offer.Keys()) {
    QLineEdit* e = edit(QStringLiteral("Option-") + key, initial.Options.value(key));
    auto* label = new QLabel(this);
    optionEdits_[key] = e;
    optionLabels_[key] = label;
    form->addRow(label, e);
  }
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
  // `accept` is virtual, so this connection reaches the override below and its check runs before
  // the dialog closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(about);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // Connected after the box is filled and set, so neither handler runs while rows are still
  // missing; the two calls below then set the first state. Watching one radio button is enough,
  // since it toggles whichever of the pair is chosen.
  connect(MethodBox, &QComboBox::currentIndexChanged, this, [this] { MethodChanged(); });
  connect(FractionButton, &QRadioButton::toggled, this, [this] { TargetChanged(); });
  MethodChanged();
  TargetChanged();
}

QLineEdit* OptimizeDialog::OptionEdit(const QString& key) const { return optionEdits_.value(key, nullptr); }

// Matches the start of an error message against the fixed fields and the chosen method's options,
// and returns null when none fits. The ": " after the label matters: a label "Step" must not claim
// a message that begins "Step size: ".
QLineEdit* OptimizeDialog::FieldOf(const QString& message) const {
  QList<std::pair<QString, QLineEdit*>> fields{{QString::fromLatin1(FractionField), FractionEdit},
                                               {QString::fromLatin1(ShellsField), ShellsEdit},
                                               {QString::fromLatin1(CyclesField), MaxCyclesEdit},
                                               {QString::fromLatin1(OutField), OutEdit}};
  if (const MethodOffer* m = offer_.Method(MethodBox->currentText()))
    for (const OptionOffer& o : m->Options) fields.append({o.Label, OptionEdit(o.Key)});
  for (const auto& [label, edit] : fields)
    if (edit && message.startsWith(label + QStringLiteral(": "))) return edit;
  return nullptr;
}

void OptimizeDialog::accept() {
  // The previous mark goes first, so a field corrected since the last try does not stay coloured.
  if (marked_) marked_->setStyleSheet(QString());
  marked_ = nullptr;
  // Without a Check the dialog closes at once. With one, an esoplate::Error keeps it open, as the
  // return below skips QDialog::accept.
  if (Check) try {
      Check(Choices());
    } catch (const esoplate::Error& e) {
      // The dialog stays open on the field to correct.
      const QString message = QString::fromUtf8(e.what());
      marked_ = FieldOf(message);
      if (marked_) {
        marked_->setStyleSheet(QStringLiteral("QLineEdit { background: #ffd6d6; }"));
        marked_->setFocus();
        marked_->selectAll();
      }
      ShowError(message);
      return;
    }
  QDialog::accept();
}

// Disables the rows the chosen method lacks but leaves their text alone, so switching back finds
// it again. Such text does no harm meanwhile: AddChoices reads the chosen method's options and no
// others.
void OptimizeDialog::MethodChanged() {
  const MethodOffer* method = offer_.Method(MethodBox->currentText());
  MethodDescription->setText(method ? method->Description : QString());
  for (auto it = optionEdits_.begin(); it != optionEdits_.end(); ++it) {
    const OptionOffer* own = method ? method->Option(it.key()) : nullptr;
    // The label of the method that has it, for a row the chosen one lacks.
    const OptionOffer* any = own;
    for (const MethodOffer& m : offer_.Methods)
      if (!any) any = m.Option(it.key());
    optionLabels_[it.key()]->setText(any ? any->Label : it.key());
    it.value()->setEnabled(own != nullptr);
    // Left empty, the field takes the default it shows.
    it.value()->setPlaceholderText(own ? own->DefaultText() : QString());
    QString tip;
    if (own) tip = own->Help + (own->Range.isEmpty() ? QString() : QStringLiteral("; ") + own->Range);
    it.value()->setToolTip(tip);
  }
}

// The disabled field keeps its text, and AddChoices checks just the target that is selected.
void OptimizeDialog::TargetChanged() {
  FractionEdit->setEnabled(FractionButton->isChecked());
  ShellsEdit->setEnabled(!FractionButton->isChecked());
}

// Returns the texts untrimmed and unchecked, including those of disabled rows, so reopening the
// dialog with these choices restores what was typed.
OptimizeChoices OptimizeDialog::Choices() const {
  OptimizeChoices c;
  // With no methods offered the box holds a display text, so the default-constructed value is used
  // instead.
  c.Method = offer_.Methods.isEmpty() ? OptimizeChoices{}.Method : MethodBox->currentText();
  for (auto it = optionEdits_.begin(); it != optionEdits_.end(); ++it) c.Options[it.key()] = it.value()->text();
  c.ByFraction = FractionButton->isChecked();
  c.TargetFraction = FractionEdit->text();
  c.TargetShells = ShellsEdit->text();
  c.MaxCycles = MaxCyclesEdit->text();
  c.Keep = KeepBox->isChecked();
  c.Out = OutEdit->text();
  return c;
}

}  // namespace window
