// The main window: the drawing, the input fields and the three command
// buttons as designed, and around them a menu bar, a status line and a
// colour scale. Every designed control carries its name as objectName; its
// position is pixels in its parent's client area (ClientArea for the
// window's own controls, which starts below the menu bar), nothing is
// anchored; the window may grow, and then the status line and the colour
// scale take the width.
//
// Two kinds of child process run beside the window, never on its thread:
// the analysis program that "Gen Model" and "Testing" start, and
// `esoplate-batch optimize` for "Optimize…", whose cycles are drawn as they
// are published. While either runs the commands refuse, since they write
// the script and read the result files it works on. Their error output is
// passed on to ours and its last lines go into the error box when they fail.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <optional>
#include <QSpinBox>
#include <QToolBar>
#include <set>

#include "base/lock.h"
#include "model/problem.h"
#include "commands/commands.h"
#include "window/child_output.h"
#include "window/colour_scale.h"
#include "window/image.h"
#include "window/optimize_dialog.h"
#include "window/problem_dialogs.h"
#include "window/problem_edit.h"

class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  /// Place and size of the whole window, frame included, without the menu
  /// bar (the window grows by its height).
  static constexpr int DesignedLeft = 194, DesignedTop = 124;
  static constexpr int OuterWidth = 909, OuterHeight = 696;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  /// The window's client area below the menu bar: parent of the designed
  /// controls that the design places on the window.
  QWidget* ClientArea;
  QFrame* Panel1;
  window::TImage* Image1;
  QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11,
      *Edit12, *Edit13;
  QComboBox* ComboBox1;
  QPushButton *Button1, *Button3, *Button6;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10,
      *Label11, *Label12, *Label13, *Label14;
  /// One line below the drawing: the state of the last analysis or run.
  QLabel* StatusLine;
  /// Below the status line: the palette from zero to the largest stress, and the picked shell.
  window::ColourScale* ColourScale;

  QMenu *FileMenu, *RunMenu, *ViewMenu;
  QAction *SavePictureAction, *ExportResultsAction, *QuitAction;
  QAction *GenModelAction, *ReadStressAction, *TestingAction, *OptimizeAction, *StopAction;
  /// Run → Live, a check item: while on, every edit restarts the run.
  QAction* LiveAction = nullptr;
  QAction *ReloadPaletteAction, *OutlinesAction;

  /// The plate the window works on; its folder is the working folder at start.
  commands::Plate Plate;
  /// The optimization program; empty: "esoplate-batch" beside our own executable.
  std::string BatchProgram;

  /// True from the start of an analysis until its process has ended.
  bool AnalysisRunning() const;
  /// True from the start of an optimization until its process has ended.
  bool OptimizationRunning() const;

  void FormCreate();
  void FormShow();
  void FormDestroy();
  void Button1Click();
  void Button3Click();
  void Button6Click();
  void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  /// "Check Shell Label" confirmed: picks the typed shell.
  void Edit2Entered();

  void SavePictureClick();
  void ExportResultsClick();
  /// Asks for the options, then starts the run.
  void OptimizeClick();
  /// Starts `esoplate-batch optimize` on the window's fields with these
  /// choices; throws when a field or a choice is not valid.
  void StartOptimization(const window::BatchOffer& offer, const window::OptimizeChoices& choices);
  /// Ends a run after its running cycle, or a running analysis at once.
  void StopClick();
  /// Live on: a run of the current problem starts at once, from the design
  /// drawn when it came from a run. Off: the live run stops as Stop does.
  void LiveClick(bool on);
  /// Called after every edit of the problem: with Live on, the running
  /// optimization is superseded by one of the edited problem that starts
  /// from the design it had reached; nothing otherwise, nor when the problem
  /// is the latest live run's. A problem that is not valid starts nothing
  /// and says why on the status line.
  void ProblemEdited();
  void ReloadPaletteClick();
  void OutlinesClick(bool on);

  // ------------------------------------------------------------ the problem
  /// The problem the commands and Optimize… work on: the fields' plate
  /// while no problem file is open and nothing was edited on the drawing,
  /// else the edited problem. Throws when a field is not valid.
  model::Problem CurrentProblem() const;
  /// Draws the problem on the surface: roles, supports, loads of the selected case.
  void UpdateProblemView();
  /// True while the problem is a file's or edited, not the fields'.
  bool ProblemActive() const { return problemActive_; }
  bool ProblemUnsaved() const { return problemUnsaved_; }
  const QString& ProblemPath() const { return problemPath_; }
  /// The load case drawn and loaded by the Loads tool (0-based).
  int SelectedCase() const { return selectedCase_; }
  void SelectCase(int index);

  /// What a press on the drawing does.
  enum class EditMode { Pick, Supports, Loads, Solid, Void, Design };
  void SetEditMode(EditMode mode);
  EditMode Mode() const { return mode_; }
  window::ProblemEditor Editor;

  QMenu* ProblemMenu;
  QMenu* StressOfMenu;
  QAction *OpenProblemAction, *SaveProblemAction, *SaveProblemAsAction, *CloseProblemAction;
  QAction *UndoAction, *RedoAction, *LoadCasesAction;
  QToolBar* EditStrip;
  QComboBox *HoldBox, *ShapeBox, *CaseBox;
  QSpinBox* BrushBox;
  window::LoadCasesDialog* LoadCases = nullptr;

  void OpenProblemClick();
  /// Opens a problem file; false when unsaved edits were kept (Cancel).
  bool OpenProblem(const QString& path);
  void SaveProblemClick();
  void SaveProblemAsClick();
  void SaveProblemTo(const QString& path);
  void CloseProblemClick();
  void UndoClick();
  void RedoClick();
  void LoadCasesClick();
  void AddCaseClick();
  void RenameCaseClick();
  void WeightCaseClick();
  void DeleteCaseClick();
  /// Shows the von Mises of load case `index` of the last run (-1: the envelope).
  void ShowStressOf(int index);

  /// What the batch program beside us offers (from `optimize --describe`).
  window::BatchOffer AskBatchOffer() const;
  /// The batch program to start.
  std::string BatchProgramPath() const;

protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  /// What the surface shows, so it can be drawn again (new palette,
  /// outlines switched, another display scale) from the plate alone.
  enum class Picture { None, Model, Stresses, Contour, Problem };

  commands::Fields ReadFields() const;
  commands::Options CommandOptions();
  void CreateMenus();
  void UpdateActions();
  void RefuseWhileBusy() const;
  void RefuseResultsOfAnotherModel() const;
  void ForgetResults();
  void PrepareSurface();
  void ShowSurface();
  void Redraw();
  void StartAnalysis();
  void AnalysisFinished(int exitCode, QProcess::ExitStatus status);
  void AnalysisError(QProcess::ProcessError error);
  void ShowRunCycle();
  void RunFinished(int exitCode, QProcess::ExitStatus status);
  void RunError(QProcess::ProcessError error);
  void KillRun();
  /// Starts the batch program with these arguments as the window's run.
  void LaunchRun(const std::string& program, const QStringList& arguments);
  /// Ends the running optimization at once, unheard: a newer one replaces it.
  void SupersedeRun();
  /// Starts a live run of the current problem (ProblemEdited, LiveClick).
  void StartLiveRun();
  /// Connects a problem field to ProblemEdited, for texts the user changed.
  void WatchProblemField(QLineEdit* edit);
  QString PlateDescription() const;
  void FitOuterSize();
  void LoadPalette();
  void ShowPickedShell();
  /// Mises / largest of every shell, or of the alive ones.
  std::vector<double> StressRatios(bool aliveOnly) const;
  void FitStatusWidth();
  void LockFolder();
  void CreateProblemControls();
  void BeginEditing();
  void AfterEdit();
  void UpdateTitle();
  void UpdateFieldsState();
  void UpdateProblemActions();
  void UpdateStressOfMenu();
  /// Asks about unsaved edits; false when the user cancels.
  bool AskToKeepEdits();
  /// A press, drag and release on the drawing in an edit mode; false in Pick mode.
  bool EditPress(Qt::MouseButton button, int x, int y);
  void EditDrag(int x, int y);
  void EditRelease(Qt::MouseButton button, int x, int y);
  void DrawEditPreview();
  model::Problem DrawnMesh() const;
  /// Refuses, for a document's command, a problem its script cannot carry;
  /// else the fields the script's plate is written from.
  commands::Fields ScriptFields(const char* command) const;
  /// The shells.csv column of the shown stresses.
  std::string StressColumn() const;
  /// The active problem, as the optimize dialog names it.
  QString ProblemDescription() const;

  QProcess* analysis_ = nullptr;
  /// The working folder's lock, from a command's first step until its analysis ends.
  esoplate::FolderLock folderLock_;
  window::OutputTail analysisErrors_;
  bool analysisStopRequested_ = false;
  /// The last analysis started from the window did not succeed: the
  /// folder's results are from an earlier model than its script.
  bool resultsStale_ = false;
  QString staleReason_;    ///< why, as the refusal says it
  QString analysisNote_;   ///< added to "Analysis finished" of the running analysis
  int lastAliveCount_ = 0; ///< alive shells of the last script Testing wrote; 0: the full plate
  int pickedLabel_ = 0;    ///< the shell picked or typed last; 0: none

  QProcess* run_ = nullptr;
  window::OutputTail runErrors_;
  QByteArray runOutput_;
  std::string runOut_;
  QString runStep_;  ///< the run's method's step name, as the status line shows it
  QElapsedTimer runClock_;
  int runCycles_ = 0;
  bool cycleArrived_ = false;
  int historyRetries_ = 0;  ///< looks at history.csv for the shown cycle's row
  bool runStopRequested_ = false;
  bool closeWhenRunEnds_ = false;
  window::OptimizeChoices optimizeChoices_;
  /// What the batch program offers, asked when Live was switched on.
  window::BatchOffer liveOffer_;
  /// The problem of the latest live run: an edit that leaves it as it is
  /// (a field left unchanged, the same edit told twice) restarts nothing.
  std::optional<model::Problem> liveProblem_;

  Picture picture_ = Picture::None;
  bool stressesKnown_ = false;  ///< the grid holds the stresses of the shown results
  bool shownFromRun_ = false;   ///< they come from the last run's folder
  double surfaceRatio_ = 1;     ///< surface pixels per logical pixel of Image1
  bool shown_ = false;
  int designedClientWidth_ = 0;

  bool problemActive_ = false;
  bool problemUnsaved_ = false;
  QString problemPath_;
  int selectedCase_ = 0;
  /// The shown stresses of a run: -1 the envelope, else a case.
  int stressOf_ = -1;
  int runCases_ = 0;
  std::vector<std::string> runCaseNames_;  ///< the load cases of the problem the last run solved
  EditMode mode_ = EditMode::Pick;
  // A press on the drawing in an edit mode, until its release.
  bool pressed_ = false;
  Qt::MouseButton pressButton_ = Qt::NoButton;
  int pressNode_ = 0, pressShell_ = 0;
  QPoint pressAt_, dragAt_;
  std::set<int> stroke_;
  bool fieldsKept_ = false;
  QString keptNx_, keptNy_;  ///< the mesh fields' texts while a problem shows its own
};

/// The window's one instance, set while it exists.
extern TForm1* Form1;
