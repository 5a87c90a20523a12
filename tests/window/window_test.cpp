// The main window driven as a user would: clicks, presses and typed fields,
// with fake analysis programs in a scratch working folder.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <memory>
#include <numeric>

#include "analysis/launch.h"
#include "analysis/script_writer.h"
#include "base/lock.h"
#include "display/palette.h"
#include "display/picking.h"
#include "display/view.h"
#include "form_fixture.h"
#include "model/grid.h"
#include "support/test_support.h"
#include "window/application.h"
#include "window/form1.h"
#include "window/result_files.h"
#include "window/status_line.h"

namespace {

using namespace window_testing;
using testing_support::ScratchFolder;

// The drawing made white again, as at start.
void Image1Blank(TForm1& f) {
  // Both copies must change together: the tests compare Image1's picture with the surface to prove
  // that a command showed what it drew, and a stale picture would spoil that comparison.
  f.Plate.View.Surface.fill(Qt::white);
  f.Image1->SetPicture(f.Plate.View.Surface);
}

// ---------------------------------------------------------------- layout

struct ControlCase {
  // Looked up as the Qt object name through findChild, which searches all levels below the window,
  // so the parent has to be checked separately.
  const char* name;
  // Matched with inherits, so a class derived from this one passes too. A class in a namespace
  // needs its qualified name, as for window::TImage.
  const char* kind;
  const char* parent;
  // A width of 0 marks a label and switches the check from the whole rectangle to the top-left
  // corner. Coordinates are relative to the parent widget, so Edit6 at x 64 in GroupBox2 at x 688
  // lies at 752 in the client area.
  QRect geometry;  // labels size themselves: only the position counts
  // nullptr skips the text check, while "" demands an empty field, as for Edit2 and Edit3.
  const char* text;
};

// The window's own controls sit in its client area below the menu bar.
const ControlCase controlCases[] = {
    {"Panel1", "QFrame", "ClientArea", {16, 16, 665, 633}, nullptr},
    {"Image1", "window::TImage", "Panel1", {1, 1, 663, 631}, nullptr},
    {"GroupBox2", "QGroupBox", "ClientArea", {688, 16, 185, 129}, "Support Point (Shell Label)"},
    {"Edit6", "QLineEdit", "GroupBox2", {64, 24, 105, 21}, "1"},
    {"Edit7", "QLineEdit", "GroupBox2", {64, 48, 105, 21}, "2"},
    {"Edit8", "QLineEdit", "GroupBox2", {64, 72, 105, 21}, "40"},
    {"Edit9", "QLineEdit", "GroupBox2", {64, 96, 105, 21}, "39"},
    {"GroupBox3", "QGroupBox", "ClientArea", {688, 152, 185, 129}, "Load Point (Shell Label)"},
    {"Edit10", "QLineEdit", "GroupBox3", {64, 24, 105, 21}, "3200"},
    {"Edit11", "QLineEdit", "GroupBox3", {64, 48, 105, 21}, "3199"},
    {"Edit12", "QLineEdit", "GroupBox3", {64, 72, 105, 21}, "0"},
    {"Edit13", "QLineEdit", "GroupBox3", {64, 96, 105, 21}, "0"},
    {"GroupBox4", "QGroupBox", "ClientArea", {688, 288, 185, 65}, "Loading Direction"},
    {"ComboBox1", "QComboBox", "GroupBox4", {64, 24, 105, 22}, "UX"},
    {"Edit2", "QLineEdit", "ClientArea", {792, 376, 65, 21}, ""},
    {"GroupBox1", "QGroupBox", "ClientArea", {688, 408, 177, 81}, "Mesh Size"},
    {"Edit4", "QLineEdit", "GroupBox1", {96, 20, 73, 21}, "40"},
    {"Edit5", "QLineEdit", "GroupBox1", {96, 44, 73, 21}, "80"},
    {"Edit3", "QLineEdit", "ClientArea", {784, 496, 73, 21}, ""},
    {"Edit1", "QLineEdit", "ClientArea", {784, 520, 73, 21}, "0.1"},
    {"Button1", "QPushButton", "ClientArea", {696, 560, 161, 25}, "Gen Model"},
    {"Button3", "QPushButton", "ClientArea", {696, 592, 161, 25}, "Read Stress"},
    {"Button6", "QPushButton", "ClientArea", {696, 624, 161, 25}, "Testing"},
    {"Label6", "QLabel", "GroupBox2", {16, 32, 0, 0}, "Point 1"},
    {"Label7", "QLabel", "GroupBox2", {16, 56, 0, 0}, "Point 2"},
    {"Label9", "QLabel", "GroupBox2", {16, 80, 0, 0}, "Point 3"},
    {"Label8", "QLabel", "GroupBox2", {16, 104, 0, 0}, "Point 4"},
    {"Label10", "QLabel", "GroupBox3", {16, 32, 0, 0}, "Point 1"},
    {"Label11", "QLabel", "GroupBox3", {16, 56, 0, 0}, "Point 2"},
    {"Label13", "QLabel", "GroupBox3", {16, 80, 0, 0}, "Point 3"},
    {"Label12", "QLabel", "GroupBox3", {16, 104, 0, 0}, "Point 4"},
    {"Label14", "QLabel", "GroupBox4", {16, 28, 0, 0}, "Direction"},
    {"Label1", "QLabel", "ClientArea", {696, 384, 0, 0}, "Check Shell Label"},
    {"Label4", "QLabel", "GroupBox1", {14, 28, 0, 0}, "Num in X Nx"},
    {"Label5", "QLabel", "GroupBox1", {14, 52, 0, 0}, "Num in Y Ny"},
    {"Label2", "QLabel", "ClientArea", {696, 504, 0, 0}, "Num of Shells"},
    {"Label3", "QLabel", "ClientArea", {696, 528, 0, 0}, "Reject Ratio RR"},
};

// Tries each control type in turn, because Qt's widgets have no common text getter: a group box
// has a title and a combo box its current entry. A widget of another type gives a null string,
// which also compares equal to an empty one.
QString TextOf(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return QString();
}

// Walks the table control by control. A control that cannot be found ends the test at once, since
// the checks after it dereference the pointer.
TEST_F(FormTest, ControlsAsDesigned) {
  TForm1& f = Open();
  ASSERT_EQ(Form1, &f);
  for (const ControlCase& c : controlCases) {
    SCOPED_TRACE(c.name);
    auto* w = f.findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    EXPECT_EQ(Str(w->parentWidget()->objectName()), c.parent);
    // Labels take their size from the font, so comparing their width and height would tie the test
    // to one set of font metrics.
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
  // The entries' order matters as well as their text, because other tests choose the direction by
  // index: 1 is UZ.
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
  // The menu bar sits above the designed client area; the window grows by its height.
  const int menu = f.menuBar()->height();
  // Proves that the menu bar has been laid out. With a height of 0 the sums below would still
  // agree and show nothing about the offset.
  EXPECT_GT(menu, 10);
  EXPECT_EQ(f.menuBar()->geometry(), QRect(0, 0, f.width(), menu));
  EXPECT_EQ(f.ClientArea->geometry(), QRect(0, menu, f.width(), f.height() - menu));
  // The height is the designed 696 plus the menu bar, so the client area keeps its designed size
  // whatever height the style gives the menu.
  EXPECT_EQ(f.frameGeometry(), QRect(194, 124, 909, 696 + menu));
  // The table puts Button1 at y 560 within ClientArea. Mapped to the window, the same point lies
  // lower by the height of the menu bar.
  EXPECT_EQ(f.Button1->mapTo(&f, QPoint(0, 0)), QPoint(696, 560 + menu));
  // It may grow, never shrink below the design.
  EXPECT_EQ(f.minimumSize(), f.size());
  EXPECT_GT(f.maximumSize().width(), f.width());
  EXPECT_EQ(Str(f.font().family()), "MS Sans Serif");
  EXPECT_EQ(f.font().pointSize(), 8);
  EXPECT_EQ(f.palette().color(QPalette::Window), f.palette().color(QPalette::Button));
  // The status line and the colour scale lie below the drawing, inside the window.
  EXPECT_GE(f.StatusLine->geometry().top(), f.Panel1->geometry().bottom());
  EXPECT_GE(f.ColourScale->geometry().top(), f.StatusLine->geometry().bottom());
  // QRect::bottom() is top + height - 1, so the last row inside the client area is height - 1.
  EXPECT_LE(f.ColourScale->geometry().bottom(), f.ClientArea->height() - 1);
}

TEST_F(FormTest, TabOrder) {
  TForm1& f = Open();
  const QList<QWidget*> expected = {f.Button1, f.Button3, f.Edit1,  f.Edit3,  f.Button6, f.Edit4,
                                    f.Edit5,   f.Edit2,   f.Edit6,  f.Edit7,  f.Edit8,   f.Edit9,
                                    f.Edit10,  f.Edit11,  f.Edit12, f.Edit13, f.ComboBox1};
  // The focus chain is a ring through all of the window's widgets, labels and boxes included. Only
  // those that accept Tab are collected, starting at Button1 and ending when the walk comes back
  // to it. The limit of 100 ends the walk if the ring gathers far too many.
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
  // Entries hold colours as 0xRRGGBB, so the palette runs from blue at entry 1 to red at entry
  // 200.
  EXPECT_EQ(f.Plate.Palette.Entries[1], 0x0000FFu);
  EXPECT_EQ(f.Plate.Palette.Entries[200], 0xFF0000u);
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
}

TEST_F(FormTest, MissingPaletteIsAnErrorBoxAndTheWindowGoesOn) {
  // Must come before Open(), because the palette is loaded when the window is shown. The relative
  // name works because the scratch folder is the working folder, which the full path in the
  // message confirms.
  fs::remove("COLOR.BMP");
  TForm1& f = Open();
  ASSERT_EQ(shownErrors.size(), 1);
  // It says what is missing, what that means and how to mend it.
  EXPECT_TRUE(shownErrors[0].startsWith("The stress palette is missing: Cannot open file \"" +
                                        QString::fromStdString((folder.Path() / "COLOR.BMP").string())))
      << Str(shownErrors[0]);
  EXPECT_TRUE(shownErrors[0].contains("contours are drawn black")) << Str(shownErrors[0]);
  EXPECT_TRUE(shownErrors[0].contains("View \u2192 Reload Palette")) << Str(shownErrors[0]);
  EXPECT_TRUE(shownErrors[0].endsWith('.'));
  // Without the file the entries are 0, which is black, in agreement with what the message tells
  // the user.
  EXPECT_EQ(f.Plate.Palette.Entries[100], 0u);
  EXPECT_TRUE(f.isVisible());
  // The missing palette must not block the commands: the script is still written.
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
  // Index 1 is UZ, the direction that the golden script was made for.
  f.ComboBox1->setCurrentIndex(1);
  // The fake program records its first argument and its working folder in files, so the test can
  // check how it was started after it has ended.
  FakeAnalysis("echo \"$1\" > argument; pwd > folder");
  Click(f.Button1);
  // The click returns while the program is still running, so this state has to be checked before
  // the wait below lets it finish.
  EXPECT_EQ(Str(f.StatusLine->text()), "Analysis running");
  EXPECT_TRUE(f.AnalysisRunning());
  ASSERT_TRUE(WaitForStatus("Analysis finished"));
  EXPECT_FALSE(f.AnalysisRunning());
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"),
            testing_support::ReadFile(testing_support::Fixtures() / "golden/small/CO.TCL"));
  // The program gets the script's absolute path as its argument. The line feed at the end comes
  // from echo.
  EXPECT_EQ(testing_support::ReadFile("argument"), (folder.Path() / "CO.TCL").string() + "\n");
  EXPECT_EQ(testing_support::ReadFile("folder"), folder.Path().string() + "\n");
  // The picture on screen must be the surface that was drawn on, not a copy from before the
  // command.
  EXPECT_EQ(f.Image1->Picture(), f.Plate.View.Surface);
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
}

TEST_F(FormTest, ReadStressShowsTheAliveCountForTheTypedRatio) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  // Counts worked out independently from the stored result files.
  struct {
    // A shell is kept when its stress divided by the largest stress is at least RR. RR 0 therefore
    // keeps all 40 × 80 = 3200 shells, and a higher RR keeps fewer.
    const char* rr;
    int alive;
  } cases[] = {{"0", 3200}, {"0.1", 2073}, {"0.3", 231}};
  for (const auto& c : cases) {
    f.Edit1->setText(c.rr);
    // Emptied so that a count left from the round before cannot pass for this round's result.
    f.Edit3->clear();
    Click(f.Button3);
    // toInt gives 0 for an empty field as well as for a real 0; the flag tells the two apart.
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
  // Testing needs stored results to read before it can reject shells and write a new script, so
  // they are put in place first.
  folder.CopyFixture("golden/default");
  f.Edit1->setText("0.2");
  Click(f.Button6);
  // Waits for the beginning of the text only, because the note about the rejected shells follows
  // it on the same line.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.StatusLine->text().startsWith("Analysis finished"); }, 10000))
      << Str(f.StatusLine->text());
  bool ok = false;
  int alive = f.Edit3->text().toInt(&ok);
  ASSERT_TRUE(ok) << Str(f.Edit3->text());
  // More than half the plate went in this one step: the status line says why.
  ASSERT_LT(2 * alive, 3200);
  EXPECT_EQ(Str(f.StatusLine->text()), "Analysis finished; RR 0.2 rejected " + std::to_string(3200 - alive) +
                                           " of 3200 shells in one step, the largest stresses at the supports and "
                                           "loads set its scale: a smaller RR keeps more");
  std::string script = testing_support::ReadFile("CO.TCL");
  size_t soft = 0;
  // Counts the lines ending in 702, one for each rejected shell. The leading blank keeps a longer
  // number such as 1702 from matching, and the line end keeps out a 702 in mid-line. The search
  // goes on one character after each hit until find returns npos.
  for (size_t at = 0; (at = script.find(" 702\r\n", at)) != std::string::npos; ++at) ++soft;
  EXPECT_GT(soft, 0u);
  // Ties the script to the field: the shells written soft and the shells counted alive must add up
  // to 3200.
  EXPECT_EQ(soft, size_t(3200 - alive));
  EXPECT_EQ(f.Image1->Picture(), f.Plate.View.Surface);
}

TEST_F(FormTest, EveryMouseButtonPicksAShell) {
  TForm1& f = Open();
  GenModel();
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    // The label is read before the release, so the pick has to happen on the press. Pressing shell
    // 1 first and an empty place next makes the field change each time, so a button that does
    // nothing cannot pass on an old value.
    QTest::mousePress(f.Image1, button, {}, QPoint(205, 567));
    EXPECT_EQ(Str(f.Edit2->text()), "1") << button;
    QTest::mouseRelease(f.Image1, button, {}, QPoint(205, 567));
    // This point lies outside the plate, and a miss is shown as label 0.
    QTest::mousePress(f.Image1, button, {}, QPoint(100, 300));
    EXPECT_EQ(Str(f.Edit2->text()), "0") << button;
    QTest::mouseRelease(f.Image1, button, {}, QPoint(100, 300));
  }
  // A modifier key makes no difference, and 7 pixels to the right of the first press lies the next
  // shell.
  QTest::mousePress(f.Image1, Qt::LeftButton, Qt::ShiftModifier, QPoint(212, 565));
  EXPECT_EQ(Str(f.Edit2->text()), "2");
}

