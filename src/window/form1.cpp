#include "window/form1.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/prctl.h>
#include <unistd.h>

#include "analysis/launch.h"
#include "analysis/results_stamp.h"
#include "analysis/script_writer.h"
#include "base/error.h"
#include "base/files.h"
#include "display/export.h"
#include "display/palette.h"
#include "display/picking.h"
#include "display/view.h"
#include "model/convert.h"
#include "model/problem_file.h"
#include "optimization/rejection.h"
#include "run/optimize.h"
#include "run/publish.h"
#include "window/application.h"
#include "window/live.h"
#include "window/result_files.h"
#include "window/status_line.h"

TForm1* Form1 = nullptr;

namespace {

template <class T>
T* Place(T* control, const char* name, int x, int y, int w, int h) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(x, y, w, h);
  return control;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w, const char* text) {
  return Place(new QLineEdit(QString::fromLatin1(text), parent), name, x, y, w, 21);
}

QPushButton* MakeButton(QWidget* parent, const char* name, int x, int y, const char* caption) {
  return Place(new QPushButton(QString::fromLatin1(caption), parent), name, x, y, 161, 25);
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, int x, int y, int w, int h, const char* caption) {
  return Place(new QGroupBox(QString::fromLatin1(caption), parent), name, x, y, w, h);
}

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const char* caption) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(x, y);
  label->adjustSize();
  return label;
}

// Shows what the command drew, also when a step failed: the steps before the
// failure stay on the picture.
class RepaintWhenDone {
public:
  RepaintWhenDone(window::TImage* image, const QImage& surface, const double& ratio)
      : image_(image), surface_(surface), ratio_(ratio) {}
  ~RepaintWhenDone() { image_->SetPicture(surface_, ratio_); }

private:
  window::TImage* image_;
  const QImage& surface_;
  const double& ratio_;
};

// Exit code shown for a program that could not be started, as a shell reports it.
constexpr int CannotStartExitCode = 127;

// Exit code as a shell shows it: a death by signal is 128 + the signal number.
int ShownExitCode(int exitCode, QProcess::ExitStatus status) {
  return status == QProcess::CrashExit ? 128 + exitCode : exitCode;
}

// The heading of a failure box, then the program's own last words.
void ShowFailure(const QString& heading, const QString& said) {
  window::ShowError(said.isEmpty() ? heading : heading + QStringLiteral("\n\n") + said);
}

// The optimization's progress line for a finished cycle ("cycle  12  RR ...").
bool IsProgressLine(const QString& line) {
  static const QRegularExpression progress(QStringLiteral("^cycle\\s+\\d+\\s"));
  return progress.match(line).hasMatch();
}

QString Elapsed(qint64 ms) {
  const qint64 s = ms / 1000;
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

// A process and everything it started. The batch program runs each analysis
// in a process group of its own, which a signal to the batch program alone
// would leave running.
void KillProcessTree(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child; children >> child;) {
    KillProcessTree(child);
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
  }
  ::kill(pid, SIGKILL);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  Plate.Folder = commands::CurrentFolder();
  setWindowTitle(QStringLiteral("OpenSEES Topology optimization"));
  // The layout was drawn for a narrow 8 pt sans serif; Arial's metrics come
  // closest where that face is missing.
  QFont face8(QStringLiteral("MS Sans Serif"), 8);
  face8.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  face8.setStyleHint(QFont::SansSerif);
  setFont(face8);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);

  ClientArea = new QWidget(this);
  ClientArea->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(ClientArea);
  QWidget* form = ClientArea;

  // Created in tab order, so the focus chain follows it.
  Panel1 = Place(new QFrame(form), "Panel1", 16, 16, 665, 633);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Image1 = Place(new window::TImage(Panel1), "Image1", 1, 1, display::DefaultWidth, display::DefaultHeight);

  Button1 = MakeButton(form, "Button1", 696, 560, "Gen Model");
  Button3 = MakeButton(form, "Button3", 696, 592, "Read Stress");
  Edit1 = MakeEdit(form, "Edit1", 784, 520, 73, "0.1");
  Edit3 = MakeEdit(form, "Edit3", 784, 496, 73, "");
  Button6 = MakeButton(form, "Button6", 696, 624, "Testing");

  GroupBox1 = MakeGroup(form, "GroupBox1", 688, 408, 177, 81, "Mesh Size");
  Edit4 = MakeEdit(GroupBox1, "Edit4", 96, 20, 73, "40");
  Edit5 = MakeEdit(GroupBox1, "Edit5", 96, 44, 73, "80");
  Label4 = MakeLabel(GroupBox1, "Label4", 14, 28, "Num in X Nx");
  Label5 = MakeLabel(GroupBox1, "Label5", 14, 52, "Num in Y Ny");

  Edit2 = MakeEdit(form, "Edit2", 792, 376, 65, "");

  GroupBox2 = MakeGroup(form, "GroupBox2", 688, 16, 185, 129, "Support Point (Shell Label)");
  Edit6 = MakeEdit(GroupBox2, "Edit6", 64, 24, 105, "1");
  Edit7 = MakeEdit(GroupBox2, "Edit7", 64, 48, 105, "2");
  Edit8 = MakeEdit(GroupBox2, "Edit8", 64, 72, 105, "40");
  Edit9 = MakeEdit(GroupBox2, "Edit9", 64, 96, 105, "39");
  Label6 = MakeLabel(GroupBox2, "Label6", 16, 32, "Point 1");
  Label7 = MakeLabel(GroupBox2, "Label7", 16, 56, "Point 2");
  Label9 = MakeLabel(GroupBox2, "Label9", 16, 80, "Point 3");
  Label8 = MakeLabel(GroupBox2, "Label8", 16, 104, "Point 4");

  GroupBox3 = MakeGroup(form, "GroupBox3", 688, 152, 185, 129, "Load Point (Shell Label)");
  Edit10 = MakeEdit(GroupBox3, "Edit10", 64, 24, 105, "3200");
  Edit11 = MakeEdit(GroupBox3, "Edit11", 64, 48, 105, "3199");
  Edit12 = MakeEdit(GroupBox3, "Edit12", 64, 72, 105, "0");
  Edit13 = MakeEdit(GroupBox3, "Edit13", 64, 96, 105, "0");
  Label10 = MakeLabel(GroupBox3, "Label10", 16, 32, "Point 1");
  Label11 = MakeLabel(GroupBox3, "Label11", 16, 56, "Point 2");
  Label13 = MakeLabel(GroupBox3, "Label13", 16, 80, "Point 3");
  Label12 = MakeLabel(GroupBox3, "Label12", 16, 104, "Point 4");

  GroupBox4 = MakeGroup(form, "GroupBox4", 688, 288, 185, 65, "Loading Direction");
  ComboBox1 = Place(new QComboBox(GroupBox4), "ComboBox1", 64, 24, 105, 22);
  ComboBox1->setEditable(false);
  for (const std::string& caption : analysis::DirectionCaptions)
    ComboBox1->addItem(QString::fromStdString(caption));
  ComboBox1->setCurrentIndex(0);
  Label14 = MakeLabel(GroupBox4, "Label14", 16, 28, "Direction");

  Label1 = MakeLabel(form, "Label1", 696, 384, "Check Shell Label");
  Label2 = MakeLabel(form, "Label2", 696, 504, "Num of Shells");
  Label3 = MakeLabel(form, "Label3", 696, 528, "Reject Ratio RR");

  StatusLine = Place(new window::StatusLine(form), "StatusLine", 16, 654, 857, 18);
  StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ColourScale = Place(new window::ColourScale(form), "ColourScale", 16, 673, 857, 16);

  QWidget* order[] = {Button1, Button3, Edit1, Edit3, Button6, Edit4, Edit5, Edit2, Edit6, Edit7,
                      Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, ComboBox1};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  CreateMenus();
  CreateProblemControls();

  move(DesignedLeft, DesignedTop);
  FitOuterSize();

  Image1->SetPicture(Plate.View.Surface);
  connect(Button1, &QPushButton::clicked, this, [this] { window::Dispatch([this] { Button1Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { window::Dispatch([this] { Button3Click(); }); });
  connect(Button6, &QPushButton::clicked, this, [this] { window::Dispatch([this] { Button6Click(); }); });
  // A label typed and confirmed picks that shell.
  connect(Edit2, &QLineEdit::editingFinished, this, [this] { window::Dispatch([this] { Edit2Entered(); }); });
  connect(Image1, &window::TImage::MouseDown, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
            window::Dispatch([&] { Image1MouseDown(button, modifiers, x, y); });
          });

  for (QLineEdit* e : {Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13}) WatchProblemField(e);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { window::Dispatch([this] { ProblemEdited(); }); });

  runErrors_.Sort = [this](const QString& line) {
    if (!IsProgressLine(line)) return true;
    ++runCycles_;
    cycleArrived_ = true;
    return false;
  };

  Form1 = this;
  FormCreate();
}

