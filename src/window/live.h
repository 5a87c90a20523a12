// Run → Live: while it is on, every edit of the problem restarts the
// optimization from the design it had reached, in a results folder of its
// own ("live" in the working folder), and the drawing follows that run
// cycle by cycle. What a restart runs is decided here, apart from the
// window: the arguments of `esoplate-batch optimize` for the edited
// problem, written to a problem file, and the design to start from.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

#include "window/optimize_dialog.h"
#include "window/result_files.h"

namespace window {

/// The live runs' results folder, in the working folder.
inline constexpr const char* LiveFolderName = "live";
/// The problem of the latest live run, in the live folder.
inline constexpr const char* LiveProblemFileName = "problem.json";

/// `optimize` with the dialog's choices (its results folder replaced by
/// `out`), the problem of `problemFile` in place of the fields and, when
/// given, `--start-design startDesign`. Live runs draw no pictures and
/// write no ParaView series: the window draws each cycle itself.
/// Throws esoplate::Error as OptimizeArguments does for a choice out of range.
QStringList LiveArguments(const OptimizeChoices& choices, const BatchOffer& offer, const std::string& out,
                          const std::string& program, const std::string& problemFile,
                          const std::optional<std::string>& startDesign);

/// The design a restart starts from: the "shells.csv" of the run folder
/// the window last drew from, when there is one and the drawn plate's mesh
/// is the edited problem's; none (the full plate) otherwise, as after a
/// change of mesh size.
std::optional<std::string> LiveStartDesign(const std::string& drawnFolder, MeshSize drawn, MeshSize edited);

}  // namespace window
