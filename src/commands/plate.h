// One plate's whole state: its working folder, its tables, its drawing, its
// palette and its last script. The commands take it as a parameter, so two
// plates (two windows, a run beside the window, tests) never share anything.
#pragma once

#include <string>

#include "analysis/script_writer.h"
#include "display/palette.h"
#include "display/view.h"
#include "model/grid.h"

namespace commands {

struct Plate {
  /// Holds "CO.TCL", the result files and "COLOR.BMP"; an absolute path.
  std::string Folder;
  /// The analysis program; empty: "opensees" beside our own executable.
  std::string Program;
  model::Grid Grid;               ///< node and shell tables
  display::View View;             ///< drawing surface and fit
  display::PaletteTable Palette;  ///< stress colours
  analysis::LineList Script;      ///< the last script written
  double MisesMax = 0;            ///< largest Mises of the last results read
};

/// The process's working folder as an absolute path (where a plate starts).
std::string CurrentFolder();

}  // namespace commands