// ---------------------------------------------------------------- failures

TEST_F(FormTest, BadMeshSizeShowsAnErrorAndDrawsNothing) {
  TForm1& f = Open();
  GenModel();
  // Taken after a good model, so that the comparisons below show that a refused command leaves the
  // old drawing alone instead of clearing it.
  const QImage before = f.Image1->Picture();
  // Removed so that its presence later can only mean that a refused command wrote it.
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
    EXPECT_EQ(Str(shownErrors[0]), "Num in X Nx: 'x' is not a valid integer value.");
    EXPECT_EQ(shownTitles[0], QCoreApplication::applicationName());
    EXPECT_EQ(f.Image1->Picture(), before);
    // The surface is checked as well as the picture: a command could draw on the surface and fail
    // before showing it.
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
  // No result files: Read Stress and Testing fail after drawing the mesh
  // and the nodes, and say what to do.
  for (QPushButton* button : {f.Button6, f.Button3}) {
    // Both are reset for each button, so the message and the drawing found below come from this
    // command and not from the one before it.
    shownErrors.clear();
    Image1Blank(f);
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_TRUE(shownErrors[0].startsWith("Cannot open file")) << Str(shownErrors[0]);
    EXPECT_TRUE(shownErrors[0].contains("press Gen Model first")) << Str(shownErrors[0]);
    EXPECT_EQ(f.Image1->Picture(), f.Plate.View.Surface);
    // The plate was made white, so a blue pixel here means that the mesh and the nodes were drawn
    // before the missing file stopped the command. The mask removes the alpha byte that pixel()
    // returns.
    EXPECT_EQ(f.Image1->Picture().pixel(205, 568) & 0xFFFFFFu, 0x0000FFu) << "fixed node 1 drawn";
    EXPECT_TRUE(f.Edit3->text().isEmpty());
  }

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
  // Shell labels start at 1, so index 0 is skipped and ShellCount itself is included.
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    if (!s.Alive) continue;
    ++alive;
    // N1 and N4 are opposite corners, so the middle between their screen points is the centre of
    // the shell, away from its outline. A pixel that is not white there shows that the shell was
    // filled.
    QPoint a = display::ToScreen(f.Plate.View, grid.Nodes[s.N1].X, grid.Nodes[s.N1].Z);
    QPoint b = display::ToScreen(f.Plate.View, grid.Nodes[s.N4].X, grid.Nodes[s.N4].Z);
    ASSERT_NE(f.Image1->Picture().pixel((a + b) / 2) & 0xFFFFFFu, 0xFFFFFFu) << "contour of shell " << e;
  }
  // The field must agree with the grid's own flags, counted again here instead of being compared
  // with a fixed number.
  EXPECT_EQ(Str(f.Edit3->text()), std::to_string(alive));
  EXPECT_FALSE(f.AnalysisRunning());
  EXPECT_EQ(Str(f.StatusLine->text()), "Analysis not started: the analysis program is missing");
}