TForm1::~TForm1() {
  // The widget part deletes the controls after this part is gone, and a
  // field that loses the focus then still signals: nothing here may hear it.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
  FormDestroy();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateMenus() {
  auto action = [this](QMenu* menu, const char* name, const char* text, const QKeySequence& keys,
                       void (TForm1::*handler)()) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) a->setShortcut(keys);
    connect(a, &QAction::triggered, this, [this, handler] { window::Dispatch([this, handler] { (this->*handler)(); }); });
    return a;
  };
  menuBar()->setObjectName(QStringLiteral("MenuBar"));
  FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  SavePictureAction = action(FileMenu, "SavePictureAction", "&Save Picture\u2026", QKeySequence(Qt::CTRL | Qt::Key_S),
                             &TForm1::SavePictureClick);
  ExportResultsAction = action(FileMenu, "ExportResultsAction", "&Export Results\u2026", {}, &TForm1::ExportResultsClick);
  FileMenu->addSeparator();
  QuitAction = FileMenu->addAction(QStringLiteral("&Quit"));
  QuitAction->setObjectName(QStringLiteral("QuitAction"));
  QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(QuitAction, &QAction::triggered, this, &QWidget::close);

  RunMenu = menuBar()->addMenu(QStringLiteral("&Run"));
  GenModelAction = action(RunMenu, "GenModelAction", "&Gen Model", QKeySequence(Qt::CTRL | Qt::Key_G), &TForm1::Button1Click);
  ReadStressAction = action(RunMenu, "ReadStressAction", "&Read Stress", QKeySequence(Qt::CTRL | Qt::Key_R),
                            &TForm1::Button3Click);
  TestingAction = action(RunMenu, "TestingAction", "&Testing", QKeySequence(Qt::Key_F5), &TForm1::Button6Click);
  RunMenu->addSeparator();
  OptimizeAction = action(RunMenu, "OptimizeAction", "&Optimize\u2026", QKeySequence(Qt::CTRL | Qt::Key_O),
                          &TForm1::OptimizeClick);
  StopAction = action(RunMenu, "StopAction", "&Stop", QKeySequence(Qt::Key_Escape), &TForm1::StopClick);
  LiveAction = RunMenu->addAction(QStringLiteral("&Live"));
  LiveAction->setObjectName(QStringLiteral("LiveAction"));
  LiveAction->setCheckable(true);
  connect(LiveAction, &QAction::toggled, this, [this](bool on) {
    window::Dispatch([this, on] {
      try {
        LiveClick(on);
      } catch (...) {
        // Live did not start: the item says so too.
        const QSignalBlocker quiet(LiveAction);
        LiveAction->setChecked(false);
        throw;
      }
    });
  });

  ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
  ReloadPaletteAction = action(ViewMenu, "ReloadPaletteAction", "&Reload Palette", {}, &TForm1::ReloadPaletteClick);
  OutlinesAction = ViewMenu->addAction(QStringLiteral("&Outlines"));
  OutlinesAction->setObjectName(QStringLiteral("OutlinesAction"));
  OutlinesAction->setCheckable(true);
  OutlinesAction->setChecked(Plate.View.Outlines);
  connect(OutlinesAction, &QAction::toggled, this, [this](bool on) { window::Dispatch([this, on] { OutlinesClick(on); }); });
  UpdateActions();
}

