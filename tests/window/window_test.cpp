// The main window driven as a user would: clicks, presses and typed fields,
// with fake analysis programs in a scratch working folder.
#include <gtest/gtest.h>

#include <QTest>
#include <csignal>
#include <filesystem>
#include <memory>

#include "analysis/launch.h"
#include "analysis/script_writer.h"
#include "base/lock.h"
#include "display/palette.h"
#include "display/view.h"
#include "model/grid.h"
#include "support/test_support.h"
#include "window/application.h"
#include "window/form1.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

QStringList shownErrors;
QStringList shownTitles;

void CaptureErrorBox(const QString& title, const QString& message) {
  shownTitles << title;
  shownErrors << message;
}

std::string Str(const QString& s) { return s.toStdString(); }

class FormTest : public ::testing::Test {
protected:
  void SetUp() override {
    shownErrors.clear();
    shownTitles.clear();
    window::ShowErrorBox = CaptureErrorBox;
    fs::copy_file(fs::path(ESOPLATE_EXAMPLES) / "COLOR.BMP", "COLOR.BMP");
    FakeAnalysis("exit 0");
  }
  void TearDown() override {
    form.reset();
    window::ShowErrorBox = window::StandardErrorBox;
  }

  // Builds and shows the window, as the program does at start.
  TForm1& Open() {
    form = std::make_unique<TForm1>();
    form->Plate.Program = program;
    form->show();
    QCoreApplication::processEvents();  // delivers the queued FormShow
    return *form;
  }