TEST_F(FormTest, CommandsWaitForARunningAnalysis) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  // exec replaces the shell with sleep, so the process the window started is the sleep itself and
  // ending it leaves no child running on.
  FakeAnalysis("exec sleep 30");
  Click(f.Button1);
  ASSERT_TRUE(f.AnalysisRunning());
  // Read after the click, since the script is written before the program starts.
  const std::string script = testing_support::ReadFile("CO.TCL");
  // Another mesh size, 2 × 1, would give a different script, so a command that got through would
  // show up in the comparison below.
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
  EXPECT_EQ(Str(f.Edit3->text()), "3200") << "Gen Model's full count stays";
  EXPECT_EQ(Str(f.StatusLine->text()), "Analysis running");

  // Closing the window ends the analysis.
  const qint64 pid = f.findChild<QProcess*>("Analysis")->processId();
  ASSERT_GT(pid, 0);
  form.reset();
  // Signal 0 sends nothing and only asks whether the process exists. An ended process that nobody
  // has waited for still counts as existing, so the window must have ended it and also collected
  // its exit status.
  EXPECT_NE(::kill(pid_t(pid), 0), 0) << "analysis still there";
}

struct StatusCase {
  // The first line of the fake program. An interpreter that does not exist makes the start itself
  // fail, which is reported as exit code 127.
  const char* firstLine;
  // The shell commands that make up the fake program. One that kills itself with TERM, signal 15,
  // is reported in the shell's manner as 128 + 15 = 143.
  const char* body;
  const char* status;
  const char* box;  // nullptr: none
};

// A failure says so in the status line and in an error box, with the
// program's last error lines after the exit code; its standard output is
// not part of it.
const StatusCase statusCases[] = {
    {"#!/bin/sh", "echo fine; exit 0", "Analysis finished", nullptr},
    {"#!/bin/sh", "exit 3", "Analysis failed (exit code 3)", "Analysis failed (exit code 3)"},
    {"#!/bin/sh",
     "echo analysis; echo 'warning: first' >&2; for i in 1 2 3 4 5 6 7 8 9; do echo \"line $i\" >&2; done; "
     "printf 'error: the model is a mechanism there (missing supports or a loose part)' >&2; exit 1",
     "Analysis failed (exit code 1)",
     "Analysis failed (exit code 1)\n\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\n"
     "error: the model is a mechanism there (missing supports or a loose part)"},
    {"#!/bin/sh", "echo 'killed here' >&2; kill -TERM $$", "Analysis failed (exit code 143)",
     "Analysis failed (exit code 143)\n\nkilled here."},
    {"#!/no/such/interpreter", "", "Analysis failed (exit code 127)", "Analysis failed (exit code 127)\n\n"},
};

TEST_F(FormTest, StatusLineAndErrorBoxTellHowTheAnalysisEnded) {
  TForm1& f = Open();
  for (const StatusCase& c : statusCases) {
    SCOPED_TRACE(c.body);
    shownErrors.clear();
    // The program is replaced for each case while the window stays the same, so the test also
    // shows that one failed run does not hinder the next.
    FakeAnalysis(c.body, c.firstLine);
    Click(f.Button1);
    EXPECT_TRUE(WaitForStatus(c.status)) << Str(f.StatusLine->text());
    // The next case clicks Gen Model again, and a command is refused while an analysis runs, so
    // the run must be fully over first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.AnalysisRunning(); }, 5000));
    if (!c.box) {
      EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
      // No box is expected after success, so the checks on its text are skipped.
      continue;
    }
    ASSERT_EQ(shownErrors.size(), 1);
    // A program that cannot start: what the system said about it follows.
    if (std::string(c.box).ends_with("\n\n")) {
      EXPECT_TRUE(shownErrors[0].startsWith(c.box)) << Str(shownErrors[0]);
      // The system's wording differs between machines, so it is enough that something comes after
      // the blank line.
      EXPECT_GT(shownErrors[0].size(), QString(c.box).size());
    } else {
      EXPECT_EQ(Str(shownErrors[0]), c.box);
    }
  }
  // A missing program is refused before anything starts.
  shownErrors.clear();
  UseProgram((folder.Path() / "no-such-program").string());
  Click(f.Button1);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0].startsWith("Cannot start the analysis program")) << Str(shownErrors[0]);
  EXPECT_EQ(Str(f.StatusLine->text()), "Analysis not started: the analysis program is missing");
}