void TForm1::UpdateActions() { StopAction->setEnabled(AnalysisRunning() || OptimizationRunning()); }

void TForm1::FitOuterSize() {
  // The outer size is the designed one plus the menu bar; the client area is
  // what the window system's frame leaves, but never less than the controls,
  // the status line and the colour scale need. The window may grow from
  // there: the designed controls stay where they are, the status line and
  // the colour scale take the width.
  QMargins frame;
  if (QWindow* handle = windowHandle()) frame = handle->frameMargins();
  const int width = OuterWidth - frame.left() - frame.right();
  const int height = std::max(OuterHeight - frame.top() - frame.bottom(), ColourScale->geometry().bottom() + 3);
  const QSize client(width, height), outer(width, menuBar()->sizeHint().height() + height);
  designedClientWidth_ = width;
  if (ClientArea->minimumSize() != client) ClientArea->setMinimumSize(client);
  if (minimumSize() != outer) {
    setMinimumSize(outer);
    if (!shown_) resize(outer);
  }
  FitStatusWidth();
}

void TForm1::FitStatusWidth() {
  // The designed margin right of the status line stays.
  const int right = designedClientWidth_ - (16 + 857);
  const int width = std::max(857, this->width() - 16 - right);
  StatusLine->resize(width, StatusLine->height());
  ColourScale->resize(width, ColourScale->height());
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitStatusWidth();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FitOuterSize();
  if (!shown_) {
    shown_ = true;
    // A display scale of its own on another screen: draw at its ratio.
    if (QWindow* handle = windowHandle())
      connect(handle, &QWindow::screenChanged, this, [this] { window::Dispatch([this] { Redraw(); }); });
    // Queued, so an error box about the palette opens over the window
    // rather than before it appears.
    QMetaObject::invokeMethod(this, [this] { window::Dispatch([this] { FormShow(); }); },
                              Qt::QueuedConnection);
  }
}

void TForm1::moveEvent(QMoveEvent* event) {
  // A window manager reports its frame only once the window is mapped.
  QMainWindow::moveEvent(event);
  if (isVisible()) FitOuterSize();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!closeWhenRunEnds_ && !AskToKeepEdits()) {
    event->ignore();
    return;
  }
  if (!OptimizationRunning()) {
    QMainWindow::closeEvent(event);
    return;
  }
  // The run ends after its running cycle, leaving that cycle's results
  // whole; the window closes then. Asked again, it does not wait.
  event->ignore();
  if (closeWhenRunEnds_) {
    KillRun();
    return;
  }
  closeWhenRunEnds_ = true;
  StopClick();
}

void TForm1::FormCreate() { Plate.Script.Clear(); }

void TForm1::FormShow() { LoadPalette(); }

void TForm1::LoadPalette() {
  try {
    display::LoadPalette(Plate.Palette, Plate.Folder);
  } catch (const esoplate::Error& e) {
    ColourScale->SetPalette(Plate.Palette);
    throw esoplate::Error(std::string("The stress palette is missing: ") + e.what() +
                          ". Until it is there the contours are drawn black; put \"COLOR.BMP\" in this folder "
                          "and choose View \u2192 Reload Palette");
  }
  ColourScale->SetPalette(Plate.Palette);
}

void TForm1::FormDestroy() {
  // Results of an analysis nobody reads any more are not worth waiting for.
  if (analysis_ && analysis_->state() != QProcess::NotRunning) {
    analysis_->disconnect(this);
    analysis_->kill();
    analysis_->waitForFinished(5000);
  }
  // A run is let finish its cycle, so its folder holds whole results.
  if (run_ && run_->state() != QProcess::NotRunning) {
    run_->disconnect(this);
    ::kill(pid_t(run_->processId()), SIGINT);
    if (!run_->waitForFinished(30000)) KillRun();
  }
  Plate.Script.Clear();
}

commands::Fields TForm1::ReadFields() const {
  auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
  commands::Fields f;
  f.Nx = text(Edit4);
  f.Ny = text(Edit5);
  f.Supports = {text(Edit6), text(Edit7), text(Edit8), text(Edit9)};
  f.Loads = {text(Edit10), text(Edit11), text(Edit12), text(Edit13)};
  f.Direction = ComboBox1->currentIndex();
  f.RR = text(Edit1);
  return f;
}

commands::Options TForm1::CommandOptions() {
  commands::Options options;
  options.RunAnalysis = [this] { StartAnalysis(); };
  options.ShowAliveCount = [this](int alive) {
    Edit3->setText(QString::number(alive));
    stressesKnown_ = true;
    ColourScale->SetRange(Plate.MisesMax);
    // Every shell was judged by RR: their spread is where another RR would cut.
    ColourScale->SetDistribution(StressRatios(false));
    ShowPickedShell();
  };
  return options;
}

bool TForm1::AnalysisRunning() const { return analysis_ && analysis_->state() != QProcess::NotRunning; }

bool TForm1::OptimizationRunning() const { return run_ && run_->state() != QProcess::NotRunning; }

void TForm1::RefuseWhileBusy() const {
  // The commands write the script and read the result files the analysis is
  // working on, and draw where the run draws its cycles.
  if (OptimizationRunning())
    throw esoplate::Error("The optimization is still running; press Stop (Esc) to end it after its running cycle");
  if (AnalysisRunning())
    throw esoplate::Error("The analysis is still running; wait for it to finish, then try again");
}

