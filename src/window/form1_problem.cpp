// The window's problem: the fields' plate, or a problem file's or one edited
// on the drawing; its menus, its tool strip, the edits a press and a drag
// make, and its file.
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/files.h"
#include "display/picking.h"
#include "display/problem_view.h"
#include "display/view.h"
#include "model/problem_file.h"
#include "window/application.h"
#include "window/form1.h"
#include "window/result_files.h"

namespace {

const char* const BaseTitle = "OpenSEES Topology optimization";

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Returns a copy, so callers keep a fixed snapshot while the editor or the fields change. While
// the fields hold the plate it is built anew from their texts on each call, which is why callers
// fetch it before they change anything.
model::Problem TForm1::CurrentProblem() const {
  if (problemActive_) return Editor.Problem();
  return commands::ProblemOf(ReadFields());
}

// Builds the menus, the strip and their connections on top of controls that must exist already:
// FileMenu, RunMenu, ViewMenu, the save and optimize actions, Image1 and the fields. The fields
// must also hold a valid plate by then, since filling CaseBox calls CurrentProblem, which throws
// otherwise.
void TForm1::CreateProblemControls() {
  // Makes one named action and connects it to a member function. A null menu means the caller
  // places the action itself, as the four file actions do. The handler pointer is captured by
  // value because the connection outlives this call.
  auto action = [this](QMenu* menu, const char* name, const char* text, const QKeySequence& keys,
                       void (TForm1::*handler)()) {
    QAction* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) a->setShortcut(keys);
    if (menu) menu->addAction(a);
    connect(a, &QAction::triggered, this,
            [this, handler] { window::Dispatch([this, handler] { (this->*handler)(); }); });
    return a;
  };
  // The problem is the document: Ctrl+O and Ctrl+S open and save it.
  OpenProblemAction = action(nullptr, "OpenProblemAction", "&Open Problem\u2026", QKeySequence(Qt::CTRL | Qt::Key_O),
                             &TForm1::OpenProblemClick);
  SaveProblemAction = action(nullptr, "SaveProblemAction", "Save &Problem", QKeySequence(Qt::CTRL | Qt::Key_S),
                             &TForm1::SaveProblemClick);
  SaveProblemAsAction = action(nullptr, "SaveProblemAsAction", "Save Problem &As\u2026",
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &TForm1::SaveProblemAsClick);
  CloseProblemAction = action(nullptr, "CloseProblemAction", "&Close Problem", {}, &TForm1::CloseProblemClick);
  // Each action goes directly before SavePictureAction, so the list's order becomes the menu's
  // order and the separator added next ends up between them and the picture command.
  for (QAction* a : {OpenProblemAction, SaveProblemAction, SaveProblemAsAction, CloseProblemAction})
    FileMenu->insertAction(SavePictureAction, a);
  FileMenu->insertSeparator(SavePictureAction);
  // These two get keys that differ from those of the problem commands above: Qt treats a key
  // shared by two enabled actions of one window as ambiguous and triggers neither.
  SavePictureAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  OptimizeAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), QKeySequence(Qt::Key_F6)});

  ProblemMenu = new QMenu(QStringLiteral("&Problem"), this);
  ProblemMenu->setObjectName(QStringLiteral("ProblemMenu"));
  menuBar()->insertMenu(RunMenu->menuAction(), ProblemMenu);
  UndoAction = action(ProblemMenu, "UndoAction", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), &TForm1::UndoClick);
  RedoAction =
      action(ProblemMenu, "RedoAction", "&Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TForm1::RedoClick);
  ProblemMenu->addSeparator();

  EditStrip = new QToolBar(menuBar());
  EditStrip->setObjectName(QStringLiteral("EditStrip"));
  EditStrip->setFloatable(false);
  EditStrip->setMovable(false);
  EditStrip->setToolButtonStyle(Qt::ToolButtonTextOnly);
  EditStrip->setStyleSheet(QStringLiteral("QToolBar { border: none; spacing: 2px; padding: 0px; }"));
  // An action group is exclusive by default, so checking one mode unchecks the one before. The
  // same action objects sit in the menu and on the strip, which keeps both showing the same mode.
  auto* modes = new QActionGroup(this);
  const struct {
    EditMode Mode;
    const char* Name;
    const char* Text;
    const char* Tip;
  } modeList[] = {
      {EditMode::Pick, "PickModeAction", "&Pick", "A press shows the shell's label and stress"},
      {EditMode::Supports, "SupportsModeAction", "Suppor&ts",
       "Press or drag over nodes to hold them as the box beside says; the right button frees them"},
      {EditMode::Loads, "LoadsModeAction", "&Loads",
       "Press on a node or drag over nodes for a force of the selected case; the right button takes it off"},
      {EditMode::Solid, "SolidModeAction", "&Solid",
       "Paint shells that stay solid (Shift or Rectangle: a block); the right button makes them designable"},
      {EditMode::Void, "VoidModeAction", "&Void",
       "Paint shells that stay void (Shift or Rectangle: a block); the right button makes them designable"},
      {EditMode::Design, "DesignModeAction", "&Designable", "Paint shells the method may switch"},
  };
  for (const auto& m : modeList) {
    QAction* a = new QAction(QString::fromUtf8(m.Text), this);
    a->setObjectName(QString::fromLatin1(m.Name));
    a->setCheckable(true);
    a->setChecked(m.Mode == EditMode::Pick);
    a->setToolTip(QString::fromUtf8(m.Tip));
    a->setStatusTip(QString::fromUtf8(m.Tip));
    modes->addAction(a);
    ProblemMenu->addAction(a);
    EditStrip->addAction(a);
    // Copied out of the loop because the lambda below outlives modeList. It listens to triggered,
    // which setChecked does not emit, so SetEditMode can move the check mark without being called
    // again.
    const EditMode mode = m.Mode;
    connect(a, &QAction::triggered, this, [this, mode] { window::Dispatch([this, mode] { SetEditMode(mode); }); });
  }
  ProblemMenu->addSeparator();
  LoadCasesAction = action(ProblemMenu, "LoadCasesAction", "Load &Cases\u2026", {}, &TForm1::LoadCasesClick);

  auto combo = [this](const char* name, const QStringList& items, const char* tip) {
    auto* box = new QComboBox(EditStrip);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setToolTip(QString::fromUtf8(tip));
    box->setFocusPolicy(Qt::NoFocus);
    EditStrip->addWidget(box);
    return box;
  };
  EditStrip->addSeparator();
  // The order of these items is a contract with EditRelease, which uses the current index to look
  // up the hold in an array of its own. A new or moved item has to change in both places.
  HoldBox =
      combo("HoldBox", {QStringLiteral("X and Z"), QStringLiteral("X"), QStringLiteral("Z"), QStringLiteral("Clamped")},
            "What a support placed now holds: both in-plane directions, one of them (a roller), or every dof");
  CaseBox = combo("CaseBox", {}, "The load case drawn and loaded");
  // Index 0 has to stay the brush: EditPress tests for that index to decide between a brush stroke
  // and a block.
  ShapeBox =
      combo("ShapeBox", {QStringLiteral("Brush"), QStringLiteral("Rectangle")}, "How Solid, Void and Designable paint");
  BrushBox = new QSpinBox(EditStrip);
  BrushBox->setObjectName(QStringLiteral("BrushBox"));
  BrushBox->setRange(1, window::MaxBrush);
  BrushBox->setSuffix(QStringLiteral(" across"));
  BrushBox->setToolTip(QStringLiteral("The brush's size, in shells across"));
  // Out of the designed form's tab chain, as the strip's other controls.
  BrushBox->setFocusPolicy(Qt::NoFocus);
  for (QWidget* inner : BrushBox->findChildren<QWidget*>()) inner->setFocusPolicy(Qt::NoFocus);
  EditStrip->addWidget(BrushBox);
  // The designed fields' plate, whose one case is drawn until another is chosen.
  for (const model::LoadCase& c : CurrentProblem().Cases) CaseBox->addItem(Q(c.Name));
  // The activated signal comes only from a user's choice, so refilling the box or setting its
  // index in UpdateProblemView does not lead back into SelectCase.
  connect(CaseBox, &QComboBox::activated, this, [this](int i) { window::Dispatch([this, i] { SelectCase(i); }); });
  menuBar()->setCornerWidget(EditStrip, Qt::TopRightCorner);

  StressOfMenu = ViewMenu->addMenu(QStringLiteral("&Stress Of"));
  StressOfMenu->setObjectName(QStringLiteral("StressOfMenu"));
  UpdateStressOfMenu();

  connect(Image1, &window::TImage::MouseDrag, this,
          [this](Qt::MouseButtons, int x, int y) { window::Dispatch([&] { EditDrag(x, y); }); });
  connect(Image1, &window::TImage::MouseUp, this,
          [this](Qt::MouseButton button, int x, int y) { window::Dispatch([&] { EditRelease(button, x, y); }); });
  // A file the fields can say follows them: typing in them edits it.
  for (QLineEdit* e : {Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13})
    connect(e, &QLineEdit::textEdited, this, [this] {
      // Reached through textEdited, which setText does not emit, so filling the fields from code
      // never marks the file as changed. With no file open there is nothing to mark, and an active
      // problem is changed through the editor instead.
      if (problemActive_ || problemPath_.isEmpty()) return;
      problemUnsaved_ = true;
      UpdateTitle();
    });
  for (QLineEdit* e : {Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13})
    connect(e, &QLineEdit::editingFinished, this, [this] {
      // Waits for Enter or the loss of focus rather than each keystroke, so half-typed numbers do
      // not restart a live run. The signal also comes when the text is unchanged; ProblemEdited is
      // where that case is meant to be dropped.
      if (!problemActive_) ProblemEdited();
    });
  connect(ComboBox1, &QComboBox::activated, this, [this] {
    if (problemActive_) return;
    if (!problemPath_.isEmpty()) problemUnsaved_ = true;
    UpdateTitle();
    ProblemEdited();
  });
  UpdateProblemActions();
}