TEST_F(FormTest, TwoWindowsInOneFolderTakeTurns) {
  TForm1& f = Open();
  FakeAnalysis("exec sleep 30");
  Click(f.Button1);
  ASSERT_TRUE(f.AnalysisRunning());
  const std::string script = testing_support::ReadFile("CO.TCL");
  // Created directly instead of through Open(), so two windows exist in the same folder and
  // process at once. The fixture's program has to be handed over by hand for the same reason.
  TForm1 second;
  second.Plate.Program = program;
  // With UZ instead of UX the second window would write a different script, so overwriting the
  // first window's file would be noticed.
  second.ComboBox1->setCurrentIndex(1);  // a script of its own
  // Only Gen Model and Testing are tried, the two commands that write the script and start an
  // analysis.
  for (QPushButton* button : {second.Button1, second.Button6}) {
    shownErrors.clear();
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1) << Str(button->text());
    // Both windows belong to this test process, so the process named as the holder of the folder
    // is the test's own. The lock therefore works between windows and not only between processes.
    EXPECT_EQ(Str(shownErrors[0]), "The folder \"" + folder.Path().string() + "\" is in use by another run (process " +
                                       std::to_string(getpid()) + "); wait until it ends or use another folder.");
  }
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"), script);
  EXPECT_FALSE(second.AnalysisRunning());

  // Once the first window's analysis has ended the folder is free again.
  ::kill(pid_t(f.findChild<QProcess*>("Analysis")->processId()), SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.AnalysisRunning(); }, 5000));
  FakeAnalysis("exit 0");
  // FakeAnalysis has set up a new program, and the second window needs it passed on again.
  second.Plate.Program = program;
  // Cleared because the killed run may have put up a box of its own, which does not belong to the
  // command tested next.
  shownErrors.clear();
  Click(second.Button1);
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.StatusLine->text() == "Analysis finished"; }, 10000));
  // A command that fails before its analysis does not keep the folder.
  second.Edit4->setText(QString::fromUtf8("4\0" "0", 3));
  shownErrors.clear();
  Click(second.Button1);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_EQ(Str(shownErrors[0]), "Num in X Nx: '4\\x000' is not a valid integer value.");  // the NUL does not cut it
  QCoreApplication::processEvents();
  // Takes the folder's lock directly. An empty error text means that the lock was free, so the
  // refused command did not hold on to it.
  EXPECT_EQ(testing_support::ErrorOf([&] { esoplate::FolderLock probe(folder.Path().string()); }), "");
}

// ---------------------------------------------------------------- menus

struct MenuCase {
  // The title as set, with the ampersand that marks the access key; it is compared literally with
  // the text of the menu bar's entry.
  const char* menu;
  const char* action;
  const char* text;
  // An empty sequence means that the action must have no shortcut, since it is compared like the
  // others.
  QKeySequence keys;
};

// Each row is looked up by the action's object name and then checked for text, shortcut and menu.
// An action that is in a menu but not in this table does not make the test fail.
const MenuCase menuCases[] = {
    {"&File", "OpenProblemAction", "&Open Problem\u2026", QKeySequence(Qt::CTRL | Qt::Key_O)},
    {"&File", "SaveProblemAction", "Save &Problem", QKeySequence(Qt::CTRL | Qt::Key_S)},
    {"&File", "SaveProblemAsAction", "Save Problem &As\u2026", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    {"&File", "CloseProblemAction", "&Close Problem", {}},
    {"&File", "SavePictureAction", "&Save Picture\u2026", QKeySequence(Qt::CTRL | Qt::Key_P)},
    {"&File", "ExportResultsAction", "&Export Results\u2026", {}},
    {"&File", "QuitAction", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    {"&Run", "GenModelAction", "&Gen Model", QKeySequence(Qt::CTRL | Qt::Key_G)},
    {"&Run", "ReadStressAction", "&Read Stress", QKeySequence(Qt::CTRL | Qt::Key_R)},
    {"&Run", "TestingAction", "&Testing", QKeySequence(Qt::Key_F5)},
    {"&Run", "OptimizeAction", "&Optimize\u2026", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
    {"&Run", "StopAction", "&Stop", QKeySequence(Qt::Key_Escape)},
    {"&View", "ReloadPaletteAction", "&Reload Palette", {}},
    {"&View", "OutlinesAction", "&Outlines", {}},
    {"&Problem", "UndoAction", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
    {"&Problem", "RedoAction", "&Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
    {"&Problem", "SupportsModeAction", "Suppor&ts", {}},
    {"&Problem", "LoadCasesAction", "Load &Cases\u2026", {}},
};

TEST_F(FormTest, MenusHoldTheCommandsWithTheirShortcuts) {
  TForm1& f = Open();
  QStringList titles;
  for (QAction* a : f.menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, QStringList({"&File", "&Problem", "&Run", "&View"}));
  // QAction::shortcut() returns only the first of several, so the table can cover just
  // Ctrl+Shift+O. The second key, F6, has to be checked through the whole list.
  EXPECT_EQ(f.OptimizeAction->shortcuts(),
            QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), QKeySequence(Qt::Key_F6)}));
  for (const MenuCase& c : menuCases) {
    SCOPED_TRACE(c.action);
    auto* action = f.findChild<QAction*>(c.action);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(Str(action->text()), c.text);
    EXPECT_EQ(action->shortcut(), c.keys);
    bool inMenu = false;
    for (QAction* m : f.menuBar()->actions())
      if (m->text() == c.menu) inMenu = m->menu()->actions().contains(action);
    EXPECT_TRUE(inMenu) << c.menu;
  }
  EXPECT_TRUE(f.OutlinesAction->isCheckable());
  EXPECT_TRUE(f.OutlinesAction->isChecked());
  EXPECT_FALSE(f.StopAction->isEnabled()) << "nothing to stop";
}

class ShortcutTest : public FormTest {
protected:
  // Qt runs a window's shortcuts only while that window is active, so activation is awaited before
  // the first key. If it fails, that is recorded and the window is still returned.
  TForm1& OpenActive() {
    TForm1& f = Open();
    f.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    return f;
  }
  // Sends the keys where a user's typing would go, to the widget with the focus, or to the window
  // itself when none has it.
  void Press(const QKeySequence& keys) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keySequence(to, keys);
  }
};

TEST_F(ShortcutTest, EveryShortcutRunsItsCommand) {
  TForm1& f = OpenActive();
  folder.CopyFixture("golden/default");
  f.Edit1->setText("0.3");
  // Puts the cursor in a text field, so the shortcuts have to work while a line edit has the focus
  // and could take the keys for itself.
  f.Edit1->setFocus();

  Press(QKeySequence(Qt::CTRL | Qt::Key_R));  // Read Stress
  EXPECT_EQ(Str(f.Edit3->text()), "231");
  EXPECT_FALSE(f.AnalysisRunning());

  Press(QKeySequence(Qt::Key_F5));  // Testing, which rejects most of the plate and says so after
  // Waits for the text that names this RR, so an earlier finished run could not satisfy it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.StatusLine->text().startsWith("Analysis finished; RR 0.3 rejected"); },
                              10000))
      << Str(f.StatusLine->text());
  std::string script = testing_support::ReadFile("CO.TCL");
  size_t soft = 0;
  for (size_t at = 0; (at = script.find(" 702\r\n", at)) != std::string::npos; ++at) ++soft;
  // 231 shells are kept at RR 0.3, so 3200 - 231 = 2969 lines must carry the soft number.
  EXPECT_EQ(soft, 3200u - 231u);

  Press(QKeySequence(Qt::CTRL | Qt::Key_G));  // Gen Model
  ASSERT_TRUE(WaitForStatus("Analysis finished"));
  // The script that Testing wrote has to be replaced completely: after Gen Model no rejected shell
  // may be left in it.
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"), testing_support::ReadFile(testing_support::Fixtures() / "golden/default/CO.TCL"));
  EXPECT_EQ(Str(f.Edit3->text()), "3200");

  // The fixture gives this answer in place of a file dialog. It has no extension on purpose.
  dialogAnswer = QString::fromStdString((folder.Path() / "picture").string());
  Press(QKeySequence(Qt::CTRL | Qt::Key_P));  // Save Picture: ".png" added
  QImage saved(QString::fromStdString((folder.Path() / "picture.png").string()));
  ASSERT_FALSE(saved.isNull());
  // The image read from the PNG may have another pixel format than the surface, and images of
  // different formats do not compare equal, so both are converted first.
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), f.Plate.View.Surface.convertToFormat(QImage::Format_RGB32));

  // Optimize... asks the batch program what it offers, then opens its dialog.
  batchProgram = f.BatchProgram = Script("fake-batch", "echo 'Usage: esoplate-batch COMMAND'");
  QString opened;
  // Queued before the key press, because the press does not return while the modal dialog is open.
  // The call runs in the dialog's event loop, notes its name and closes it; without that the test
  // would stay in the dialog.
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      opened = w->objectName();
      static_cast<QDialog*>(w)->reject();
    }
  });
  Press(QKeySequence(Qt::Key_F6));
  EXPECT_EQ(Str(opened), "OptimizeDialog");
  // The offscreen platform leaves the window inactive after a dialog.
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));

  // Stop ends a running analysis.
  FakeAnalysis("exec sleep 30");
  Press(QKeySequence(Qt::CTRL | Qt::Key_G));
  ASSERT_TRUE(f.AnalysisRunning()) << Str(f.StatusLine->text());
  EXPECT_TRUE(f.StopAction->isEnabled());
  Press(QKeySequence(Qt::Key_Escape));
  EXPECT_TRUE(WaitForStatus("Analysis stopped"));
  EXPECT_FALSE(f.AnalysisRunning());
  // Stopping on request is not a failure, so unlike a failed run it puts up no box.
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));

  Press(QKeySequence(Qt::CTRL | Qt::Key_Q));  // Quit
  EXPECT_FALSE(f.isVisible());
}