void TForm1::LockFolder() {
  // Another window or a batch run in the same folder would mix its script
  // and results with ours. Dropped at once when no analysis was started.
  folderLock_.Release();
  folderLock_ = esoplate::FolderLock(Plate.Folder);
  QMetaObject::invokeMethod(this, [this] { if (!AnalysisRunning()) folderLock_.Release(); }, Qt::QueuedConnection);
}

void TForm1::RefuseResultsOfAnotherModel() const {
  if (resultsStale_)
    throw esoplate::Error(staleReason_.toStdString() +
                          ", so the results in this folder are from an earlier model; press Gen Model for a new "
                          "analysis");
  window::MeshSize mesh;
  if (problemActive_) {
    window::CheckResultsBelongTo(Plate.Folder, {Editor.Problem().Nx, Editor.Problem().Ny});
    return;
  }
  try {
    mesh.Ny = model::ReadMeshSize(Edit5->text().toStdString(), "Ny");
    mesh.Nx = model::ReadMeshSize(Edit4->text().toStdString(), "Nx");
  } catch (const esoplate::Error&) {
    return;  // the command's first step reports it, as it always has
  }
  window::CheckResultsBelongTo(Plate.Folder, mesh);
}

void TForm1::ForgetResults() {
  Edit3->clear();
  analysisNote_.clear();
  stressesKnown_ = false;
  shownFromRun_ = false;
  picture_ = Picture::None;
  ColourScale->SetRange(0);
}

void TForm1::PrepareSurface() {
  // At a display scale above 1 the surface gets the device's pixels, so the
  // drawing is sharp; at 1 it is the designed surface.
  const double ratio = Image1->devicePixelRatioF();
  const QSize size(qRound(display::DefaultWidth * ratio), qRound(display::DefaultHeight * ratio));
  if (Plate.View.Surface.size() != size) {
    Plate.View.Surface = QImage(size, QImage::Format_RGB32);
    Plate.View.Surface.fill(Qt::white);
  }
  surfaceRatio_ = ratio;
}

void TForm1::ShowSurface() { Image1->SetPicture(Plate.View.Surface, surfaceRatio_); }

void TForm1::Redraw() {
  if (picture_ == Picture::Problem) {
    UpdateProblemView();
    return;
  }
  PrepareSurface();
  if (picture_ != Picture::None) {
    display::FitView(Plate.View, Plate.Grid);
    display::ClearView(Plate.View);
    if (picture_ == Picture::Model || picture_ == Picture::Stresses) {
      display::DrawMesh(Plate.View, Plate.Grid);
      display::DrawNodes(Plate.View, Plate.Grid);
    }
    if (picture_ != Picture::Model && Plate.MisesMax > 0)
      display::DrawStressContour(Plate.View, Plate.Grid, Plate.Palette, Plate.MisesMax);
  }
  ShowSurface();
}

void TForm1::Button1Click() {
  RefuseWhileBusy();
  if (problemActive_) ScriptFields("Gen Model");  // refused before anything is cleared
  LockFolder();
  StatusLine->clear();
  ForgetResults();
  // A new plate: the picked label may not be one of its shells.
  pickedLabel_ = 0;
  Edit2->clear();
  lastAliveCount_ = 0;
  PrepareSurface();
  RepaintWhenDone repaint(Image1, Plate.View.Surface, surfaceRatio_);
  commands::Options options = CommandOptions();
  options.RunAnalysis = [this] {
    picture_ = Picture::Model;
    StartAnalysis();
    Edit3->setText(QString::number(Plate.Grid.ShellCount));
  };
  const model::Problem problem = problemActive_ ? Editor.Problem() : model::Problem{};
  if (problemActive_) options.Problem = &problem;
  commands::GenModel(Plate, problemActive_ ? ScriptFields("Gen Model") : ReadFields(), options);
}

void TForm1::Button3Click() {
  RefuseWhileBusy();
  if (problemActive_) ScriptFields("Read Stress");  // refused before anything is cleared
  StatusLine->clear();
  RefuseResultsOfAnotherModel();
  ForgetResults();
  PrepareSurface();
  RepaintWhenDone repaint(Image1, Plate.View.Surface, surfaceRatio_);
  commands::Options options = CommandOptions();
  const model::Problem problem = problemActive_ ? Editor.Problem() : model::Problem{};
  if (problemActive_) options.Problem = &problem;
  commands::ReadStress(Plate, problemActive_ ? ScriptFields("Read Stress") : ReadFields(), options);
  picture_ = Picture::Stresses;
}

void TForm1::Button6Click() {
  RefuseWhileBusy();
  if (problemActive_) ScriptFields("Testing");  // refused before anything is cleared
  LockFolder();
  StatusLine->clear();
  RefuseResultsOfAnotherModel();
  // The shells alive before this step: those of the model the results are of.
  const int before = lastAliveCount_ > 0 ? lastAliveCount_ : 0;
  ForgetResults();
  PrepareSurface();
  RepaintWhenDone repaint(Image1, Plate.View.Surface, surfaceRatio_);
  commands::Options options = CommandOptions();
  options.RunAnalysis = [this, before] {
    picture_ = Picture::Contour;
    // Most of the plate gone at once: the stress peaks at point supports
    // and loads set the scale, and RR is too large for it.
    const int alive = optimization::CountAlive(Plate.Grid);
    const int from = before > 0 && before <= Plate.Grid.ShellCount ? before : Plate.Grid.ShellCount;
    analysisNote_.clear();
    if (2 * alive < from)
      analysisNote_ = QStringLiteral("; RR %1 rejected %2 of %3 shells in one step, the largest stresses at the "
                                     "supports and loads set its scale: a smaller RR keeps more")
                          .arg(Edit1->text().trimmed())
                          .arg(from - alive)
                          .arg(from);
    StartAnalysis();
    lastAliveCount_ = alive;
  };
  const model::Problem problem = problemActive_ ? Editor.Problem() : model::Problem{};
  if (problemActive_) options.Problem = &problem;
  commands::Testing(Plate, problemActive_ ? ScriptFields("Testing") : ReadFields(), options);
}

