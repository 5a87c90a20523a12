#include "window/form1.h"

#include <QDir>
#include <QWindow>
#include <algorithm>

#include "analysis/launch.h"
#include "analysis/script_writer.h"
#include "display/palette.h"
#include "display/picking.h"
#include "display/view.h"
#include "model/convert.h"
#include "window/application.h"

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
  RepaintWhenDone(window::TImage* image, const QImage& surface) : image_(image), surface_(surface) {}
  ~RepaintWhenDone() { image_->SetPicture(surface_); }

private:
  window::TImage* image_;
  const QImage& surface_;
};

// Exit code shown for a program that could not be started, as a shell reports it.
constexpr int CannotStartExitCode = 127;

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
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

  // Created in tab order, so the focus chain follows it.
  Panel1 = Place(new QFrame(this), "Panel1", 16, 16, 665, 633);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Image1 = Place(new window::TImage(Panel1), "Image1", 1, 1, display::DefaultWidth, display::DefaultHeight);

  Button1 = MakeButton(this, "Button1", 696, 560, "Gen Model");
  Button3 = MakeButton(this, "Button3", 696, 592, "Read Stress");
  Edit1 = MakeEdit(this, "Edit1", 784, 520, 73, "0.1");
  Edit3 = MakeEdit(this, "Edit3", 784, 496, 73, "");
  Button6 = MakeButton(this, "Button6", 696, 624, "Testing");

  GroupBox1 = MakeGroup(this, "GroupBox1", 688, 408, 177, 81, "Mesh Size");
  Edit4 = MakeEdit(GroupBox1, "Edit4", 96, 20, 73, "40");
  Edit5 = MakeEdit(GroupBox1, "Edit5", 96, 44, 73, "80");
  Label4 = MakeLabel(GroupBox1, "Label4", 14, 28, "Num in X Nx");
  Label5 = MakeLabel(GroupBox1, "Label5", 14, 52, "Num in Y Ny");

  Edit2 = MakeEdit(this, "Edit2", 792, 376, 65, "");

  GroupBox2 = MakeGroup(this, "GroupBox2", 688, 16, 185, 129, "Support Point (Shell Label)");
  Edit6 = MakeEdit(GroupBox2, "Edit6", 64, 24, 105, "1");
  Edit7 = MakeEdit(GroupBox2, "Edit7", 64, 48, 105, "2");
  Edit8 = MakeEdit(GroupBox2, "Edit8", 64, 72, 105, "40");
  Edit9 = MakeEdit(GroupBox2, "Edit9", 64, 96, 105, "39");
  Label6 = MakeLabel(GroupBox2, "Label6", 16, 32, "Point 1");
  Label7 = MakeLabel(GroupBox2, "Label7", 16, 56, "Point 2");
  Label9 = MakeLabel(GroupBox2, "Label9", 16, 80, "Point 3");
  Label8 = MakeLabel(GroupBox2, "Label8", 16, 104, "Point 4");

  GroupBox3 = MakeGroup(this, "GroupBox3", 688, 152, 185, 129, "Load Point (Shell Label)");
  Edit10 = MakeEdit(GroupBox3, "Edit10", 64, 24, 105, "3200");
  Edit11 = MakeEdit(GroupBox3, "Edit11", 64, 48, 105, "3199");
  Edit12 = MakeEdit(GroupBox3, "Edit12", 64, 72, 105, "0");
  Edit13 = MakeEdit(GroupBox3, "Edit13", 64, 96, 105, "0");
  Label10 = MakeLabel(GroupBox3, "Label10", 16, 32, "Point 1");
  Label11 = MakeLabel(GroupBox3, "Label11", 16, 56, "Point 2");
  Label13 = MakeLabel(GroupBox3, "Label13", 16, 80, "Point 3");
  Label12 = MakeLabel(GroupBox3, "Label12", 16, 104, "Point 4");

  GroupBox4 = MakeGroup(this, "GroupBox4", 688, 288, 185, 65, "Loading Direction");
  ComboBox1 = Place(new QComboBox(GroupBox4), "ComboBox1", 64, 24, 105, 22);
  ComboBox1->setEditable(false);
  for (const std::string& caption : analysis::DirectionCaptions)
    ComboBox1->addItem(QString::fromStdString(caption));
  ComboBox1->setCurrentIndex(0);
  Label14 = MakeLabel(GroupBox4, "Label14", 16, 28, "Direction");

  Label1 = MakeLabel(this, "Label1", 696, 384, "Check Shell Label");
  Label2 = MakeLabel(this, "Label2", 696, 504, "Num of Shells");
  Label3 = MakeLabel(this, "Label3", 696, 528, "Reject Ratio RR");

  StatusLine = Place(new QLabel(this), "StatusLine", 16, 654, 857, 18);
  StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  QWidget* order[] = {Button1, Button3, Edit1, Edit3, Button6, Edit4, Edit5, Edit2, Edit6, Edit7,
                      Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, ComboBox1};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  move(DesignedLeft, DesignedTop);
  FitOuterSize();

  Image1->SetPicture(Plate.View.Surface);
  connect(Button1, &QPushButton::clicked, this, [this] { window::Dispatch([this] { Button1Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { window::Dispatch([this] { Button3Click(); }); });
  connect(Button6, &QPushButton::clicked, this, [this] { window::Dispatch([this] { Button6Click(); }); });
  connect(Image1, &window::TImage::MouseDown, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
            window::Dispatch([&] { Image1MouseDown(button, modifiers, x, y); });
          });

  Form1 = this;
  FormCreate();
}

TForm1::~TForm1() {
  FormDestroy();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FitOuterSize() {
  // The outer size is the designed one; the client area is what the window
  // system's frame leaves, but never less than the controls and the status line need.
  QMargins frame;
  if (QWindow* handle = windowHandle()) frame = handle->frameMargins();
  const int width = OuterWidth - frame.left() - frame.right();
  const int height = std::max(OuterHeight - frame.top() - frame.bottom(), StatusLine->geometry().bottom() + 3);
  if (minimumSize() != QSize(width, height) || maximumSize() != QSize(width, height))
    setFixedSize(width, height);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitOuterSize();
  if (!shown_) {
    shown_ = true;
    // Queued, so an error box about the palette opens over the window
    // rather than before it appears.
    QMetaObject::invokeMethod(this, [this] { window::Dispatch([this] { FormShow(); }); },
                              Qt::QueuedConnection);
  }
}

void TForm1::moveEvent(QMoveEvent* event) {
  // A window manager reports its frame only once the window is mapped.
  QWidget::moveEvent(event);
  if (isVisible()) FitOuterSize();
}

void TForm1::FormCreate() { Plate.Script.Clear(); }

void TForm1::FormShow() { display::LoadPalette(Plate.Palette, Plate.Folder); }

void TForm1::FormDestroy() {
  // Results of an analysis nobody reads any more are not worth waiting for.
  if (analysis_ && analysis_->state() != QProcess::NotRunning) {
    analysis_->disconnect(this);
    analysis_->kill();
    analysis_->waitForFinished(5000);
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
  options.ShowAliveCount = [this](int alive) { Edit3->setText(QString::number(alive)); };
  return options;
}

bool TForm1::AnalysisRunning() const { return analysis_ && analysis_->state() != QProcess::NotRunning; }

void TForm1::RefuseWhileAnalysisRuns() const {
  // The commands write the script and read the result files the analysis is working on.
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

void TForm1::Button1Click() {
  RefuseWhileAnalysisRuns();
  LockFolder();
  RepaintWhenDone repaint(Image1, Plate.View.Surface);
  commands::GenModel(Plate, ReadFields(), CommandOptions());
}

void TForm1::Button3Click() {
  RefuseWhileAnalysisRuns();
  RepaintWhenDone repaint(Image1, Plate.View.Surface);
  commands::ReadStress(Plate, ReadFields(), CommandOptions());
}

void TForm1::Button6Click() {
  RefuseWhileAnalysisRuns();
  LockFolder();
  RepaintWhenDone repaint(Image1, Plate.View.Surface);
  commands::Testing(Plate, ReadFields(), CommandOptions());
}

void TForm1::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
  Edit2->setText(QString::number(display::PickShell(Plate.View, Plate.Grid, x, y)));
}

void TForm1::StartAnalysis() {
  RefuseWhileAnalysisRuns();
  analysis::CheckAnalysisProgram(Plate.Program);
  if (analysis_) analysis_->deleteLater();
  analysis_ = new QProcess(this);
  analysis_->setObjectName(QStringLiteral("Analysis"));
  analysis_->setProgram(QString::fromStdString(analysis::AnalysisProgramPath(Plate.Program)));
  analysis_->setArguments({QString::fromStdString(analysis::ScriptPath(Plate.Folder))});
  analysis_->setWorkingDirectory(QString::fromStdString(Plate.Folder));
  analysis_->setProcessChannelMode(QProcess::ForwardedChannels);
  connect(analysis_, &QProcess::finished, this, &TForm1::AnalysisFinished);
  connect(analysis_, &QProcess::errorOccurred, this, &TForm1::AnalysisError);
  // Set first: a program that cannot start may report so from inside start().
  StatusLine->setText(QStringLiteral("Analysis running"));
  analysis_->start();
  analysis_->closeWriteChannel();
}

void TForm1::AnalysisFinished(int exitCode, QProcess::ExitStatus status) {
  folderLock_.Release();
  if (status == QProcess::NormalExit && exitCode == 0) {
    StatusLine->setText(QStringLiteral("Analysis finished"));
    return;
  }
  // A crash shows as a shell shows a death by signal: 128 + the signal number.
  const int code = status == QProcess::CrashExit ? 128 + exitCode : exitCode;
  StatusLine->setText(QStringLiteral("Analysis failed (exit code %1)").arg(code));
}

void TForm1::AnalysisError(QProcess::ProcessError error) {
  // Crashes also end in finished(); only a failed start ends here alone.
  if (error == QProcess::FailedToStart) folderLock_.Release();
  if (error == QProcess::FailedToStart)
    StatusLine->setText(QStringLiteral("Analysis failed (exit code %1)").arg(CannotStartExitCode));
}