TEST_F(FormTest, ExportWritesTheShownResults) {
  TForm1& f = Open();
  // Nothing has been read yet, so the command must refuse and leave one message in the list.
  f.ExportResultsAction->trigger();
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0].startsWith("There are no results to export yet")) << Str(shownErrors[0]);
  EXPECT_TRUE(shownErrors[0].endsWith(QStringLiteral("Optimize\u2026"))) << "no stop after the ellipsis: " << Str(shownErrors[0]);

  folder.CopyFixture("golden/default");
  f.Edit1->setText("0.3");
  Click(f.Button3);
  // The export goes into a folder that exists already, which is what the fixture's dialog answer
  // names.
  fs::create_directory("exported");
  dialogAnswer = QString::fromStdString((folder.Path() / "exported").string());
  f.ExportResultsAction->trigger();
  // The list was not cleared, so still one message means that the second export added none.
  ASSERT_EQ(shownErrors.size(), 1) << Str(shownErrors.join('\n'));
  // A fresh grid of the same 40 × 80 size receives the file, so the values compared below can only
  // come from the export.
  model::Grid grid = testing_support::MakeGrid(40, 80);
  EXPECT_EQ(window::ReadShellsCsv("exported/shells.csv", grid), 231);
  for (int e = 1; e <= grid.ShellCount; ++e) {
    // The stresses pass through decimal text, so they are compared within a hundred-millionth of
    // the largest stress instead of exactly.
    ASSERT_NEAR(grid.Shells[e].Mises, f.Plate.Grid.Shells[e].Mises, 1e-8 * f.Plate.MisesMax) << e;
    ASSERT_EQ(grid.Shells[e].Alive, f.Plate.Grid.Shells[e].Alive) << e;
  }
  const std::string svg = testing_support::ReadFile("exported/layout.svg");
  size_t squares = 0;
  // One square is drawn for each kept shell. Only rectangles whose first attribute is x are
  // counted.
  for (size_t at = 0; (at = svg.find("<rect x=", at)) != std::string::npos; ++at) ++squares;
  EXPECT_EQ(squares, 231u);
  EXPECT_TRUE(f.StatusLine->text().startsWith("Exported shells.csv, layout.svg to ")) << Str(f.StatusLine->text());
}

TEST_F(FormTest, PaletteReloadAndOutlinesRedrawTheResults) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  f.Edit1->setText("0.3");
  Click(f.Button3);
  const model::Grid& grid = f.Plate.Grid;
  int kept = 1;
  while (!grid.Shells[kept].Alive || !grid.Shells[kept + 1].Alive) ++kept;
  const QPoint centre = ShellCentre(kept);
  // The edge shared by two kept neighbours.
  const QPoint edge = display::ToScreen(f.Plate.View, grid.Nodes[grid.Shells[kept].N2].X,
                                        (grid.Nodes[grid.Shells[kept].N2].Z + grid.Nodes[grid.Shells[kept].N4].Z) / 2);
  // Reads from the picture on screen, not the surface, so each check also shows that the redraw
  // reached the user.
  auto at = [&](QPoint p) { return f.Image1->Picture().pixel(p) & 0xFFFFFFu; };
  EXPECT_EQ(at(edge), 0u);

  QImage image(200, 3, QImage::Format_RGB32);
  // One colour for the whole palette means that any shell is drawn in it, whatever its stress: 10,
  // 20 and 30 are 0x0A, 0x14 and 0x1E.
  image.fill(qRgb(10, 20, 30));
  ASSERT_TRUE(image.save("COLOR.BMP", "BMP"));
  f.ReloadPaletteAction->trigger();
  EXPECT_EQ(at(centre), 0x0A141Eu);
  EXPECT_EQ(at(edge), 0u);

  // With the outlines off, the pixel on the shared edge takes the fill of the shells beside it,
  // and turning them on again must bring the black back without reading the results anew.
  f.OutlinesAction->setChecked(false);
  EXPECT_EQ(at(edge), 0x0A141Eu);
  EXPECT_EQ(f.Image1->Picture(), f.Plate.View.Surface);
  f.OutlinesAction->setChecked(true);
  EXPECT_EQ(at(edge), 0u);
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
}

// ---------------------------------------------------------------- traps