  /// Makes a shell script the analysis program.
  void FakeAnalysis(const std::string& body, const std::string& firstLine = "#!/bin/sh") {
    fs::path path = folder.Path() / "fake-analysis";
    testing_support::WriteFile(path, firstLine + "\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    UseProgram(path.string());
  }

  /// The analysis program of the window opened next, and of the open one.
  void UseProgram(const std::string& path) {
    program = path;
    if (form) form->Plate.Program = path;
  }
  std::string program;

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  bool WaitForStatus(const QString& text) {
    return QTest::qWaitFor([&] { return form->StatusLine->text() == text; }, 10000);
  }

  // One complete "Gen Model" with the analysis program set up beforehand.
  void GenModel() {
    Click(form->Button1);
    ASSERT_TRUE(WaitForStatus("Analysis finished")) << Str(form->StatusLine->text());
  }

  ScratchFolder folder;
  std::unique_ptr<TForm1> form;
};

// ---------------------------------------------------------------- layout

struct ControlCase {
  const char* name;
  const char* kind;
  const char* parent;
  QRect geometry;  // labels size themselves: only the position counts
  const char* text;
};

const ControlCase controlCases[] = {
    {"Panel1", "QFrame", "Form1", {16, 16, 665, 633}, nullptr},
    {"Image1", "window::TImage", "Panel1", {1, 1, 663, 631}, nullptr},
    {"GroupBox2", "QGroupBox", "Form1", {688, 16, 185, 129}, "Support Point (Shell Label)"},
    {"Edit6", "QLineEdit", "GroupBox2", {64, 24, 105, 21}, "1"},
    {"Edit7", "QLineEdit", "GroupBox2", {64, 48, 105, 21}, "2"},
    {"Edit8", "QLineEdit", "GroupBox2", {64, 72, 105, 21}, "40"},
    {"Edit9", "QLineEdit", "GroupBox2", {64, 96, 105, 21}, "39"},
    {"GroupBox3", "QGroupBox", "Form1", {688, 152, 185, 129}, "Load Point (Shell Label)"},
    {"Edit10", "QLineEdit", "GroupBox3", {64, 24, 105, 21}, "3200"},
    {"Edit11", "QLineEdit", "GroupBox3", {64, 48, 105, 21}, "3199"},
    {"Edit12", "QLineEdit", "GroupBox3", {64, 72, 105, 21}, "0"},
    {"Edit13", "QLineEdit", "GroupBox3", {64, 96, 105, 21}, "0"},
    {"GroupBox4", "QGroupBox", "Form1", {688, 288, 185, 65}, "Loading Direction"},
    {"ComboBox1", "QComboBox", "GroupBox4", {64, 24, 105, 22}, "UX"},
    {"Edit2", "QLineEdit", "Form1", {792, 376, 65, 21}, ""},
    {"GroupBox1", "QGroupBox", "Form1", {688, 408, 177, 81}, "Mesh Size"},
    {"Edit4", "QLineEdit", "GroupBox1", {96, 20, 73, 21}, "40"},
    {"Edit5", "QLineEdit", "GroupBox1", {96, 44, 73, 21}, "80"},
    {"Edit3", "QLineEdit", "Form1", {784, 496, 73, 21}, ""},
    {"Edit1", "QLineEdit", "Form1", {784, 520, 73, 21}, "0.1"},
    {"Button1", "QPushButton", "Form1", {696, 560, 161, 25}, "Gen Model"},
    {"Button3", "QPushButton", "Form1", {696, 592, 161, 25}, "Read Stress"},
    {"Button6", "QPushButton", "Form1", {696, 624, 161, 25}, "Testing"},
    {"Label6", "QLabel", "GroupBox2", {16, 32, 0, 0}, "Point 1"},
    {"Label7", "QLabel", "GroupBox2", {16, 56, 0, 0}, "Point 2"},
    {"Label9", "QLabel", "GroupBox2", {16, 80, 0, 0}, "Point 3"},
    {"Label8", "QLabel", "GroupBox2", {16, 104, 0, 0}, "Point 4"},
    {"Label10", "QLabel", "GroupBox3", {16, 32, 0, 0}, "Point 1"},
    {"Label11", "QLabel", "GroupBox3", {16, 56, 0, 0}, "Point 2"},
    {"Label13", "QLabel", "GroupBox3", {16, 80, 0, 0}, "Point 3"},
    {"Label12", "QLabel", "GroupBox3", {16, 104, 0, 0}, "Point 4"},
    {"Label14", "QLabel", "GroupBox4", {16, 28, 0, 0}, "Direction"},
    {"Label1", "QLabel", "Form1", {696, 384, 0, 0}, "Check Shell Label"},
    {"Label4", "QLabel", "GroupBox1", {14, 28, 0, 0}, "Num in X Nx"},
    {"Label5", "QLabel", "GroupBox1", {14, 52, 0, 0}, "Num in Y Ny"},
    {"Label2", "QLabel", "Form1", {696, 504, 0, 0}, "Num of Shells"},
    {"Label3", "QLabel", "Form1", {696, 528, 0, 0}, "Reject Ratio RR"},
};

QString TextOf(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return QString();
}

TEST_F(FormTest, ControlsAsDesigned) {
  TForm1& f = Open();
  ASSERT_EQ(Form1, &f);
  for (const ControlCase& c : controlCases) {
    SCOPED_TRACE(c.name);
    auto* w = f.findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    EXPECT_EQ(Str(w->parentWidget()->objectName()), c.parent);
    if (c.geometry.width() > 0) {
      EXPECT_EQ(w->geometry(), c.geometry);
    } else {
      EXPECT_EQ(w->pos(), c.geometry.topLeft());
    }
    if (c.text) {
      EXPECT_EQ(Str(TextOf(w)), c.text);
    }
    EXPECT_TRUE(w->isVisible());
  }
  QStringList items;
  for (int i = 0; i < f.ComboBox1->count(); ++i) items << f.ComboBox1->itemText(i);
  EXPECT_EQ(items, QStringList({"UX", "UZ", "UX+UZ"}));
  EXPECT_EQ(f.ComboBox1->currentIndex(), 0);
  EXPECT_FALSE(f.ComboBox1->isEditable());
  EXPECT_EQ(f.Panel1->frameStyle(), QFrame::Panel | QFrame::Sunken);
  // Labels sit left of their fields and do not run into them.
  EXPECT_LE(f.Label1->geometry().right(), f.Edit2->geometry().left());
  EXPECT_LE(f.Label3->geometry().right(), f.Edit1->geometry().left());
}

TEST_F(FormTest, WindowAsDesigned) {
  TForm1& f = Open();
  EXPECT_EQ(Str(f.windowTitle()), "OpenSEES Topology optimization");
  EXPECT_EQ(f.frameGeometry(), QRect(194, 124, 909, 696));
  EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "resizable";
  EXPECT_EQ(Str(f.font().family()), "MS Sans Serif");
  EXPECT_EQ(f.font().pointSize(), 8);
  EXPECT_EQ(f.palette().color(QPalette::Window), f.palette().color(QPalette::Button));
  // The status line lies below the drawing, inside the window.
  EXPECT_GE(f.StatusLine->geometry().top(), f.Panel1->geometry().bottom());
  EXPECT_LE(f.StatusLine->geometry().bottom(), f.height() - 1);
}

TEST_F(FormTest, TabOrder) {
  TForm1& f = Open();
  const QList<QWidget*> expected = {f.Button1, f.Button3, f.Edit1,  f.Edit3,  f.Button6, f.Edit4,
                                    f.Edit5,   f.Edit2,   f.Edit6,  f.Edit7,  f.Edit8,   f.Edit9,
                                    f.Edit10,  f.Edit11,  f.Edit12, f.Edit13, f.ComboBox1};
  QList<QWidget*> chain;
  QWidget* w = f.Button1;
  do {
    if (w->focusPolicy() & Qt::TabFocus) chain << w;
    w = w->nextInFocusChain();
  } while (w != f.Button1 && chain.size() < 100);
  EXPECT_EQ(chain, expected);
}

// ---------------------------------------------------------------- events

TEST_F(FormTest, CreateClearsTheScriptShowLoadsThePalette) {
  TForm1& f = Open();
  EXPECT_EQ(f.Plate.Script.Count(), 0u);
  EXPECT_EQ(f.Plate.Palette.Entries[1], 0x0000FFu);
  EXPECT_EQ(f.Plate.Palette.Entries[200], 0xFF0000u);
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
}

TEST_F(FormTest, MissingPaletteIsAnErrorBoxAndTheWindowGoesOn) {
  fs::remove("COLOR.BMP");
  TForm1& f = Open();
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0].startsWith("Cannot open file \"" + QString::fromStdString((folder.Path() / "COLOR.BMP").string())))
      << Str(shownErrors[0]);
  EXPECT_TRUE(shownErrors[0].endsWith('.'));
  EXPECT_EQ(f.Plate.Palette.Entries[100], 0u);
  EXPECT_TRUE(f.isVisible());
  GenModel();
  EXPECT_TRUE(fs::exists("CO.TCL"));
}