// Brings the enabled states in line with problemActive_, problemPath_, mode_ and the editor's
// history. Nothing calls it by itself, so code that changes one of these has to call it
// afterwards.
void TForm1::UpdateProblemActions() {
  UndoAction->setEnabled(problemActive_ && Editor.CanUndo());
  RedoAction->setEnabled(problemActive_ && Editor.CanRedo());
  // Two situations can be closed: a problem held by the editor, which may have no file yet, and a
  // file the fields hold, where problemActive_ is false but the path is set.
  CloseProblemAction->setEnabled(problemActive_ || !problemPath_.isEmpty());
  const bool painting = mode_ == EditMode::Solid || mode_ == EditMode::Void || mode_ == EditMode::Design;
  HoldBox->setEnabled(mode_ == EditMode::Supports);
  ShapeBox->setEnabled(painting);
  BrushBox->setEnabled(painting);
}

void TForm1::UpdateTitle() {
  QString title = QString::fromLatin1(BaseTitle);
  if (problemActive_ || !problemPath_.isEmpty()) {
    const QString name =
        problemPath_.isEmpty() ? QStringLiteral("untitled problem") : QFileInfo(problemPath_).fileName();
    title = name + (problemUnsaved_ ? QStringLiteral("*") : QString()) + QStringLiteral(" \u2014 ") + title;
  }
  setWindowTitle(title);
}