TEST_F(FormTest, AfterAFailedAnalysisTheResultsAreRefusedUntilOneSucceeds) {
  TForm1& f = Open();
  // Complete, readable results lie in the folder, so the refusals below come from the failed run
  // and not from a missing file.
  folder.CopyFixture("golden/default");
  FakeAnalysis("echo 'error: the stiffness matrix is singular' >&2; exit 1");
  Click(f.Button1);
  ASSERT_TRUE(WaitForStatus("Analysis failed (exit code 1)"));
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_EQ(Str(shownErrors[0]), "Analysis failed (exit code 1)\n\nerror: the stiffness matrix is singular.");
  const std::string script = testing_support::ReadFile("CO.TCL");
  for (QPushButton* button : {f.Button3, f.Button6}) {
    shownErrors.clear();
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1) << Str(button->text());
    EXPECT_TRUE(shownErrors[0].contains("from an earlier model")) << Str(shownErrors[0]);
  }
  // Testing normally rewrites the script, so this shows that it was refused before it came to
  // that.
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"), script);
  EXPECT_FALSE(f.AnalysisRunning());
  EXPECT_EQ(Str(f.Edit3->text()), "3200");

  shownErrors.clear();
  // The fake program writes no results, so the stored ones stay in place. After a successful run
  // they are accepted again and the count changes from 3200 to what the default RR of 0.1 keeps.
  FakeAnalysis("exit 0");
  GenModel();
  Click(f.Button3);
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
  EXPECT_NE(Str(f.Edit3->text()), "3200");
}

TEST_F(FormTest, ResultsOfAnotherMeshSizeAreRefused) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  Click(f.Button3);
  const QImage before = f.Image1->Picture();
  const QString count = f.Edit3->text();
  // 20 × 40 gives 800 shells against the 3200 in the result files, so reading them would assign
  // stresses to the wrong shells.
  f.Edit4->setText("20");
  f.Edit5->setText("40");
  for (QPushButton* button : {f.Button3, f.Button6}) {
    shownErrors.clear();
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1) << Str(button->text());
    EXPECT_EQ(shownErrors[0], QString::fromUtf8("The results in this folder are for a 40 \u00d7 80 plate; press Gen Model for 20 \u00d7 40."));
    // Here even the mesh is not redrawn, unlike a failure on a missing file: the size is compared
    // before the drawing is touched.
    EXPECT_EQ(f.Image1->Picture(), before);
    EXPECT_EQ(f.Edit3->text(), count);
  }
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"), testing_support::ReadFile(testing_support::Fixtures() / "golden/default/CO.TCL"));
  EXPECT_FALSE(f.AnalysisRunning());
}

TEST_F(FormTest, NumOfShellsFollowsEveryCommand) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  f.Edit1->setText("0.3");
  Click(f.Button3);
  EXPECT_EQ(Str(f.Edit3->text()), "231");
  // Gen Model failing at a label, before the count: cleared.
  f.Edit6->setText("x");
  // The old count 231 belongs to results no longer asked for, so a command that fails early must
  // remove it.
  Click(f.Button1);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(f.Edit3->text().isEmpty()) << Str(f.Edit3->text());
  f.Edit6->setText("1");
  GenModel();
  EXPECT_EQ(Str(f.Edit3->text()), "3200");
  Click(f.Button3);
  EXPECT_EQ(Str(f.Edit3->text()), "231");
  // Read Stress failing at the results: cleared.
  fs::remove("ele0.out");
  Click(f.Button3);
  // The list is not cleared in this test, so the second failure is its second entry.
  ASSERT_EQ(shownErrors.size(), 2);
  EXPECT_TRUE(shownErrors[1].startsWith("Cannot open file")) << Str(shownErrors[1]);
  EXPECT_TRUE(f.Edit3->text().isEmpty()) << Str(f.Edit3->text());
}

TEST_F(FormTest, PickingAfterReadStressShowsStressAndRatio) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  f.Edit1->setText("0.3");
  Click(f.Button3);
  const model::Grid& grid = f.Plate.Grid;
  // The scale ends at the largest stress of the results shown, written with the same function as
  // the other figures.
  EXPECT_EQ(f.ColourScale->RangeText(), "von Mises 0 to " + window::StressText(f.Plate.MisesMax));
  int kept = 1, rejected = 1;
  while (!grid.Shells[kept].Alive) ++kept;
  while (grid.Shells[rejected].Alive) ++rejected;
  // One shell of each kind, so both wordings at the end of the line are tested.
  for (int e : {kept, rejected}) {
    const model::TShell& s = grid.Shells[e];
    QTest::mouseClick(f.Image1, Qt::LeftButton, {}, ShellCentre(e));
    EXPECT_EQ(Str(f.Edit2->text()), std::to_string(e));
    EXPECT_EQ(f.ColourScale->ShellText(), QStringLiteral("Shell %1: von Mises %2, ratio %3, %4")
                                              .arg(e)
                                              .arg(window::StressText(s.Mises))
                                              .arg(s.Mises / f.Plate.MisesMax, 0, 'f', 3)
                                              .arg(s.Alive ? "kept" : "rejected"));
  }
  QTest::mouseClick(f.Image1, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Str(f.Edit2->text()), "0");
  // A press beside the plate withdraws the pick, so the description of the last shell must go with
  // it.
  EXPECT_TRUE(f.ColourScale->ShellText().isEmpty());
  // After Gen Model the grid's stresses belong to no analysis of it.
  GenModel();
  // The label can still be picked on the new mesh, but the figures are left out, since no results
  // have been read for it.
  QTest::mouseClick(f.Image1, Qt::LeftButton, {}, ShellCentre(kept));
  EXPECT_EQ(Str(f.Edit2->text()), std::to_string(kept));
  EXPECT_TRUE(f.ColourScale->ShellText().isEmpty());
  EXPECT_EQ(Str(f.ColourScale->RangeText()), "von Mises: no results shown");
}