TEST_F(FormTest, GenModelWritesTheScriptFromTheFieldsAndRunsTheAnalysis) {
  TForm1& f = Open();
  // The small golden case, typed into the window.
  f.Edit4->setText("2");
  f.Edit5->setText("1");
  for (QLineEdit* e : {f.Edit6, f.Edit7, f.Edit8, f.Edit9, f.Edit10, f.Edit11, f.Edit12, f.Edit13}) e->setText("0");
  f.Edit6->setText("1");
  f.Edit10->setText("2");
  f.ComboBox1->setCurrentIndex(1);
  FakeAnalysis("echo \"$1\" > argument; pwd > folder");
  Click(f.Button1);
  EXPECT_EQ(Str(f.StatusLine->text()), "Analysis running");
  EXPECT_TRUE(f.AnalysisRunning());
  ASSERT_TRUE(WaitForStatus("Analysis finished"));
  EXPECT_FALSE(f.AnalysisRunning());
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"),
            testing_support::ReadFile(testing_support::Fixtures() / "golden/small/CO.TCL"));
  EXPECT_EQ(testing_support::ReadFile("argument"), (folder.Path() / "CO.TCL").string() + "\n");
  EXPECT_EQ(testing_support::ReadFile("folder"), folder.Path().string() + "\n");
  EXPECT_EQ(f.Image1->Picture(), f.Plate.View.Surface);
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
}

TEST_F(FormTest, ReadStressShowsTheAliveCountForTheTypedRatio) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  // Counts worked out independently from the stored result files.
  struct {
    const char* rr;
    int alive;
  } cases[] = {{"0", 3200}, {"0.1", 2073}, {"0.3", 231}, {"2", 0}};
  for (const auto& c : cases) {
    f.Edit1->setText(c.rr);
    f.Edit3->clear();
    Click(f.Button3);
    bool ok = false;
    int alive = f.Edit3->text().toInt(&ok);
    ASSERT_TRUE(ok) << "RR " << c.rr << ": '" << Str(f.Edit3->text()) << "'";
    EXPECT_EQ(alive, c.alive) << c.rr;
  }
  EXPECT_EQ(f.Image1->Picture(), f.Plate.View.Surface);
  EXPECT_FALSE(f.AnalysisRunning()) << "Read Stress starts no analysis";
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
}

TEST_F(FormTest, TestingWritesRejectedShellsSoftAndRunsTheAnalysis) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  f.Edit1->setText("0.2");
  Click(f.Button6);
  ASSERT_TRUE(WaitForStatus("Analysis finished"));
  bool ok = false;
  int alive = f.Edit3->text().toInt(&ok);
  ASSERT_TRUE(ok) << Str(f.Edit3->text());
  std::string script = testing_support::ReadFile("CO.TCL");
  size_t soft = 0;
  for (size_t at = 0; (at = script.find(" 702\r\n", at)) != std::string::npos; ++at) ++soft;
  EXPECT_GT(soft, 0u);
  EXPECT_EQ(soft, size_t(3200 - alive));
  EXPECT_EQ(f.Image1->Picture(), f.Plate.View.Surface);
}