void TForm1::Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
  if (EditPress(button, x, y)) return;
  const int label = display::PickShell(Plate.View, Plate.Grid, x, y);
  Edit2->setText(QString::number(label));
  pickedLabel_ = label;
  ShowPickedShell();
}

void TForm1::Edit2Entered() {
  const QString text = Edit2->text().trimmed();
  if (text == QString::number(pickedLabel_)) return;
  if (text.isEmpty()) {
    pickedLabel_ = 0;
    ShowPickedShell();
    return;
  }
  int label = 0;
  try {
    label = esoplate::StrToInt(text.toStdString());
  } catch (const esoplate::Error& e) {
    throw esoplate::Error(std::string("Check Shell Label: ") + e.what());
  }
  if (label < 1 || label > Plate.Grid.ShellCount)
    throw esoplate::Error("Check Shell Label: shell label " + std::to_string(label) +
                          (Plate.Grid.ShellCount > 0
                               ? " is outside 1 .. " + std::to_string(Plate.Grid.ShellCount)
                               : std::string(" names no shell: there is no plate yet; press Gen Model")));
  pickedLabel_ = label;
  ShowPickedShell();
}

std::vector<double> TForm1::StressRatios(bool aliveOnly) const {
  std::vector<double> ratios;
  if (!(Plate.MisesMax > 0)) return ratios;
  ratios.reserve(size_t(Plate.Grid.ShellCount));
  for (int e = 1; e <= Plate.Grid.ShellCount; ++e) {
    const model::TShell& s = Plate.Grid.Shells[size_t(e)];
    if (!aliveOnly || s.Alive) ratios.push_back(s.Mises / Plate.MisesMax);
  }
  return ratios;
}

void TForm1::ShowPickedShell() {
  // The pick follows what is shown: the stresses of the latest results or
  // cycle, and no label the plate does not have.
  if (pickedLabel_ > Plate.Grid.ShellCount) {
    pickedLabel_ = 0;
    Edit2->clear();
  }
  if (stressesKnown_ && pickedLabel_ > 0) {
    const model::TShell& s = Plate.Grid.Shells[size_t(pickedLabel_)];
    ColourScale->ShowShell(pickedLabel_, s.Mises, s.Ratio, s.Alive);
  } else {
    ColourScale->ShowShell(0, 0, 0, false);
  }
}