// Disables the plate's fields while the editor holds the problem and explains why in their tool
// tips. The tip stays empty otherwise, so the same assignments at the end also clear old tips.
void TForm1::UpdateFieldsState() {
  QString tip;
  if (problemActive_) {
    const QString name =
        problemPath_.isEmpty() ? QStringLiteral("edited on the drawing") : QFileInfo(problemPath_).fileName();
    const std::vector<std::string> what = window::FieldsCannotSay(Editor.Problem());
    if (!what.empty())
      tip = QStringLiteral("The plate is the problem %1, which these fields cannot say: it has %2.")
                .arg(name, Q(window::Listed(what)));
    else if (window::FieldsOf(Editor.Problem()))
      tip = QStringLiteral("The plate is the problem %1.").arg(name);
    else
      tip = QStringLiteral("The plate is the problem %1: its supports and loads sit where these fields cannot put them.")
                .arg(name);
    tip += QStringLiteral(" Edit it on the drawing (Problem menu); File \u2192 Close Problem returns to the fields.");
  }
  // The mesh fields show the problem's mesh while it is active, and what
  // was typed in them again once it is closed.
  if (problemActive_ && !fieldsKept_) {
    // Only the first call after a problem becomes active stores the texts. This method runs after
    // every edit, and without the fieldsKept_ guard the second call would store the problem's own
    // mesh over what the user had typed.
    keptNx_ = Edit4->text();
    keptNy_ = Edit5->text();
    fieldsKept_ = true;
  } else if (!problemActive_ && fieldsKept_) {
    Edit4->setText(keptNx_);
    Edit5->setText(keptNy_);
    fieldsKept_ = false;
  }
  if (problemActive_) {
    Edit4->setText(QString::number(Editor.Problem().Nx));
    Edit5->setText(QString::number(Editor.Problem().Ny));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12,
                                                    Edit13, ComboBox1}) {
    w->setEnabled(!problemActive_);
    w->setToolTip(tip);
  }
  for (QGroupBox* g : {GroupBox1, GroupBox2, GroupBox3, GroupBox4}) g->setToolTip(tip);
}

// Moves the plate from the fields into the editor before the first change; later calls return at
// once. Every method that changes the problem through the editor calls it first, apart from undo
// and redo, which need an active problem anyway.
void TForm1::BeginEditing() {
  if (problemActive_) return;
  // The fields' plate is where editing starts.
  Editor.Reset(commands::ProblemOf(ReadFields()));
  // Set only after Reset has succeeded. If a field is not valid, ReadFields throws before this and
  // the window goes on working from the fields.
  problemActive_ = true;
  UpdateFieldsState();
}

// The common end of every edit, undo and redo: it expects the change to be in the editor already.
// The redraw and the controls come first and ProblemEdited last, so a live run starts from a
// window that is up to date.
void TForm1::AfterEdit() {
  problemUnsaved_ = true;
  const int cases = int(Editor.Problem().Cases.size());
  // Deleting a case can leave the selection past the end: with index 2 selected and two cases
  // left, it becomes 1. The clamp needs at least one case, as its upper bound would otherwise lie
  // below its lower one.
  selectedCase_ = std::clamp(selectedCase_, 0, cases - 1);
  UpdateProblemView();
  UpdateTitle();
  UpdateFieldsState();
  UpdateProblemActions();
  ProblemEdited();
}