// Run by ctest at display scales 1 and 2: the surface has the device's
// pixels, and a press picks the shell drawn under it.
TEST_F(FormTest, SurfaceTakesTheDisplayScaleAndPickingStaysExact) {
  TForm1& f = Open();
  GenModel();
  const double ratio = f.Image1->devicePixelRatioF();
  // Written to the test report, so a run shows which display scale it really covered.
  RecordProperty("devicePixelRatio", QString::number(ratio).toStdString());
  // Image1 measures 663 × 631 logical pixels. At scale 2 the surface must be 1326 × 1262.
  EXPECT_EQ(f.Plate.View.Surface.size(), QSize(qRound(663 * ratio), qRound(631 * ratio)));
  EXPECT_EQ(f.Image1->Picture().size(), f.Plate.View.Surface.size());
  EXPECT_EQ(f.Image1->Ratio(), ratio);
  const model::Grid& grid = f.Plate.Grid;
  // Covers the first shells, both sides of the first row's end (40 and 41), one in the middle and
  // the last two, where a rounding error that grows across the plate would be largest.
  for (int e : {1, 2, 40, 41, 1620, 3199, 3200}) {
    // The top-left and bottom-right pixels inside the shell's outline.
    const QPoint topLeft = display::ToScreen(f.Plate.View, grid.Nodes[grid.Shells[e].N3].X, grid.Nodes[grid.Shells[e].N3].Z);
    const QPoint bottomRight = display::ToScreen(f.Plate.View, grid.Nodes[grid.Shells[e].N2].X, grid.Nodes[grid.Shells[e].N2].Z);
    // The right and lower borders belong to the neighbouring shells, so the last pixel inside is
    // one up and one to the left of the corner.
    for (QPoint device : {topLeft, bottomRight - QPoint(1, 1)}) {
      // Pressed in the middle of that device pixel, in logical coordinates.
      const QPointF at = (QPointF(device) + QPointF(0.5, 0.5)) / ratio;
      // Built by hand because QTest::mousePress takes whole logical pixels and could not reach
      // each device pixel at scale 2.
      QMouseEvent press(QEvent::MouseButtonPress, at, f.Image1->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
      QCoreApplication::sendEvent(f.Image1, &press);
      EXPECT_EQ(Str(f.Edit2->text()), std::to_string(e)) << "device pixel " << device.x() << "," << device.y();
    }
    // Its outline is drawn where the picking says its edge is.
    EXPECT_EQ(f.Image1->Picture().pixel(topLeft.x() + 2, topLeft.y()) & 0xFFFFFFu, 0u) << e;
  }
}

// ---------------------------------------------------------------- a new user's faults

TEST_F(FormTest, ARatioOutsideZeroToOneIsRefusedByName) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  Click(f.Button3);
  // The contour drawn at the valid default ratio, kept to show that the refused ratio does not
  // leave it standing as if it were the answer.
  const QImage before = f.Image1->Picture();
  struct {
    // The limits are 0 inclusive and 1 exclusive: "1" is refused like "2", while "abc" fails
    // earlier, as text that is no number.
    const char* rr;
    const char* message;
  } cases[] = {
      {"2", "Reject Ratio RR: '2' is outside 0 .. 1; give a ratio from 0 up to below 1, such as 0.1."},
      {"1", "Reject Ratio RR: '1' is outside 0 .. 1; give a ratio from 0 up to below 1, such as 0.1."},
      {"-0.1", "Reject Ratio RR: '-0.1' is outside 0 .. 1; give a ratio from 0 up to below 1, such as 0.1."},
      {"abc", "Reject Ratio RR: 'abc' is not a valid floating point value."},
  };
  for (const auto& c : cases)
    for (QPushButton* button : {f.Button3, f.Button6}) {
      SCOPED_TRACE(std::string(c.rr) + " " + Str(button->text()));
      shownErrors.clear();
      f.Edit1->setText(c.rr);
      Click(button);
      ASSERT_EQ(shownErrors.size(), 1);
      EXPECT_EQ(Str(shownErrors[0]), c.message);
      EXPECT_TRUE(f.Edit3->text().isEmpty()) << Str(f.Edit3->text());
      EXPECT_NE(f.StatusLine->text(), "Analysis finished");
      EXPECT_FALSE(f.AnalysisRunning());
      // The mesh stays drawn, not a blank plate: the failure came after it.
      EXPECT_NE(f.Image1->Picture(), before);
      EXPECT_EQ(f.Image1->Picture().pixel(205, 568) & 0xFFFFFFu, 0x0000FFu);
    }
  // Testing was among the buttons pressed, and a refused ratio must stop it before it writes the
  // script.
  EXPECT_EQ(testing_support::ReadFile("CO.TCL"),
            testing_support::ReadFile(testing_support::Fixtures() / "golden/default/CO.TCL"));
}

TEST_F(FormTest, APickedShellFollowsTheShownResultsAndATypedLabelPicks) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  f.Edit1->setText("0.1");
  Click(f.Button3);
  // Builds the expected line from the grid as it is at the moment of the call, so the same lambda
  // serves before and after the results are read again.
  const auto shellText = [&](int e) {
    const model::TShell& s = f.Plate.Grid.Shells[size_t(e)];
    return QStringLiteral("Shell %1: von Mises %2, ratio %3, %4")
        .arg(e)
        .arg(window::StressText(s.Mises))
        .arg(QString::number(s.Ratio, 'f', 3))
        .arg(s.Alive ? QStringLiteral("kept") : QStringLiteral("rejected"));
  };
  // A shell that 0.1 keeps and 0.3 rejects, typed and confirmed: it is picked.
  int e = 1;
  while (!(f.Plate.Grid.Shells[size_t(e)].Ratio >= 0.1 && f.Plate.Grid.Shells[size_t(e)].Ratio < 0.3)) ++e;
  // Typing alone does not pick; Return confirms the label.
  f.Edit2->setText(QString::number(e));
  QTest::keyClick(f.Edit2, Qt::Key_Return);
  EXPECT_EQ(f.ColourScale->ShellText(), shellText(e));
  EXPECT_TRUE(f.ColourScale->ShellText().endsWith("kept"));
  // The next results carry the pick along: their figures, not the earlier ones.
  f.Edit1->setText("0.3");
  Click(f.Button3);
  EXPECT_EQ(f.ColourScale->ShellText(), shellText(e));
  EXPECT_TRUE(f.ColourScale->ShellText().endsWith("rejected")) << Str(f.ColourScale->ShellText());
  // A label the plate does not have is refused by name.
  struct {
    const char* typed;
    const char* message;
  } refused[] = {{"3201", "Check Shell Label: shell label 3201 is outside 1 .. 3200."},
                 {"x", "Check Shell Label: 'x' is not a valid integer value."}};
  for (const auto& c : refused) {
    shownErrors.clear();
    // The plate has 3200 shells, so 3201 is the first label past the end.
    f.Edit2->setText(c.typed);
    QTest::keyClick(f.Edit2, Qt::Key_Return);
    ASSERT_EQ(shownErrors.size(), 1) << c.typed;
    EXPECT_EQ(Str(shownErrors[0]), c.message);
  }
  // Gen Model of another plate: the pick is gone with the old plate.
  f.Edit2->setText("3000");
  QTest::keyClick(f.Edit2, Qt::Key_Return);
  f.Edit4->setText("4");
  f.Edit5->setText("2");
  // Off the new plate are the default labels above 8, so the fields are cleared to 0 before the
  // support at shell 1 and the load at shell 8 are set.
  for (QLineEdit* e : {f.Edit6, f.Edit7, f.Edit8, f.Edit9, f.Edit10, f.Edit11, f.Edit12, f.Edit13}) e->setText("0");
  f.Edit6->setText("1");
  f.Edit10->setText("8");
  GenModel();
  EXPECT_TRUE(f.Edit2->text().isEmpty()) << Str(f.Edit2->text());
  EXPECT_TRUE(f.ColourScale->ShellText().isEmpty()) << Str(f.ColourScale->ShellText());
}

TEST_F(FormTest, AStoppedAnalysisIsRefusedAlsoByTheNextWindow) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  FakeAnalysis("exec sleep 30");
  Click(f.Button1);
  ASSERT_TRUE(f.AnalysisRunning());
  f.StopAction->trigger();
  ASSERT_TRUE(WaitForStatus("Analysis stopped"));
  // This window knows that it stopped the run itself, so its message says so. The next window
  // below can only say that the analysis did not finish.
  for (QPushButton* button : {f.Button3, f.Button6}) {
    shownErrors.clear();
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_TRUE(shownErrors[0].startsWith("The last analysis was stopped, so the results in this folder are from an "
                                          "earlier model"))
        << Str(shownErrors[0]);
  }
  // The window ends; the folder itself tells the next one.
  form.reset();
  FakeAnalysis("exit 0");
  TForm1& next = Open();
  for (QPushButton* button : {next.Button3, next.Button6}) {
    shownErrors.clear();
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1) << Str(button->text());
    EXPECT_EQ(Str(shownErrors[0]), "The results in \"" + folder.Path().string() +
                                       "\" are not those of its CO.TCL: the last analysis did not finish. Run Gen "
                                       "Model again.");
    EXPECT_TRUE(next.Edit3->text().isEmpty());
  }
  EXPECT_FALSE(next.AnalysisRunning()) << "Testing started nothing";
  // A completed run makes the folder's results acceptable again.
  GenModel();
  shownErrors.clear();
  Click(next.Button3);
  EXPECT_TRUE(shownErrors.isEmpty()) << Str(shownErrors.join('\n'));
}