TEST_F(FormTest, EveryMouseButtonPicksAShell) {
  TForm1& f = Open();
  GenModel();
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    QTest::mousePress(f.Image1, button, {}, QPoint(205, 567));
    EXPECT_EQ(Str(f.Edit2->text()), "1") << button;
    QTest::mouseRelease(f.Image1, button, {}, QPoint(205, 567));
    QTest::mousePress(f.Image1, button, {}, QPoint(100, 300));
    EXPECT_EQ(Str(f.Edit2->text()), "0") << button;
    QTest::mouseRelease(f.Image1, button, {}, QPoint(100, 300));
  }
  QTest::mousePress(f.Image1, Qt::LeftButton, Qt::ShiftModifier, QPoint(212, 565));
  EXPECT_EQ(Str(f.Edit2->text()), "2");
}

// ---------------------------------------------------------------- failures

TEST_F(FormTest, BadMeshSizeShowsAnErrorAndDrawsNothing) {
  TForm1& f = Open();
  GenModel();
  const QImage before = f.Image1->Picture();
  fs::remove("CO.TCL");
  f.Edit4->setText("x");
  for (QPushButton* button : {f.Button1, f.Button3, f.Button6}) {
    shownErrors.clear();
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1) << Str(button->text());
    // Pressed from the keyboard the failure takes the same way.
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_EQ(shownErrors.size(), 2) << Str(button->text());
    EXPECT_EQ(shownErrors[1], shownErrors[0]);
    EXPECT_EQ(Str(shownErrors[0]), "'x' is not a valid integer value.");
    EXPECT_EQ(shownTitles[0], QCoreApplication::applicationName());
    EXPECT_EQ(f.Image1->Picture(), before);
    EXPECT_EQ(f.Plate.View.Surface, before);
  }
  EXPECT_FALSE(fs::exists("CO.TCL"));
  EXPECT_FALSE(f.AnalysisRunning());
  // The window goes on.
  f.Edit4->setText("40");
  GenModel();
  EXPECT_TRUE(fs::exists("CO.TCL"));
}

TEST_F(FormTest, FailedStepKeepsWhatTheStepsBeforeIt) {
  TForm1& f = Open();
  // No result files: Read Stress fails after drawing the mesh and the nodes.
  Click(f.Button3);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0].startsWith("Cannot open file")) << Str(shownErrors[0]);
  EXPECT_EQ(f.Image1->Picture(), f.Plate.View.Surface);
  EXPECT_EQ(f.Image1->Picture().pixel(205, 568) & 0xFFFFFFu, 0x0000FFu) << "fixed node 1 drawn";
  EXPECT_TRUE(f.Edit3->text().isEmpty());

  // Testing with the analysis program gone: the count and the contour stay.
  folder.CopyFixture("golden/default");
  UseProgram((folder.Path() / "no-such-program").string());
  shownErrors.clear();
  Click(f.Button6);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0].startsWith("Cannot start the analysis program")) << Str(shownErrors[0]);
  EXPECT_FALSE(f.Edit3->text().isEmpty());
  EXPECT_EQ(f.Image1->Picture(), f.Plate.View.Surface);
  int alive = 0;
  const model::Grid& grid = f.Plate.Grid;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    if (!s.Alive) continue;
    ++alive;
    QPoint a = display::ToScreen(f.Plate.View, grid.Nodes[s.N1].X, grid.Nodes[s.N1].Z);
    QPoint b = display::ToScreen(f.Plate.View, grid.Nodes[s.N4].X, grid.Nodes[s.N4].Z);
    ASSERT_NE(f.Image1->Picture().pixel((a + b) / 2) & 0xFFFFFFu, 0xFFFFFFu) << "contour of shell " << e;
  }
  EXPECT_EQ(Str(f.Edit3->text()), std::to_string(alive));
  EXPECT_FALSE(f.AnalysisRunning());
  EXPECT_TRUE(f.StatusLine->text().isEmpty()) << Str(f.StatusLine->text());
}