void TForm1::UpdateProblemView() {
  // Fetched before anything is touched: if a field is not valid this throws, and the picture, the
  // results and the grid stay as they were.
  const model::Problem problem = CurrentProblem();
  selectedCase_ = std::clamp(selectedCase_, 0, int(problem.Cases.size()) - 1);
  ForgetResults();
  PrepareSurface();
  // The grid has to exist before the view can be fitted to it, and the view has to be fitted
  // before anything is drawn. The drawing then goes from back to front: role colours, mesh lines,
  // nodes, and the supports and loads on top.
  model::BuildGrid(problem, Plate.Grid);
  display::FitView(Plate.View, Plate.Grid);
  display::ClearView(Plate.View);
  display::DrawRoles(Plate.View, Plate.Grid, problem);
  display::DrawMesh(Plate.View, Plate.Grid);
  display::DrawNodes(Plate.View, Plate.Grid);
  display::DrawSupportsAndLoads(Plate.View, Plate.Grid, problem, selectedCase_);
  // Records that the surface and Plate.Grid now belong to the current problem. EditPress and
  // SetEditMode rely on this to know whether they must redraw before nodes and shells can be
  // picked.
  picture_ = Picture::Problem;
  ShowSurface();
  {
    // Clearing and refilling moves the box's current index, to -1 and then to 0, before the
    // selection is put back. The blocker keeps these passing values from listeners until the block
    // ends.
    const QSignalBlocker quiet(CaseBox);
    CaseBox->clear();
    for (const model::LoadCase& c : problem.Cases) CaseBox->addItem(Q(c.Name));
    CaseBox->setCurrentIndex(selectedCase_);
  }
  if (LoadCases) LoadCases->Show(problem, selectedCase_);
}

void TForm1::SelectCase(int index) {
  const model::Problem problem = CurrentProblem();
  // Also covers -1, which a combo box uses for no selection; the earlier selection then stays.
  if (index < 0 || size_t(index) >= problem.Cases.size()) return;
  selectedCase_ = index;
  // Redrawing the problem forgets the shown results. In Pick mode with another picture on the
  // surface the new case is therefore only remembered and passed to the dialog, if that has been
  // created.
  if (picture_ == Picture::Problem || mode_ != EditMode::Pick)
    UpdateProblemView();
  else if (LoadCases)
    LoadCases->Show(problem, selectedCase_);
}

void TForm1::SetEditMode(EditMode mode) {
  mode_ = mode;
  // Undo, Redo and Load Cases are not checkable, so this clears the mode actions alone.
  for (QAction* a : ProblemMenu->actions())
    if (a->isCheckable()) a->setChecked(false);
  // Indexed by the enum's value, so the order must match EditMode: Loads is 2 and finds
  // "LoadsModeAction". The actions are children of the window, which is where findChild looks for
  // them.
  const char* names[] = {"PickModeAction",  "SupportsModeAction", "LoadsModeAction",
                         "SolidModeAction", "VoidModeAction",     "DesignModeAction"};
  if (auto* a = findChild<QAction*>(QString::fromLatin1(names[int(mode)]))) {
    a->setChecked(true);
    if (mode != EditMode::Pick) StatusLine->setText(a->toolTip());
  }
  UpdateProblemActions();
  // An edit mode needs the problem on the surface, so results shown there give way to it. Going
  // back to Pick leaves the picture as it is.
  if (mode != EditMode::Pick && picture_ != Picture::Problem) UpdateProblemView();
}

// ------------------------------------------------------------ the mouse

bool TForm1::EditPress(Qt::MouseButton button, int x, int y) {
  // False leaves the press to the caller. Every other return is true, also when no gesture starts,
  // so a press that misses the plate in an edit mode is still used up.
  if (mode_ == EditMode::Pick) return false;
  // Cleared before the checks that can throw or return early. A press that comes to nothing then
  // leaves no gesture behind, and the drags and the release that follow it are ignored.
  pressed_ = false;
  if (OptimizationRunning())
    throw esoplate::Error("The optimization is running; edit the problem once it has ended (Esc stops it)");
  if (button != Qt::LeftButton && button != Qt::RightButton) return true;
  // Picking works on Plate.Grid, so the grid must first be that of the current problem and not one
  // left by another picture.
  if (picture_ != Picture::Problem) UpdateProblemView();
  if (mode_ == EditMode::Supports || mode_ == EditMode::Loads) {
    pressNode_ = display::PickNode(Plate.View, Plate.Grid, x, y);
    if (pressNode_ == 0) {
      StatusLine->setText(QStringLiteral("Press on a node of the plate: supports and loads sit on nodes"));
      return true;
    }
  } else {
    pressShell_ = display::PickShell(Plate.View, Plate.Grid, x, y);
    if (pressShell_ == 0) return true;
    // For painting, stroke_ also tells the two ways apart: filled means a brush, empty means a
    // block from the pressed shell. EditDrag, DrawEditPreview and EditRelease all go by this, so
    // the shells of an earlier stroke must be removed here.
    stroke_.clear();
    if (ShapeBox->currentIndex() == 0 && !(QApplication::keyboardModifiers() & Qt::ShiftModifier))
      for (int e : window::BrushShells(DrawnMesh(), pressShell_, BrushBox->value())) stroke_.insert(e);
  }
  pressed_ = true;
  pressButton_ = button;
  // Both points start at the press, so the preview drawn next is valid before the mouse has moved
  // and the first drag has a position to brush from.
  pressAt_ = dragAt_ = QPoint(x, y);
  DrawEditPreview();
  return true;
}

