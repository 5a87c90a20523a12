// The main window: the drawing, the input fields and the three command
// buttons. Every control carries its name as objectName; positions are
// pixels in the parent's client area, nothing is anchored and the window
// cannot be resized.
//
// The analysis program runs beside the window: the window starts it, watches
// it through the event loop and refuses every command while it runs, since
// the commands write the script and read the result files it works on.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QWidget>

#include "base/lock.h"
#include "commands/commands.h"
#include "window/image.h"

class TForm1 : public QWidget {
  Q_OBJECT
public:
  /// Place and size of the whole window, frame included.
  static constexpr int DesignedLeft = 194, DesignedTop = 124;
  static constexpr int OuterWidth = 909, OuterHeight = 696;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QFrame* Panel1;
  window::TImage* Image1;
  QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11,
      *Edit12, *Edit13;
  QComboBox* ComboBox1;
  QPushButton *Button1, *Button3, *Button6;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10,
      *Label11, *Label12, *Label13, *Label14;
  /// One line below the drawing: the state of the last analysis.
  QLabel* StatusLine;

  /// The plate the window works on; its folder is the working folder at start.
  commands::Plate Plate;

  /// True from the start of an analysis until its process has ended.
  bool AnalysisRunning() const;

  void FormCreate();
  void FormShow();
  void FormDestroy();
  void Button1Click();
  void Button3Click();
  void Button6Click();
  void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  commands::Fields ReadFields() const;
  commands::Options CommandOptions();
  void RefuseWhileAnalysisRuns() const;
  void StartAnalysis();
  void AnalysisFinished(int exitCode, QProcess::ExitStatus status);
  void AnalysisError(QProcess::ProcessError error);
  void FitOuterSize();
  void LockFolder();

  QProcess* analysis_ = nullptr;
  /// The working folder's lock, from a command's first step until its analysis ends.
  esoplate::FolderLock folderLock_;
  bool shown_ = false;
};

/// The window's one instance, set while it exists.
extern TForm1* Form1;
