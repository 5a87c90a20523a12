// The three commands as step sequences, shared by the window and the batch
// runner. Each step reads the field it needs from `Fields` at the moment it
// needs it, so conversion errors and their order are the same everywhere.
// Every command rebuilds the grid with all shells alive first; what is
// rejected is decided from the latest result files and RR alone.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "commands/plate.h"
#include "model/problem.h"

namespace commands {

/// The fields' captions, which name them in their errors (the command
/// line's help gives each option's caption).
inline constexpr const char* NxField = "Num in X Nx";
inline constexpr const char* NyField = "Num in Y Ny";
inline constexpr const char* RRField = "Reject Ratio RR";

/// The window's input fields, as text.
struct Fields {
  std::string Nx = "40";  ///< "Num in X Nx"
  std::string Ny = "80";  ///< "Num in Y Ny"
  std::array<std::string, 4> Supports = {"1", "2", "40", "39"};  ///< "Support Point (Shell Label)"
  std::array<std::string, 4> Loads = {"3200", "3199", "0", "0"};  ///< "Load Point (Shell Label)"
  int Direction = 0;       ///< item index of "Loading Direction": 0 UX, 1 UZ, 2 UX+UZ
  std::string RR = "0.1";  ///< "Reject Ratio RR"
};

/// Starts the analysis on the script just written: the last step of
/// "Gen Model" and "Testing". The window starts and watches it, the batch
/// runner waits; an empty launcher skips the analysis. A launcher that runs
/// the analysis program marks the folder's results pending before it starts
/// and complete when it exits 0 (analysis/results_stamp.h). Without one, a
/// folder that has a stamp gets it pending: its results are not those of
/// the new script.
using Launcher = std::function<void()>;

/// Hooks a caller may add around the steps.
struct Options {
  Launcher RunAnalysis;                    ///< last step; empty: not started
  std::function<void(int)> ShowAliveCount; ///< the "Num of Shells" field, set as soon as it is known
  bool KeepSupportsAndLoads = false;       ///< revive support and load shells after the rejection
  /// The plate from this problem instead of the fields' mesh, supports,
  /// loads and direction (RR still comes from the fields). Its script
  /// applies its first load case; every shell is designable.
  const model::Problem* Problem = nullptr;
};

/// "Gen Model": full grid, outlines and node markers, script with every shell
/// alive, analysis.
void GenModel(Plate& plate, const Fields& fields, const Options& options);

/// "Read Stress": grid, outlines, node markers, latest results, rejection with
/// RR, contour of the kept shells. Returns the alive count. Results whose
/// stamp says they are not those of the folder's "CO.TCL" are refused.
int ReadStress(Plate& plate, const Fields& fields, const Options& options);

/// "Testing": one optimization cycle: latest results, rejection, contour on
/// white, next script with rejected shells soft, analysis. Returns the alive count.
int Testing(Plate& plate, const Fields& fields, const Options& options);

/// The batch runner's launcher: runs the analysis program on the plate's
/// script and waits for it, the results marked pending before and complete
/// after it exits 0; throws when it fails.
void RunAnalysisAndWait(const Plate& plate);

/// Step 1 of every command: Ny, then Nx, from the fields.
void ReadMeshSize(Plate& plate, const Fields& fields);

/// RR from its field: a number from 0 up to below 1, else an error naming
/// the field.
double ReadRejectRatio(const Fields& fields);

/// The support and load flags of the fields' labels on the plate's grid;
/// a label that is no whole number is named by its point.
void ApplySupportsAndLoads(Plate& plate, const Fields& fields);

/// The grid of the fields with every shell alive and the supports and loads
/// flagged, without drawing: mesh size, nodes, shells, supports and loads.
void BuildPlate(Plate& plate, const Fields& fields);

/// The problem the fields describe (model::ProblemOf), the fields read in
/// the commands' order: Ny, Nx, supports, loads.
model::Problem ProblemOf(const Fields& fields);

}  // namespace commands