namespace {

// The shell under a pixel, or the nearest one at the plate's edge.
int NearestShell(const display::View& view, const model::Grid& grid, int x, int y) {
  if (const int e = display::PickShell(view, grid, x, y)) return e;
  const int node = display::NearestNode(view, grid, x, y);
  // Nodes and shells are numbered from 1 along the rows, with one node more than shells in each
  // direction, hence the limits. For Nx 4 and Ny 3, node 20 gives row 3, cut to 2, and column 4,
  // cut to 3, so the result is 2 * 4 + 3 + 1 = 12, the last shell.
  const int row = std::min((node - 1) / (grid.Nx + 1), grid.Ny - 1),
            col = std::min((node - 1) % (grid.Nx + 1), grid.Nx - 1);
  return row * grid.Nx + col + 1;
}

}  // namespace

void TForm1::EditDrag(int x, int y) {
  if (!pressed_) return;
  if (!stroke_.empty()) {
    // Brushed all along from the last position, so a quick stroke leaves no gaps.
    const QPoint from = dragAt_, to(x, y);
    // The distance between samples in pixels, never below one. With Width 0.5, Height 0.25 and
    // Scale 80 it is 0.5 * 0.25 * 80 = 10; a move of 35 across and 12 down then takes ceil(35 /
    // 10) = 4 samples.
    const double step = std::max(1.0, 0.5 * std::min(Plate.Grid.Width, Plate.Grid.Height) * Plate.View.Scale);
    const int steps = std::max(1, int(std::ceil(std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) / step)));
    const model::Problem mesh = DrawnMesh();
    // Starts at 1 because the last position was brushed when the mouse was there, and the final
    // step lands exactly on the new one. Samples off the plate pick 0 and add nothing; shells
    // brushed twice are held once by the set.
    for (int k = 1; k <= steps; ++k) {
      const QPoint at = from + (to - from) * (double(k) / steps);
      const int e = display::PickShell(Plate.View, Plate.Grid, at.x(), at.y());
      if (e > 0)
        for (int s : window::BrushShells(mesh, e, BrushBox->value())) stroke_.insert(s);
    }
  }
  dragAt_ = QPoint(x, y);
  DrawEditPreview();
}

model::Problem TForm1::DrawnMesh() const {
  // What the selections need of the problem drawn: its mesh.
  model::Problem mesh;
  // Taken from the drawn grid and not from the fields, so that shell numbers picked on the surface
  // mean the same shells in the selection. Nothing else is filled in: the result is no problem to
  // solve or save.
  mesh.Nx = Plate.Grid.Nx;
  mesh.Ny = Plate.Grid.Ny;
  return mesh;
}

// Redraws the whole picture with the pending selection on it, at the press and at every drag. The
// problem itself stays unchanged until EditRelease, so a preview can be dropped by drawing the
// problem again.
void TForm1::DrawEditPreview() {
  const model::Problem problem = CurrentProblem();
  const bool painting = mode_ == EditMode::Solid || mode_ == EditMode::Void || mode_ == EditMode::Design;
  display::ClearView(Plate.View);
  display::DrawRoles(Plate.View, Plate.Grid, problem);
  std::vector<int> shells;
  if (painting) {
    shells = stroke_.empty()
                 ? window::ShellBlock(DrawnMesh(), pressShell_,
                                      NearestShell(Plate.View, Plate.Grid, dragAt_.x(), dragAt_.y()))
                 : std::vector<int>(stroke_.begin(), stroke_.end());
    // Has to give the same role as EditRelease, or the preview would promise something else than
    // is painted. The right button means designable in every painting mode: in Solid mode a left
    // press shows Solid and a right press shows Design.
    const model::Role role = pressButton_ == Qt::RightButton || mode_ == EditMode::Design ? model::Role::Design
                             : mode_ == EditMode::Solid                                   ? model::Role::Solid
                                                                                          : model::Role::Void;
    // Drawn over the present roles but under the mesh, the nodes and the loads, which stay visible
    // across the selection.
    display::DrawRole(Plate.View, Plate.Grid, shells, role);
  }
  display::DrawMesh(Plate.View, Plate.Grid);
  display::DrawNodes(Plate.View, Plate.Grid);
  display::DrawSupportsAndLoads(Plate.View, Plate.Grid, problem, selectedCase_);
  // Node numbers index Plate.Grid.Nodes directly, without subtracting one.
  auto pixel = [this](int node) {
    return display::ToScreen(Plate.View, Plate.Grid.Nodes[size_t(node)].X, Plate.Grid.Nodes[size_t(node)].Z);
  };
  if (!painting) {
    const int end = display::NearestNode(Plate.View, Plate.Grid, dragAt_.x(), dragAt_.y());
    // The drag may go up or left, so the corners are put in order first. The margin of 4 pixels
    // keeps a single node visible: both corners then coincide, and the frame is 9 by 9 pixels.
    display::DrawSelection(Plate.View, QRect(pixel(pressNode_), pixel(end)).normalized().adjusted(-4, -4, 4, 4));
  } else if (stroke_.empty()) {
    // The frame spans the first and the last shell of the list, so it relies on ShellBlock
    // returning a block that is not empty, with opposite corners at its two ends. A brush stroke
    // has no such shape and gets no frame.
    const model::TShell& a = Plate.Grid.Shells[size_t(shells.front())];
    const model::TShell& b = Plate.Grid.Shells[size_t(shells.back())];
    display::DrawSelection(Plate.View, QRect(pixel(a.N1), pixel(b.N4)).normalized());
  }
  ShowSurface();
}

