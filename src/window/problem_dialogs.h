// The small dialogs of problem editing: the force of a load, the list of
// load cases, and the question before unsaved edits are dropped. Each asking
// function is a pointer tests replace to answer without a modal loop.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <functional>

#include "model/problem.h"

namespace window {

/// Asks for a total force put on `nodes` nodes: its size and its direction
/// in degrees from +X, counter-clockwise (-90 pushes down). False when
/// cancelled; else (fx, fz) is the total.
using ForceFunction = bool (*)(QWidget* parent, int nodes, double& fx, double& fz);
extern ForceFunction AskForce;
bool StandardForceDialog(QWidget* parent, int nodes, double& fx, double& fz);

/// The components of a force of `size` at `degrees` from +X; exact along the axes.
void ForceComponents(double size, double degrees, double& fx, double& fz);

/// Asks what to do with unsaved edits of the problem `name`: QMessageBox::Save,
/// Discard or Cancel.
using UnsavedFunction = int (*)(QWidget* parent, const QString& name);
extern UnsavedFunction AskUnsaved;
int StandardUnsavedBox(QWidget* parent, const QString& name);

/// Asks for an existing file to read; empty when cancelled.
using OpenFileFunction = QString (*)(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter);
extern OpenFileFunction AskOpenFileName;

/// Asks for a line of text (a case's name, its weight); false when cancelled.
using TextFunction = bool (*)(QWidget* parent, const QString& caption, const QString& label, QString& text);
extern TextFunction AskText;

/// The load cases: one row per case with its weight; the selected row is
/// the case drawn and loaded. The buttons call the window's edits.
class LoadCasesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LoadCasesDialog(QWidget* parent);
  /// Shows the problem's cases, `selected` selected.
  void Show(const model::Problem& problem, int selected);

  std::function<void()> Add, Rename, Weight, Delete;
  std::function<void(int)> Select;

  QListWidget* List;
  QPushButton *AddButton, *RenameButton, *WeightButton, *DeleteButton;
};

}  // namespace window