TEST_F(FormTest, WithoutTheAnalysisProgramTheStatusLineSaysSoAndReadStressTellsWhy) {
  TForm1& f = Open();
  // Usable results are present, so Read Stress is refused only because they do not belong to the
  // model just written.
  folder.CopyFixture("golden/default");
  UseProgram((folder.Path() / "no-such-program").string());
  Click(f.Button1);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_EQ(Str(f.StatusLine->text()), "Analysis not started: the analysis program is missing");
  EXPECT_TRUE(f.Edit3->text().isEmpty()) << "no model was analysed: " << Str(f.Edit3->text());
  shownErrors.clear();
  Click(f.Button3);
  ASSERT_EQ(shownErrors.size(), 1);
  EXPECT_TRUE(shownErrors[0].startsWith("The analysis of the last model was not started, so the results in this "
                                        "folder are from an earlier model"))
      << Str(shownErrors[0]);
}

TEST_F(FormTest, ARefusedCommandLeavesNoEarlierStatus) {
  TForm1& f = Open();
  // Leaves a status in the line first; otherwise an empty line afterwards would prove nothing.
  GenModel();
  f.Edit8->setText("99999");  // a support label the plate does not have
  for (QPushButton* button : {f.Button1, f.Button3, f.Button6}) {
    shownErrors.clear();
    Click(button);
    ASSERT_EQ(shownErrors.size(), 1) << Str(button->text());
    // The old text would read as the outcome of the command that was just refused.
    EXPECT_TRUE(f.StatusLine->text().isEmpty()) << Str(button->text()) << ": " << Str(f.StatusLine->text());
  }
}

TEST_F(FormTest, ALongStatusIsCutWithItsWholeTextInTheTipAndTheWindowMayGrow) {
  TForm1& f = Open();
  // The cast is needed for Elided() and ShownText(), which tell what is visible; text() returns
  // the full string.
  auto* line = qobject_cast<window::StatusLine*>(f.StatusLine);
  ASSERT_NE(line, nullptr);
  const QString longText = QStringLiteral("Stopped after cycle 135: reached the target of 50 % alive. 1578 of 3200 "
                                          "shells alive. Results in /a/rather/long/folder/name/that/goes/on. The "
                                          "outline has 1 boundary and 2 holes; it cannot carry 2 of its loads.");
  line->setText(longText);
  EXPECT_EQ(line->text(), longText);
  EXPECT_TRUE(line->Elided());
  EXPECT_TRUE(line->ShownText().endsWith(QChar(0x2026))) << Str(line->ShownText());
  // Measured with the line's own font, so the shortened text including its ellipsis must fit in
  // the space available.
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->ShownText()), line->contentsRect().width());
  // Wider, the window keeps its controls where they are; the line takes the width.
  const QPoint button = f.Button1->pos();
  const int width = line->width();
  f.resize(f.width() + 600, f.height());
  // Lets the pending resize and layout events run before the positions are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(f.Button1->pos(), button);
  // The whole gain of 600 goes to the line and to the colour scale, none to the buttons at the
  // right.
  EXPECT_EQ(line->width(), width + 600);
  EXPECT_EQ(f.ColourScale->width(), width + 600);
  EXPECT_FALSE(line->Elided()) << Str(line->ShownText());
  line->setText(QStringLiteral("Analysis finished"));
  EXPECT_FALSE(line->Elided());
}

// The spread of the shells' stresses under the palette: what each RR keeps.
TEST_F(FormTest, TheScaleShowsHowManyShellsEachRRKeeps) {
  TForm1& f = Open();
  folder.CopyFixture("golden/default");
  f.Edit1->setText("0.3");
  Click(f.Button3);
  window::ColourScale& scale = *f.ColourScale;
  // The counts Read Stress gives for those ratios.
  EXPECT_EQ(scale.KeptAt(0), 3200);
  EXPECT_EQ(scale.KeptAt(0.1), 2073);
  EXPECT_EQ(scale.KeptAt(0.3), 231);
  EXPECT_EQ(scale.KeptAt(1.0), 1) << "the most stressed shell alone";
  const std::vector<int> columns = scale.Columns();
  // Each shell falls in exactly one column, so the columns add up to the whole plate.
  EXPECT_EQ(std::accumulate(columns.begin(), columns.end(), 0), 3200);
  // Drawn: dark where many shells lie, the palette's own colour where none do.
  const QImage strip = scale.grab().toImage();
  int dark = 0;
  for (int x = 0; x < int(columns.size()); ++x) {
    // The bar starts 70 pixels from the left, and the row read lies near its lower end.
    const QColor c = strip.pixelColor(70 + x, strip.height() - 4);
    // Spreads palette entries 0 to 200 evenly over the columns: the first column has entry 0, the
    // last entry 200, and one halfway entry 100.
    const QRgb own = f.Plate.Palette.Entries[size_t(std::lround(200.0 * x / (columns.size() - 1)))] & 0xFFFFFFu;
    if (columns[size_t(x)] == 0) EXPECT_EQ(c.rgb() & 0xFFFFFFu, own) << x;
    else dark += (c.rgb() & 0xFFFFFFu) != own;
  }
  // Together with the check in the loop this covers both directions: an empty column shows the
  // pure palette colour, and each column with at least one shell differs from it.
  EXPECT_EQ(dark, int(std::count_if(columns.begin(), columns.end(), [](int n) { return n > 0; })));
  // Position 70 is the left end of the bar, hence RR 0, which keeps everything.
  EXPECT_EQ(Str(scale.TipAt(70)), "RR 0.000 keeps 3200 of 3200 shells (von Mises 0 and above)");
  EXPECT_TRUE(scale.TipAt(10).isEmpty()) << "left of the bar";
  // A new model has no stresses to spread.
  GenModel();
  // With results, RR 0 keeps the whole plate, so 0 here means that the old stresses are no longer
  // counted.
  EXPECT_EQ(scale.KeptAt(0), 0);
  EXPECT_TRUE(scale.TipAt(70).isEmpty());
}

TEST(WithFullStop, AddsOneAfterCharactersSortingAfterIt) {
  struct {
    // A stop is added when the last character sorts after '.' in the character table: letters,
    // digits, '?' and '/' do, while ')', '-' and the blank sort before it. The ellipsis sorts
    // after it too but is an exception, and an empty text stays empty.
    const char* message;
    const char* shown;
  } cases[] = {
      {"'x' is not a valid integer value", "'x' is not a valid integer value."},
      {"Ends in a stop.", "Ends in a stop."},
      {"or run Optimize\u2026", "or run Optimize\u2026"},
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
  // Letters outside ASCII must pass through unchanged, with the stop added after the last one.
  EXPECT_EQ(window::WithFullStop(QString::fromUtf8("Größe")), QString::fromUtf8("Größe."));
}

}  // namespace