void TForm1::EditRelease(Qt::MouseButton button, int x, int y) {
  // Only the button that began the gesture ends it; releasing another one in between changes
  // nothing.
  if (!pressed_ || button != pressButton_) return;
  // Cleared before the edit, which may ask for a force or throw, so that no later drag continues a
  // finished gesture.
  pressed_ = false;
  const bool add = button == Qt::LeftButton;
  try {
    // The reference below must be taken after this call, since BeginEditing may only now fill the
    // editor from the fields.
    BeginEditing();
    const model::Problem& problem = Editor.Problem();
    switch (mode_) {
      case EditMode::Supports:
      case EditMode::Loads: {
        const std::vector<int> nodes =
            window::NodeBlock(problem, pressNode_, display::NearestNode(Plate.View, Plate.Grid, x, y));
        if (mode_ == EditMode::Supports) {
          // In the order of HoldBox's items, whose index selects the entry: the third item, "Z",
          // is index 2 and gives Hold::Z.
          const model::Hold holds[] = {model::Hold::XZ, model::Hold::X, model::Hold::Z, model::Hold::Clamped};
          if (add)
            Editor.SetSupport(nodes, holds[HoldBox->currentIndex()]);
          else
            Editor.RemoveSupport(nodes);
        } else if (add) {
          double fx = 0, fz = 0;
          // On Cancel the redraw removes the preview, and returning here skips AfterEdit, so no
          // change is marked and no live run restarts.
          if (!window::AskForce(this, int(nodes.size()), fx, fz)) {
            UpdateProblemView();
            return;
          }
          Editor.AddLoad(selectedCase_, nodes, fx, fz);
        } else {
          Editor.RemoveLoads(selectedCase_, nodes);
        }
        break;
      }
      case EditMode::Solid:
      case EditMode::Void:
      case EditMode::Design: {
        std::vector<int> shells(stroke_.begin(), stroke_.end());
        // An empty stroke means a block, which runs from the pressed shell to the one at the
        // release position, not to the last drag's.
        if (shells.empty())
          shells = window::ShellBlock(problem, pressShell_, NearestShell(Plate.View, Plate.Grid, x, y));
        const model::Role role = !add || mode_ == EditMode::Design ? model::Role::Design
                                 : mode_ == EditMode::Solid        ? model::Role::Solid
                                                                   : model::Role::Void;
        Editor.Paint(shells, role);
        break;
      }
      case EditMode::Pick: return;
    }
  } catch (...) {
    // The preview is still on the surface when an edit is refused. The problem is drawn again
    // without it and the actions are refreshed before the error goes on to the caller; AfterEdit
    // is not reached.
    UpdateProblemView();
    UpdateProblemActions();
    throw;
  }
  AfterEdit();
}

// ------------------------------------------------------------ undo, cases

void TForm1::UndoClick() {
  // The editor is asked only while it holds the problem. A step back counts as an edit like any
  // other: AfterEdit marks the problem unsaved even if this returns it to what the file holds.
  if (!problemActive_ || !Editor.Undo()) {
    StatusLine->setText(QStringLiteral("Nothing to undo"));
    return;
  }
  AfterEdit();
}

void TForm1::RedoClick() {
  if (!problemActive_ || !Editor.Redo()) {
    StatusLine->setText(QStringLiteral("Nothing to redo"));
    return;
  }
  AfterEdit();
}

void TForm1::LoadCasesClick() {
  // Created at the first use and kept, so the other methods test the pointer before they update
  // it. Its buttons call back into the window, which alone changes the problem and then passes the
  // result to the dialog through Show.
  if (!LoadCases) {
    LoadCases = new window::LoadCasesDialog(this);
    LoadCases->Add = [this] { AddCaseClick(); };
    LoadCases->Rename = [this] { RenameCaseClick(); };
    LoadCases->Weight = [this] { WeightCaseClick(); };
    LoadCases->Delete = [this] { DeleteCaseClick(); };
    LoadCases->Select = [this](int i) { SelectCase(i); };
  }
  // Show, with a capital, fills the dialog with the cases; Qt's show then makes it visible, and
  // raise brings it forward if it was open already.
  LoadCases->Show(CurrentProblem(), selectedCase_);
  LoadCases->show();
  LoadCases->raise();
}

void TForm1::AddCaseClick() {
  BeginEditing();
  QString name = Q(Editor.NewCaseName());
  if (!window::AskText(this, QStringLiteral("Add Load Case"), QStringLiteral("Name"), name)) return;
  // The new case starts with weight 1 and becomes the selected one, so the next loads drawn go to
  // it.
  selectedCase_ = Editor.AddCase(name.trimmed().toStdString(), 1);
  AfterEdit();
}

void TForm1::RenameCaseClick() {
  BeginEditing();
  QString name = Q(Editor.Problem().Cases.at(size_t(selectedCase_)).Name);
  if (!window::AskText(this, QStringLiteral("Rename Load Case"), QStringLiteral("Name"), name)) return;
  Editor.RenameCase(selectedCase_, name.trimmed().toStdString());
  AfterEdit();
}

