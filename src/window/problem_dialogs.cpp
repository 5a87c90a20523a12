/*
 * Asks the user for what problem editing needs, a force, a file, a line of text or an answer about
 * unsaved edits, and shows the list of load cases. The questions are reached through replaceable
 * function pointers, so callers go through AskForce and its siblings rather than the standard
 * functions. The load case dialog holds no problem of its own: Show fills it from the one passed
 * in, and its buttons and row changes only call the functions its owner has set.
 */
#include "window/problem_dialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cmath>

#include "base/error.h"
#include "window/application.h"

namespace window {

void ForceComponents(double size, double degrees, double& fx, double& fz) {
  // The axes' directions exactly: cos(90°) in floating point is not 0.
  const double turn = std::fmod(std::fmod(degrees, 360) + 360, 360);
  // The two fmod calls fold any finite angle into 0 up to 360, negative ones included: -90 becomes
  // 270, which gives fx = 0 and fz = -size, and 450 becomes 90.
  if (turn == 0)
    fx = size, fz = 0;
  else if (turn == 90)
    fx = 0, fz = size;
  else if (turn == 180)
    fx = -size, fz = 0;
  else if (turn == 270)
    fx = 0, fz = -size;
  else {
    // A size of 100 at 30 degrees gives about fx = 86.6 and fz = 50.
    const double r = degrees * M_PI / 180;
    fx = size * std::cos(r);
    fz = size * std::sin(r);
  }
}

bool StandardForceDialog(QWidget* parent, int nodes, double& fx, double& fz) {
  // Static, so the next call in the same run starts from the last accepted entries. They are kept
  // as text and shown just as the user typed them.
  static QString lastSize = QStringLiteral("100000"), lastAngle = QStringLiteral("-90");
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("ForceDialog"));
  dialog.setWindowTitle(QStringLiteral("Load"));
  auto* form = new QFormLayout(&dialog);
  form->addRow(new QLabel(QStringLiteral("A total force spread evenly over %1 node%2.")
                              .arg(nodes)
                              .arg(nodes == 1 ? QString() : QStringLiteral("s"))));
  auto* size = new QLineEdit(lastSize);
  size->setObjectName(QStringLiteral("ForceSize"));
  auto* angle = new QLineEdit(lastAngle);
  angle->setObjectName(QStringLiteral("ForceDirection"));
  form->addRow(QStringLiteral("Total force (N)"), size);
  form->addRow(QStringLiteral("Direction (degrees from +X; -90 down)"), angle);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form->addRow(buttons);
  // OK closes the dialog whatever the fields hold. The numbers are read only afterwards, so a bad
  // one ends in an exception with the dialog already gone.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  size->selectAll();
  size->setFocus();
  if (dialog.exec() != QDialog::Accepted) return false;
  bool sizeOk = false, angleOk = false;
  const double s = size->text().trimmed().toDouble(&sizeOk), a = angle->text().trimmed().toDouble(&angleOk);
  // The comparison is written as !(s > 0) so that NaN is refused too. The sign of the load comes
  // from the direction, never from the size.
  if (!sizeOk || !(s > 0) || !std::isfinite(s)) throw esoplate::Error("Total force: give a number above 0");
  if (!angleOk || !std::isfinite(a)) throw esoplate::Error("Direction: give an angle in degrees");
  // Remembered only once both numbers have passed, so a refused entry is not offered again.
  lastSize = size->text().trimmed();
  lastAngle = angle->text().trimmed();
  ForceComponents(s, a, fx, fz);
  return true;
}

ForceFunction AskForce = StandardForceDialog;

// Save is the default button. Closing the box with Escape counts as Cancel.
int StandardUnsavedBox(QWidget* parent, const QString& name) {
  return QMessageBox::question(parent, QStringLiteral("Unsaved problem"),
                               QStringLiteral("The problem %1 has edits that are not saved. Save them?").arg(name),
                               QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
}

UnsavedFunction AskUnsaved = StandardUnsavedBox;

OpenFileFunction AskOpenFileName = [](QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, folder, filter);
};

// The text is both the initial answer and the result. It is overwritten only on OK, and an empty
// answer given with OK still returns true.
TextFunction AskText = [](QWidget* parent, const QString& caption, const QString& label, QString& text) {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, text, &ok);
  if (ok) text = answer;
  return ok;
};

LoadCasesDialog::LoadCasesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LoadCasesDialog"));
  setWindowTitle(QStringLiteral("Load Cases"));
  auto* layout = new QVBoxLayout(this);
  List = new QListWidget(this);
  List->setObjectName(QStringLiteral("LoadCaseList"));
  layout->addWidget(List);
  auto* row = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default otherwise, and Enter would press one of them.
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
  };
  AddButton = button("AddCaseButton", "Add");
  RenameButton = button("RenameCaseButton", "Rename\u2026");
  WeightButton = button("WeightCaseButton", "Weight\u2026");
  DeleteButton = button("DeleteCaseButton", "Delete");
  layout->addLayout(row);
  // Captured by value in the connections below, since this local is gone when a click arrives. The
  // functions themselves are read at the click, so they can be set after construction; an unset
  // one does nothing.
  auto call = [](const std::function<void()>& f) {
    window::Dispatch([&] {
      if (f) f();
    });
  };
  connect(AddButton, &QPushButton::clicked, this, [this, call] { call(Add); });
  connect(RenameButton, &QPushButton::clicked, this, [this, call] { call(Rename); });
  connect(WeightButton, &QPushButton::clicked, this, [this, call] { call(Weight); });
  connect(DeleteButton, &QPushButton::clicked, this, [this, call] { call(Delete); });
  // The row is -1 when the list has no current row, which is no case to select.
  connect(List, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && Select) window::Dispatch([&] { Select(row); });
  });
}

void LoadCasesDialog::Show(const model::Problem& problem, int selected) {
  // Clearing and refilling the list changes the current row. Without the blocker each such change
  // would call Select as if the user had clicked.
  const QSignalBlocker quiet(List);
  List->clear();
  // The count is of nodal forces, so one load spread over 5 nodes shows as 5 forces.
  for (const model::LoadCase& c : problem.Cases)
    List->addItem(QStringLiteral("%1   (weight %2, %3 force%4)")
                      .arg(QString::fromStdString(c.Name))
                      .arg(c.Weight)
                      .arg(c.Forces.size())
                      .arg(c.Forces.size() == 1 ? QString() : QStringLiteral("s")));
  List->setCurrentRow(selected);
  // A problem keeps at least one case; ProblemEditor::DeleteCase refuses the last one as well.
  DeleteButton->setEnabled(problem.Cases.size() > 1);
}

}  // namespace window