void TForm1::SavePictureClick() {
  const QString suggested = QString::fromStdString(esoplate::JoinPath(Plate.Folder, "plate.png"));
  QString path = window::AskSaveFileName(this, QStringLiteral("Save Picture"), suggested,
                                         QStringLiteral("PNG pictures (*.png)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  display::SavePngAtomically(Plate.View.Surface, path.toStdString());
  StatusLine->setText(QStringLiteral("Picture saved to %1").arg(path));
}

void TForm1::ExportResultsClick() {
  if (!stressesKnown_)
    throw esoplate::Error("There are no results to export yet; press Read Stress or Testing, or run Optimize\u2026");
  const QString folder = window::AskFolder(this, QStringLiteral("Export Results"), QString::fromStdString(Plate.Folder));
  if (folder.isEmpty()) return;
  const std::string dir = folder.toStdString();
  QStringList written{QStringLiteral("shells.csv"), QStringLiteral("layout.svg")};
  esoplate::SaveTextAtomically(run::ShellsCsv(Plate.Grid), esoplate::JoinPath(dir, "shells.csv"));
  esoplate::SaveTextAtomically(display::LayoutSvg(Plate.Grid), esoplate::JoinPath(dir, "layout.svg"));
  // A run's history goes with the design it led to.
  if (shownFromRun_ && QDir(folder) != QDir(QString::fromStdString(runOut_))) {
    for (const char* name : {"history.csv", "history.png"}) {
      const std::string from = esoplate::JoinPath(runOut_, name);
      if (!QFileInfo::exists(QString::fromStdString(from))) continue;
      esoplate::CopyFileAtomically(from, esoplate::JoinPath(dir, name));
      written << QString::fromLatin1(name);
    }
  }
  StatusLine->setText(QStringLiteral("Exported %1 to %2").arg(written.join(QStringLiteral(", ")), folder));
}

std::string TForm1::BatchProgramPath() const {
  return BatchProgram.empty() ? analysis::OwnFolder() + "esoplate-batch" : BatchProgram;
}

window::BatchOffer TForm1::AskBatchOffer() const {
  const std::string program = BatchProgramPath();
  if (::access(program.c_str(), X_OK) != 0)
    throw esoplate::Error("Cannot start the optimization program \"" + program + "\". " + std::strerror(errno));
  QProcess describe;
  describe.start(QString::fromStdString(program), {QStringLiteral("optimize"), QStringLiteral("--describe")});
  if (!describe.waitForFinished(5000)) {
    describe.kill();
    describe.waitForFinished(1000);
    return {};
  }
  return window::ReadBatchOffer(describe.readAllStandardOutput());
}

QString TForm1::PlateDescription() const {
  auto points = [](std::initializer_list<const QLineEdit*> edits) {
    QStringList list;
    for (const QLineEdit* e : edits)
      if (e->text().trimmed() != QStringLiteral("0")) list << e->text().trimmed();
    return list.isEmpty() ? QStringLiteral("none") : list.join(QStringLiteral(", "));
  };
  return QStringLiteral("The plate of the window's fields: %1 \u00d7 %2 shells, supports %3, loads %4 in %5.")
      .arg(Edit4->text().trimmed(), Edit5->text().trimmed(), points({Edit6, Edit7, Edit8, Edit9}),
           points({Edit10, Edit11, Edit12, Edit13}), ComboBox1->currentText());
}

void TForm1::OptimizeClick() {
  RefuseWhileBusy();
  const window::BatchOffer offer = AskBatchOffer();
  // The plate comes from the window's fields. The first reject ratio does
  // not: the run raises it from its own small start, whereas the field's 0.1
  // as a first step cuts the default plate to a quarter in two cycles.
  window::OptimizeDialog dialog(offer, optimizeChoices_, problemActive_ ? ProblemDescription() : PlateDescription(), this);
  dialog.Check = [this, &offer](const window::OptimizeChoices& choices) {
    if (problemActive_) window::ProblemArguments("problem.json", choices, offer, Plate.Folder, Plate.Program);
    else window::OptimizeArguments(ReadFields(), choices, offer, Plate.Folder, Plate.Program);
  };
  if (dialog.exec() != QDialog::Accepted) return;
  optimizeChoices_ = dialog.Choices();
  StartOptimization(offer, optimizeChoices_);
}

void TForm1::StartOptimization(const window::BatchOffer& offer, const window::OptimizeChoices& choices) {
  RefuseWhileBusy();
  const std::string program = BatchProgramPath();
  if (::access(program.c_str(), X_OK) != 0)
    throw esoplate::Error("Cannot start the optimization program \"" + program + "\". " + std::strerror(errno));
  // The fields are checked as the commands check them before anything starts.
  const commands::Fields fields = ReadFields();
  const model::Problem problem = problemActive_ ? Editor.Problem() : model::Problem{};
  // The choices are checked before the question, the question comes
  // before anything is written into the results folder.
  const std::string out = window::ResultsFolder(choices, Plate.Folder);
  const std::string problemFile = esoplate::JoinPath(out, "problem.json");
  QStringList arguments;
  if (problemActive_) {
    // The run reads the problem from a file of its own in its results folder.
    arguments = window::ProblemArguments(problemFile, choices, offer, Plate.Folder, Plate.Program);
  } else {
    {
      commands::Plate check;
      commands::BuildPlate(check, fields);
    }
    arguments = window::OptimizeArguments(fields, choices, offer, Plate.Folder, Plate.Program);
  }
  // An earlier run's results are replaced only when the user says so.
  bool earlier = false;
  for (const char* name : {"history.csv", "shells.csv", "study.json"})
    earlier |= QFileInfo::exists(QString::fromStdString(esoplate::JoinPath(out, name)));
  if (earlier && !window::AskYesNo(this, QStringLiteral("Optimize"),
                                   QStringLiteral("The folder \"%1\" holds the results of an earlier run. Replace "
                                                  "them with this run's?")
                                       .arg(QString::fromStdString(out)))) {
    StatusLine->setText(QStringLiteral("Optimization not started: the earlier results in %1 stay")
                            .arg(QString::fromStdString(out)));
    return;
  }
  if (problemActive_) {
    QDir().mkpath(QString::fromStdString(out));
    esoplate::SaveTextAtomically(model::ProblemJson(problem), problemFile);
  }
  runCaseNames_.clear();
  for (const model::LoadCase& c : (problemActive_ ? problem : CurrentProblem()).Cases) runCaseNames_.push_back(c.Name);

  ForgetResults();
  lastAliveCount_ = 0;
  runOut_ = out;
  runStep_ = window::StepLabel(offer, choices.Method);
  if (problemActive_) model::BuildGrid(problem, Plate.Grid);
  else commands::BuildPlate(Plate, fields);
  PrepareSurface();
  display::FitView(Plate.View, Plate.Grid);
  display::ClearView(Plate.View);
  display::DrawMesh(Plate.View, Plate.Grid);
  display::DrawNodes(Plate.View, Plate.Grid);
  picture_ = Picture::Model;
  ShowSurface();
  Edit3->setText(QString::number(Plate.Grid.ShellCount));

  LaunchRun(program, arguments);
}

void TForm1::LaunchRun(const std::string& program, const QStringList& arguments) {
  if (run_) run_->deleteLater();
  run_ = new QProcess(this);
  run_->setObjectName(QStringLiteral("Optimization"));
  run_->setProgram(QString::fromStdString(program));
  run_->setArguments(arguments);
  run_->setWorkingDirectory(QString::fromStdString(Plate.Folder));
  // It draws its pictures off screen, and ends its cycle and stops should
  // the window die without stopping it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  run_->setProcessEnvironment(environment);
  run_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  QProcess* process = run_;
  connect(process, &QProcess::readyReadStandardError, this, [this, process] {
    runErrors_.Add(process->readAllStandardError());
    if (cycleArrived_) ShowRunCycle();
  });
  connect(process, &QProcess::readyReadStandardOutput, this,
          [this, process] { runOutput_ += process->readAllStandardOutput(); });
  connect(run_, &QProcess::finished, this, &TForm1::RunFinished);
  connect(run_, &QProcess::errorOccurred, this, &TForm1::RunError);
  runErrors_.Clear();
  runOutput_.clear();
  runCycles_ = 0;
  cycleArrived_ = false;
  runStopRequested_ = false;
  runClock_.start();
  StatusLine->setText(QStringLiteral("Optimization running: analysing the full plate"));
  run_->start();
  run_->closeWriteChannel();
  UpdateActions();
}

void TForm1::ShowRunCycle() {
  cycleArrived_ = false;
  int alive = 0;
  try {
    const std::string shells = esoplate::JoinPath(runOut_, "shells.csv");
    const int cases = window::ShellsCsvCases(shells);
    if (cases != runCases_) {
      runCases_ = cases;
      if (stressOf_ >= runCases_) stressOf_ = -1;
      UpdateStressOfMenu();
    }
    alive = window::ReadShellsCsv(shells, Plate.Grid, StressColumn());
  } catch (const esoplate::Error& e) {
    // Said where the cycles are reported; an error box per cycle would pile up.
    StatusLine->setText(QString::fromUtf8(e.what()));
    return;
  }
  Plate.MisesMax = optimization::FindStressRange(Plate.Grid);
  // The run writes a cycle's shells.csv first and its history row after
  // it: the numbers shown are those of the row of these shells. Until it
  // is there the history is looked at again; a run whose history never
  // tells shows the shells alone.
  const std::vector<run::HistoryRow> rows = window::ReadHistoryRows(esoplate::JoinPath(runOut_, "history.csv"));
  const run::HistoryRow* match = window::RowOfShells(rows, alive, Plate.MisesMax);
  if (!match && OptimizationRunning() && historyRetries_ < 50) {
    ++historyRetries_;
    QTimer::singleShot(10, this, [this] {
      if (OptimizationRunning()) ShowRunCycle();
    });
    return;
  }
  historyRetries_ = 0;
  const bool haveRow = match != nullptr;
  const run::HistoryRow row = haveRow ? *match : run::HistoryRow{};
  PrepareSurface();
  display::FitView(Plate.View, Plate.Grid);
  display::ClearView(Plate.View);
  if (Plate.MisesMax > 0) display::DrawStressContour(Plate.View, Plate.Grid, Plate.Palette, Plate.MisesMax);
  picture_ = Picture::Contour;
  stressesKnown_ = true;
  shownFromRun_ = true;
  ShowSurface();
  Edit3->setText(QString::number(alive));
  ColourScale->SetRange(Plate.MisesMax);
  ColourScale->SetDistribution(StressRatios(true));
  ShowPickedShell();
  if (!OptimizationRunning()) return;
  QString text = haveRow ? QStringLiteral("Cycle %1: ").arg(row.Cycle) + runStep_ + QStringLiteral(" %1, ").arg(row.RR) : QString();
  text += QStringLiteral("%1 of %2 shells alive (%3 %)")
              .arg(alive)
              .arg(Plate.Grid.ShellCount)
              .arg(100.0 * alive / Plate.Grid.ShellCount, 0, 'f', 1);
  if (haveRow) text += QStringLiteral(", compliance %1").arg(QString::number(row.Compliance, 'g', 5));
  text += QStringLiteral(", %1 elapsed").arg(Elapsed(runClock_.elapsed()));
  if (runStopRequested_) text += QStringLiteral("; stopping after the running cycle\u2026");
  StatusLine->setText(text);
}

void TForm1::RunFinished(int exitCode, QProcess::ExitStatus status) {
  runErrors_.Add(run_->readAllStandardError());
  runErrors_.Finish();
  runOutput_ += run_->readAllStandardOutput();
  // The last published cycle stays on the surface.
  if (runCycles_ > 0) ShowRunCycle();
  QString summary;
  for (const QString& line : QString::fromLocal8Bit(runOutput_).split('\n'))
    if (line.startsWith(QStringLiteral("Stopped after cycle"))) summary = line.trimmed();
  const int code = ShownExitCode(exitCode, status);
  const bool stopped = runStopRequested_ && (code == 130 || code == 143);
  run_->deleteLater();
  run_ = nullptr;
  UpdateActions();
  if (!summary.isEmpty() && (code == 0 || stopped)) {
    StatusLine->setText(summary);
  } else {
    const QString heading = QStringLiteral("Optimization failed (exit code %1)").arg(code);
    StatusLine->setText(heading);
    if (!closeWhenRunEnds_) ShowFailure(heading, runErrors_.Text());
  }
  if (closeWhenRunEnds_) QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TForm1::RunError(QProcess::ProcessError error) {
  // Crashes also end in finished(); only a failed start ends here alone.
  if (error != QProcess::FailedToStart || !run_) return;
  const QString heading = QStringLiteral("Optimization failed (exit code %1)").arg(CannotStartExitCode);
  const QString said = run_->errorString();
  run_->deleteLater();
  run_ = nullptr;
  UpdateActions();
  StatusLine->setText(heading);
  ShowFailure(heading, said);
}

void TForm1::KillRun() {
  if (!run_ || run_->state() == QProcess::NotRunning) return;
  KillProcessTree(pid_t(run_->processId()));
  run_->waitForFinished(5000);
}

void TForm1::StopClick() {
  if (OptimizationRunning()) {
    if (!runStopRequested_) {
      // As Ctrl+C on the command line: the running cycle ends and is published.
      runStopRequested_ = true;
      ::kill(pid_t(run_->processId()), SIGINT);
      StatusLine->setText(StatusLine->text() + QStringLiteral("; stopping after the running cycle\u2026"));
    }
    return;
  }
  if (AnalysisRunning()) {
    analysisStopRequested_ = true;
    analysis_->terminate();
  }
}

void TForm1::ReloadPaletteClick() {
  LoadPalette();
  Redraw();
}

void TForm1::OutlinesClick(bool on) {
  Plate.View.Outlines = on;
  Redraw();
}

void TForm1::StartAnalysis() {
  RefuseWhileBusy();
  // The script is new: until its analysis succeeds the results are older,
  // and the folder says so too, for a window started later.
  resultsStale_ = true;
  staleReason_ = QStringLiteral("The analysis of the last model was not started");
  analysis::MarkResultsPending(Plate.Folder);
  try {
    analysis::CheckAnalysisProgram(Plate.Program);
  } catch (const esoplate::Error&) {
    StatusLine->setText(QStringLiteral("Analysis not started: the analysis program is missing"));
    throw;
  }
  staleReason_ = QStringLiteral("The last analysis did not succeed");
  if (analysis_) analysis_->deleteLater();
  analysis_ = new QProcess(this);
  analysis_->setObjectName(QStringLiteral("Analysis"));
  analysis_->setProgram(QString::fromStdString(analysis::AnalysisProgramPath(Plate.Program)));
  analysis_->setArguments({QString::fromStdString(analysis::ScriptPath(Plate.Folder))});
  analysis_->setWorkingDirectory(QString::fromStdString(Plate.Folder));
  // Its output still reaches a terminal; its error output is kept as well,
  // for the error box should it fail.
  analysis_->setProcessChannelMode(QProcess::ForwardedOutputChannel);
  analysisErrors_.Clear();
  analysisStopRequested_ = false;
  QProcess* process = analysis_;
  connect(process, &QProcess::readyReadStandardError, this,
          [this, process] { analysisErrors_.Add(process->readAllStandardError()); });
  connect(analysis_, &QProcess::finished, this, &TForm1::AnalysisFinished);
  connect(analysis_, &QProcess::errorOccurred, this, &TForm1::AnalysisError);
  // Set first: a program that cannot start may report so from inside start().
  StatusLine->setText(QStringLiteral("Analysis running"));
  analysis_->start();
  analysis_->closeWriteChannel();
  UpdateActions();
}

void TForm1::AnalysisFinished(int exitCode, QProcess::ExitStatus status) {
  // Still under the folder's lock: the results are those of our script.
  QString unmarked;
  if (status == QProcess::NormalExit && exitCode == 0) try {
      analysis::MarkResultsComplete(Plate.Folder);
    } catch (const esoplate::Error& e) {
      unmarked = QString::fromStdString(e.what());
    }
  folderLock_.Release();
  analysisErrors_.Add(analysis_->readAllStandardError());
  analysisErrors_.Finish();
  UpdateActions();
  if (status == QProcess::NormalExit && exitCode == 0) {
    resultsStale_ = false;
    StatusLine->setText(QStringLiteral("Analysis finished") + analysisNote_);
    analysisNote_.clear();
    if (!unmarked.isEmpty()) ShowFailure(QStringLiteral("Analysis finished"), unmarked);
    return;
  }
  analysisNote_.clear();
  if (analysisStopRequested_) {
    staleReason_ = QStringLiteral("The last analysis was stopped");
    StatusLine->setText(QStringLiteral("Analysis stopped"));
    return;
  }
  const QString heading = QStringLiteral("Analysis failed (exit code %1)").arg(ShownExitCode(exitCode, status));
  StatusLine->setText(heading);
  ShowFailure(heading, analysisErrors_.Text());
}

void TForm1::AnalysisError(QProcess::ProcessError error) {
  // Crashes also end in finished(); only a failed start ends here alone.
  if (error != QProcess::FailedToStart) return;
  folderLock_.Release();
  UpdateActions();
  const QString heading = QStringLiteral("Analysis failed (exit code %1)").arg(CannotStartExitCode);
  StatusLine->setText(heading);
  ShowFailure(heading, analysis_->errorString());
}

void TForm1::WatchProblemField(QLineEdit* edit) {
  // Committed (Enter, or the focus leaves) and changed by the user: a text
  // half typed restarts nothing.
  connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
    if (!edit->isModified()) return;
    edit->setModified(false);
    window::Dispatch([this] { ProblemEdited(); });
  });
}

void TForm1::ProblemEdited() {
  if (!LiveAction || !LiveAction->isChecked()) return;
  try {
    if (liveProblem_ && *liveProblem_ == CurrentProblem()) return;
    StartLiveRun();
  } catch (const esoplate::Error& e) {
    // The edit is not a problem yet; the run of the last good one goes on.
    StatusLine->setText(QStringLiteral("Live: ") + QString::fromUtf8(e.what()));
  }
}

void TForm1::LiveClick(bool on) {
  if (!on) {
    if (OptimizationRunning() && runOut_ == esoplate::JoinPath(Plate.Folder, window::LiveFolderName)) StopClick();
    return;
  }
  RefuseWhileBusy();
  liveOffer_ = AskBatchOffer();
  StartLiveRun();
}

void TForm1::SupersedeRun() {
  if (!run_) return;
  // Its results are superseded: nothing it still says is shown, and its
  // folder is left as its last whole cycle published it.
  run_->disconnect(this);
  KillRun();
  run_->deleteLater();
  run_ = nullptr;
  UpdateActions();
}

void TForm1::StartLiveRun() {
  if (AnalysisRunning())
    throw esoplate::Error("The analysis is still running; the live run starts with the next edit once it is done");
  const std::string program = BatchProgramPath();
  if (::access(program.c_str(), X_OK) != 0)
    throw esoplate::Error("Cannot start the optimization program \"" + program + "\". " + std::strerror(errno));
  const model::Problem problem = CurrentProblem();
  const std::string live = esoplate::JoinPath(Plate.Folder, window::LiveFolderName);
  const std::string problemFile = esoplate::JoinPath(live, window::LiveProblemFileName);
  // The choices are checked before the running cycle is given up.
  window::LiveArguments(optimizeChoices_, liveOffer_, live, Plate.Program, problemFile, std::nullopt);
  SupersedeRun();
  // The design it had reached: the one drawn, when it came from a run.
  const std::optional<std::string> start =
      window::LiveStartDesign(shownFromRun_ ? runOut_ : std::string(), {Plate.Grid.Nx, Plate.Grid.Ny},
                              {problem.Nx, problem.Ny});
  esoplate::RequireOwnFolder(live, "The live folder");
  model::SaveProblemFile(problem, problemFile);
  const QStringList arguments =
      window::LiveArguments(optimizeChoices_, liveOffer_, live, Plate.Program, problemFile, start);

  // The drawing keeps the design reached until the new run's first cycle;
  // the grid is the new plate's, without stresses. A design drawn on
  // another mesh is no start for an edit that comes before that cycle.
  if (Plate.Grid.Nx != problem.Nx || Plate.Grid.Ny != problem.Ny) shownFromRun_ = false;
  stressesKnown_ = false;
  runOut_ = live;
  runStep_ = window::StepLabel(liveOffer_, optimizeChoices_.Method);
  model::BuildGrid(problem, Plate.Grid);
  LaunchRun(program, arguments);
  liveProblem_ = problem;
  StatusLine->setText(start ? QStringLiteral("Live: restarted from the design reached")
                            : QStringLiteral("Live: analysing the full plate"));
}