void TForm1::WeightCaseClick() {
  BeginEditing();
  QString text = QString::number(Editor.Problem().Cases.at(size_t(selectedCase_)).Weight);
  if (!window::AskText(this, QStringLiteral("Load Case Weight"), QStringLiteral("Weight (above 0)"), text)) return;
  bool ok = false;
  const double weight = text.trimmed().toDouble(&ok);
  if (!ok) throw esoplate::Error("The weight \"" + text.trimmed().toStdString() + "\" is not a number");
  Editor.SetCaseWeight(selectedCase_, weight);
  AfterEdit();
}

void TForm1::DeleteCaseClick() {
  BeginEditing();
  // The selection keeps its index, so the case that followed becomes the selected one. After the
  // last case is deleted, AfterEdit moves the index back by one.
  Editor.DeleteCase(selectedCase_);
  AfterEdit();
}

// ------------------------------------------------------------ the file

bool TForm1::AskToKeepEdits() {
  if (!problemUnsaved_) return true;
  const QString name = problemPath_.isEmpty() ? QStringLiteral("untitled") : QFileInfo(problemPath_).fileName();
  switch (window::AskUnsaved(this, name)) {
    // Saving may lead to the file dialog, and cancelling that leaves problemUnsaved_ set. The
    // answer is then false and the caller gives up what it was about to do, so the edits are not
    // lost.
    case QMessageBox::Save: SaveProblemClick(); return !problemUnsaved_;
    // The unsaved mark is not cleared here; OpenProblem and CloseProblemClick do that once they
    // replace the problem.
    case QMessageBox::Discard: return true;
    default: return false;
  }
}

void TForm1::OpenProblemClick() {
  RefuseWhileBusy();
  const QString path = window::AskOpenFileName(this, QStringLiteral("Open Problem"), Q(Plate.Folder),
                                               QStringLiteral("Problem files (*.json);;All files (*)"));
  if (!path.isEmpty()) OpenProblem(path);
}

bool TForm1::OpenProblem(const QString& path) {
  // Checked here as well as before the file dialog, since this method can be called with a path
  // directly and a run may have begun while the dialog was open.
  RefuseWhileBusy();
  // Read first: a file that is refused leaves the edits as they are.
  model::Problem problem = model::ReadProblemFile(path.toStdString());
  if (!AskToKeepEdits()) return false;
  if (const std::optional<commands::Fields> fields = window::FieldsOf(problem)) {
    // The fields say it all: they hold it, and stay the way to change it.
    Edit4->setText(Q(fields->Nx));
    Edit5->setText(Q(fields->Ny));
    QLineEdit* points[] = {Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13};
    for (size_t i = 0; i < 4; ++i) {
      // The first four entries of points are the supports and the last four the loads: for i = 1,
      // Edit7 gets Supports[1] and Edit11 gets Loads[1].
      points[i]->setText(Q(fields->Supports[i]));
      points[i + 4]->setText(Q(fields->Loads[i]));
    }
    ComboBox1->setCurrentIndex(fields->Direction);
    problemActive_ = false;
    Editor.Reset({});
  } else {
    // The problem is moved away here, so it must not be read below. The status message asks
    // CurrentProblem instead, which works for both branches.
    Editor.Reset(std::move(problem));
    problemActive_ = true;
  }
  problemPath_ = QFileInfo(path).absoluteFilePath();
  // The mark, the path and the selected case are set before the update calls, which read them for
  // the title, the actions and the drawing.
  problemUnsaved_ = false;
  selectedCase_ = 0;
  UpdateFieldsState();
  UpdateTitle();
  UpdateProblemActions();
  UpdateProblemView();
  const model::Problem shown = CurrentProblem();
  StatusLine->setText(QStringLiteral("Opened %1: %2 \u00d7 %3 shells, %4 load case%5")
                          .arg(QFileInfo(path).fileName())
                          .arg(shown.Nx)
                          .arg(shown.Ny)
                          .arg(shown.Cases.size())
                          .arg(shown.Cases.size() == 1 ? QString() : QStringLiteral("s")));
  ProblemEdited();
  return true;
}

void TForm1::SaveProblemClick() {
  if (problemPath_.isEmpty()) {
    SaveProblemAsClick();
    return;
  }
  SaveProblemTo(problemPath_);
}

void TForm1::SaveProblemAsClick() {
  const QString suggested = problemPath_.isEmpty() ? Q(esoplate::JoinPath(Plate.Folder, "problem.json")) : problemPath_;
  QString path = window::AskSaveFileName(this, QStringLiteral("Save Problem"), suggested,
                                         QStringLiteral("Problem files (*.json)"));
  if (path.isEmpty()) return;
  // A name without an extension gets one, so "beam" becomes "beam.json"; a name that has another
  // extension is kept as typed.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".json");
  SaveProblemTo(path);
}

