// The window opened in a scratch working folder with the sample palette and
// a fake analysis program, error boxes and file dialogs captured instead of
// shown.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <optional>
#include <utility>
#include <filesystem>
#include <memory>
#include <string>

#include "display/view.h"
#include "support/test_support.h"
#include "window/application.h"
#include "window/form1.h"
#include "window/problem_dialogs.h"

namespace window_testing {

namespace fs = std::filesystem;

inline QStringList shownErrors;
inline QStringList shownTitles;
/// What the next file dialog answers.
inline QString dialogAnswer;
/// The questions asked, and what each is answered.
inline QStringList askedQuestions;
inline bool questionAnswer = true;
/// What the load dialog answers: none (cancelled) or the total force.
inline std::optional<std::pair<double, double>> forceAnswer;
/// What the question about unsaved edits answers, and how often it was asked.
inline int unsavedAnswer = 0;
inline int unsavedAsked = 0;
/// What a text question answers; empty: cancelled.
inline QStringList textAnswers;

inline std::string Str(const QString& s) { return s.toStdString(); }

class FormTest : public ::testing::Test {
protected:
  void SetUp() override {
    shownErrors.clear();
    shownTitles.clear();
    dialogAnswer.clear();
    askedQuestions.clear();
    questionAnswer = true;
    window::AskYesNo = [](QWidget*, const QString&, const QString& question) {
      askedQuestions << question;
      return questionAnswer;
    };
    window::ShowErrorBox = [](const QString& title, const QString& message) {
      shownTitles << title;
      shownErrors << message;
    };
    window::AskSaveFileName = [](QWidget*, const QString&, const QString&, const QString&) { return dialogAnswer; };
    window::AskFolder = [](QWidget*, const QString&, const QString&) { return dialogAnswer; };
    window::AskOpenFileName = [](QWidget*, const QString&, const QString&, const QString&) { return dialogAnswer; };
    forceAnswer.reset();
    window::AskForce = [](QWidget*, int, double& fx, double& fz) {
      if (!forceAnswer) return false;
      fx = forceAnswer->first;
      fz = forceAnswer->second;
      return true;
    };
    unsavedAnswer = QMessageBox::Discard;
    unsavedAsked = 0;
    window::AskUnsaved = [](QWidget*, const QString&) {
      ++unsavedAsked;
      return unsavedAnswer;
    };
    textAnswers.clear();
    window::AskText = [](QWidget*, const QString&, const QString&, QString& text) {
      if (textAnswers.isEmpty()) return false;
      text = textAnswers.takeFirst();
      return true;
    };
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
    form->BatchProgram = batchProgram;
    form->show();
    QCoreApplication::processEvents();  // delivers the queued FormShow
    return *form;
  }

  /// Makes an executable shell script in the folder; returns its path.
  std::string Script(const std::string& name, const std::string& body, const std::string& firstLine = "#!/bin/sh") {
    fs::path path = folder.Path() / name;
    testing_support::WriteFile(path, firstLine + "\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  /// Makes a shell script the analysis program.
  void FakeAnalysis(const std::string& body, const std::string& firstLine = "#!/bin/sh") {
    UseProgram(Script("fake-analysis", body, firstLine));
  }

  /// The analysis program of the window opened next, and of the open one.
  void UseProgram(const std::string& path) {
    program = path;
    if (form) form->Plate.Program = path;
  }
  std::string program;
  /// The optimization program; empty: ours beside the tests.
  std::string batchProgram;

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // A 10 x 20 plate for real runs: held at its bottom corners (shells 10
  // and 9), loaded at its top corner (200 and 199).
  void SmallPlate(TForm1& f) {
    f.Edit4->setText("10");
    f.Edit5->setText("20");
    f.Edit8->setText("10");
    f.Edit9->setText("9");
    f.Edit10->setText("200");
    f.Edit11->setText("199");
  }

  bool WaitForStatus(const QString& text, int ms = 10000) {
    return QTest::qWaitFor([&] { return form->StatusLine->text() == text; }, ms);
  }

  // One complete "Gen Model" with the analysis program set up beforehand.
  void GenModel() {
    Click(form->Button1);
    ASSERT_TRUE(WaitForStatus("Analysis finished")) << Str(form->StatusLine->text());
  }

  /// The centre pixel of a shell on the shown picture.
  QPoint ShellCentre(int e) const {
    const model::Grid& grid = form->Plate.Grid;
    const model::TShell& s = grid.Shells[size_t(e)];
    QPoint a = display::ToScreen(form->Plate.View, grid.Nodes[s.N1].X, grid.Nodes[s.N1].Z);
    QPoint b = display::ToScreen(form->Plate.View, grid.Nodes[s.N4].X, grid.Nodes[s.N4].Z);
    return (a + b) / 2;
  }

  testing_support::ScratchFolder folder;
  std::unique_ptr<TForm1> form;
};

}  // namespace window_testing