TEST_F(FormTest, CommandsWaitForARunningAnalysis) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  FakeAnalysis("exec sleep 30");
  Click(f.Button1);
  ASSERT_TRUE(f.AnalysisRunning());
  const std::string script = testing_support::ReadFile("CO.TCL");
  f.Edit4->setText("2");
  f.Edit5->setText("1");
  for (QPushButton* button : {f.Button1, f.Button3, f.Button6}) {
    shownErrors.clear();
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1) << Str(button->text());
    EXPECT_TRUE(shownErrors[0].contains("still running") && shownErrors[0].contains("wait"))
        << Str(shownErrors[0]);
  }
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"), script);
  EXPECT_TRUE(f.Edit3->text().isEmpty());
  EXPECT_EQ(Str(f.StatusLine->text()), "Analysis running");

  // Closing the window ends the analysis.
  const qint64 pid = f.findChild<QProcess*>("Analysis")->processId();
  ASSERT_GT(pid, 0);
  form.reset();
  EXPECT_NE(::kill(pid_t(pid), 0), 0) << "analysis still there";
}

struct StatusCase {
  const char* firstLine;
  const char* body;
  const char* status;
};

const StatusCase statusCases[] = {
    {"#!/bin/sh", "exit 0", "Analysis finished"},
    {"#!/bin/sh", "exit 3", "Analysis failed (exit code 3)"},
    {"#!/bin/sh", "kill -TERM $$", "Analysis failed (exit code 143)"},
    {"#!/no/such/interpreter", "", "Analysis failed (exit code 127)"},
};

TEST_F(FormTest, StatusLineTellsHowTheAnalysisEnded) {
  TForm1& f = Open();
  for (const StatusCase& c : statusCases) {
    FakeAnalysis(c.body, c.firstLine);
    Click(f.Button1);
    EXPECT_TRUE(WaitForStatus(c.status)) << c.body << ": " << Str(f.StatusLine->text());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.AnalysisRunning(); }, 5000));
    EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  }
  // A missing program is refused before anything starts.
  UseProgram((folder.Path() / "no-such-program").string());
  Click(f.Button1);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0].startsWith("Cannot start the analysis program")) << Str(shownErrors[0]);
  EXPECT_EQ(Str(f.StatusLine->text()), "Analysis failed (exit code 127)") << "status of the last run stays";
}

TEST_F(FormTest, TwoWindowsInOneFolderTakeTurns) {
  TForm1& f = Open();
  FakeAnalysis("exec sleep 30");
  Click(f.Button1);
  ASSERT_TRUE(f.AnalysisRunning());
  const std::string script = testing_support::ReadFile("CO.TCL");
  TForm1 second;
  second.Plate.Program = program;
  second.ComboBox1->setCurrentIndex(1);  // a script of its own
  for (QPushButton* button : {second.Button1, second.Button6}) {
    shownErrors.clear();
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1) << Str(button->text());
    EXPECT_EQ(Str(shownErrors[0]), "The folder \"" + folder.Path().string() + "\" is in use by another run (process " +
                                       std::to_string(getpid()) + "); wait until it ends or use another folder.");
  }
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"), script);
  EXPECT_FALSE(second.AnalysisRunning());

  // Once the first window's analysis has ended the folder is free again.
  ::kill(pid_t(f.findChild<QProcess*>("Analysis")->processId()), SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.AnalysisRunning(); }, 5000));
  FakeAnalysis("exit 0");
  second.Plate.Program = program;
  shownErrors.clear();
  Click(second.Button1);
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.StatusLine->text() == "Analysis finished"; }, 10000));
  // A command that fails before its analysis does not keep the folder.
  second.Edit4->setText(QString::fromUtf8("4\0" "0", 3));
  shownErrors.clear();
  Click(second.Button1);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_EQ(Str(shownErrors[0]), "'4\\x000' is not a valid integer value.");  // the NUL does not cut it
  QCoreApplication::processEvents();
  EXPECT_EQ(testing_support::ErrorOf([&] { esoplate::FolderLock probe(folder.Path().string()); }), "");
}

TEST(WithFullStop, AddsOneAfterCharactersSortingAfterIt) {
  struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"'x' is not a valid integer value", "'x' is not a valid integer value."},
      {"Ends in a stop.", "Ends in a stop."},
      {"Analysis failed (exit code 3)", "Analysis failed (exit code 3)"},
      {"exit code 3", "exit code 3."},
      {"Why?", "Why?."},
      {"path/", "path/."},
      {"trailing blank ", "trailing blank "},
      {"dash-", "dash-"},
      {"x", "x."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(window::WithFullStop(c.message)), c.shown) << '"' << c.message << '"';
  EXPECT_EQ(window::WithFullStop(QString::fromUtf8("Größe")), QString::fromUtf8("Größe."));
}

}  // namespace