void TForm1::SaveProblemTo(const QString& path) {
  // Written first: if this throws, the path and the unsaved mark still describe the earlier file.
  // CurrentProblem also covers a plate held only by the fields, which from then on belongs to this
  // file.
  model::SaveProblemFile(CurrentProblem(), path.toStdString());
  // SaveProblemClick passes problemPath_ itself, so path may refer to the string assigned here and
  // must not be expected to keep its old text afterwards.
  problemPath_ = QFileInfo(path).absoluteFilePath();
  problemUnsaved_ = false;
  UpdateTitle();
  UpdateFieldsState();
  UpdateProblemActions();
  StatusLine->setText(QStringLiteral("Problem saved to %1").arg(path));
}

void TForm1::CloseProblemClick() {
  if (!AskToKeepEdits()) return;
  problemActive_ = false;
  problemPath_.clear();
  problemUnsaved_ = false;
  Editor.Reset({});
  selectedCase_ = 0;
  // Must follow the change of problemActive_ and come before the drawing: it puts the typed mesh
  // back into the fields, and UpdateProblemView reads the plate from them.
  UpdateFieldsState();
  UpdateTitle();
  UpdateProblemActions();
  // Called here directly because the redraw below, which also forgets the results, is skipped in
  // Pick mode when another picture is shown.
  ForgetResults();
  if (picture_ == Picture::Problem || mode_ != EditMode::Pick) UpdateProblemView();
  ProblemEdited();
}

// ------------------------------------------------------------ commands and results

commands::Fields TForm1::ScriptFields(const char* command) const {
  // Works on the editor's problem, so it is for callers that have found a problem active. An empty
  // list means the script can carry it; otherwise the error names every obstacle.
  const std::vector<std::string> what = window::ScriptCannotCarry(Editor.Problem());
  if (!what.empty())
    throw esoplate::Error(std::string(command) +
                          " writes one script for the analysis program, with one load case and "
                          "every shell designable; this problem has " +
                          window::Listed(what) + ". Use Run \u2192 Optimize\u2026 for it");
  return ReadFields();
}

void TForm1::UpdateStressOfMenu() {
  StressOfMenu->clear();
  auto* group = new QActionGroup(StressOfMenu);
  auto add = [&](const QString& text, int index) {
    QAction* a = StressOfMenu->addAction(text);
    // Object names count cases from 1 while the index counts from 0: index 0 is
    // "CaseStressAction1".
    a->setObjectName(index < 0 ? QStringLiteral("EnvelopeAction")
                               : QStringLiteral("CaseStressAction%1").arg(index + 1));
    a->setCheckable(true);
    a->setChecked(stressOf_ == index);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, index] { window::Dispatch([this, index] { ShowStressOf(index); }); });
  };
  add(QStringLiteral("&Envelope of the Load Cases"), -1);
  for (int k = 0; k < runCases_; ++k) {
    // There may be fewer names than cases; such an entry shows only its number. The name is
    // inserted last, so a percent sign followed by a digit in it is not taken for a placeholder.
    const QString name = size_t(k) < runCaseNames_.size() ? Q(runCaseNames_[size_t(k)]) : QString();
    add(QStringLiteral("Case &%1 %2").arg(k + 1).arg(name), k);
  }
  StressOfMenu->setEnabled(runCases_ > 1);
}

void TForm1::ShowStressOf(int index) {
  // A case the last run did not have falls back to the envelope. The menu is then rebuilt to move
  // its check mark.
  if (index >= runCases_) index = -1;
  stressOf_ = index;
  UpdateStressOfMenu();
  // Only stresses that came from a run are drawn again; otherwise the choice is just remembered.
  if (shownFromRun_ && !runOut_.empty()) ShowRunCycle();
}

std::string TForm1::StressColumn() const {
  // Columns count cases from 1: the envelope, -1, reads "mises", and case index 0 reads "mises_1".
  return stressOf_ < 0 ? std::string("mises") : "mises_" + std::to_string(stressOf_ + 1);
}

QString TForm1::ProblemDescription() const {
  const model::Problem& p = Editor.Problem();
  const QString name =
      problemPath_.isEmpty() ? QStringLiteral("edited on the drawing") : QFileInfo(problemPath_).fileName();
  size_t supports = 0, loads = 0, solid = 0, empty = 0;
  // Adds up the node lists, so a node listed by two supports would count twice.
  for (const model::Support& s : p.Supports) supports += s.Nodes.size();
  for (const model::LoadCase& c : p.Cases) loads += c.Forces.size();
  // With no roles stored the loop does not run and both counts stay 0. Shells are numbered from 1,
  // and each comparison adds 1 or 0.
  for (int e = 1; e <= p.ShellCount() && !p.Roles.empty(); ++e) {
    solid += p.RoleOf(e) == model::Role::Solid;
    empty += p.RoleOf(e) == model::Role::Void;
  }
  return QStringLiteral(
             "The problem %1: %2 \u00d7 %3 shells, %4 held nodes, %5 forces in %6 load case%7, %8 solid and "
             "%9 void shells.")
      .arg(name)
      .arg(p.Nx)
      .arg(p.Ny)
      .arg(supports)
      .arg(loads)
      .arg(p.Cases.size())
      .arg(p.Cases.size() == 1 ? QString() : QStringLiteral("s"))
      .arg(solid)
      .arg(empty);
}
