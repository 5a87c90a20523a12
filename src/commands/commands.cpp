#include "commands/commands.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "analysis/launch.h"
#include "analysis/plate_problem.h"
#include "analysis/result_reader.h"
#include "analysis/results_stamp.h"
#include "analysis/script_writer.h"
#include "base/error.h"
#include "base/lock.h"
#include "base/text.h"
#include "display/palette.h"
#include "display/view.h"
#include "model/convert.h"
#include "model/grid.h"
#include "optimization/rejection.h"

namespace commands {

std::string CurrentFolder() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf))
    throw esoplate::Error(std::string("Cannot find the working folder. ") + std::strerror(errno));
  return buf;
}

namespace {

// A field's text that is not a number says which field it is.
template <class Convert>
auto Named(const std::string& field, Convert&& convert) {
  try {
    return convert();
  } catch (const esoplate::Error& e) {
    throw esoplate::Error(field + ": " + e.what());
  }
}

int MeshSizeOf(const std::string& text, const char* caption, const char* name) {
  Named(caption, [&] { return esoplate::StrToInt(text); });
  return model::ReadMeshSize(text, name);
}

// The eight shell labels convert in the order ApplySupportsAndLoads takes
// them, so the first text that is no label is the one named.
void CheckPointLabels(const Fields& fields) {
  for (size_t p = 0; p < 4; ++p)
    Named("Support point " + std::to_string(p + 1), [&] { return esoplate::StrToInt(fields.Supports[p]); });
  for (size_t p = 0; p < 4; ++p)
    Named("Load point " + std::to_string(p + 1), [&] { return esoplate::StrToInt(fields.Loads[p]); });
}

}  // namespace

void ReadMeshSize(Plate& plate, const Fields& fields) {
  // Both are checked before either is stored, so a refused size leaves the grid as it was.
  int ny = MeshSizeOf(fields.Ny, NyField, "Ny");
  int nx = MeshSizeOf(fields.Nx, NxField, "Nx");
  plate.Grid.Ny = ny;
  plate.Grid.Nx = nx;
}

double ReadRejectRatio(const Fields& fields) {
  const double rr = Named(RRField, [&] { return esoplate::StrToFloat(fields.RR); });
  // At 1 and above none but the most stressed shell would stay, below 0
  // every one; 0 keeps them all, a step that analyses the plate again.
  if (!(rr >= 0 && rr < 1))
    throw esoplate::Error(std::string(RRField) + ": " + esoplate::Quoted(fields.RR) +
                          " is outside 0 .. 1; give a ratio from 0 up to below 1, such as 0.1");
  return rr;
}

void ApplySupportsAndLoads(Plate& plate, const Fields& fields) {
  CheckPointLabels(fields);
  model::ApplySupportsAndLoads(plate.Grid, fields.Supports, fields.Loads);
}

void BuildPlate(Plate& plate, const Fields& fields) {
  ReadMeshSize(plate, fields);
  model::BuildNodes(plate.Grid);
  model::BuildShells(plate.Grid);
  ApplySupportsAndLoads(plate, fields);
}

model::Problem ProblemOf(const Fields& fields) {
  const int ny = MeshSizeOf(fields.Ny, NyField, "Ny");
  const int nx = MeshSizeOf(fields.Nx, NxField, "Nx");
  CheckPointLabels(fields);
  return model::ProblemOf(nx, ny, fields.Supports, fields.Loads, fields.Direction);
}

namespace {

int RejectAndShow(Plate& plate, const Fields& fields, const Options& options) {
  plate.MisesMax = optimization::FindStressRange(plate.Grid);
  ReadRejectRatio(fields);
  int alive = optimization::RejectShells(plate.Grid, plate.MisesMax, fields.RR);
  if (options.KeepSupportsAndLoads) alive = optimization::KeepSupportsAndLoads(plate.Grid);
  if (options.ShowAliveCount) options.ShowAliveCount(alive);
  return alive;
}

// The plate of the fields on a cleared, fitted view; with drawMesh the
// shells' outlines and then the nodes are drawn as they come.
void BuildPlateOnView(Plate& plate, const Fields& fields, bool drawMesh, const model::Problem* problem) {
  model::Grid& grid = plate.Grid;
  if (problem) {
    model::BuildGrid(*problem, grid);
    display::FitView(plate.View, grid);
    display::ClearView(plate.View);
    if (drawMesh) {
      display::DrawMesh(plate.View, grid);
      display::DrawNodes(plate.View, grid);
    }
    return;
  }
  ReadMeshSize(plate, fields);
  model::BuildNodes(grid);
  display::FitView(plate.View, grid);
  display::ClearView(plate.View);
  model::BuildShells(grid);
  if (drawMesh) display::DrawMesh(plate.View, grid);
  ApplySupportsAndLoads(plate, fields);
  if (drawMesh) display::DrawNodes(plate.View, grid);
}

// The latest results, read under the folder's lock shared with other
// readers: a command that is replacing them holds it alone, so its set is
// never read half old, half new.
void ReadResults(Plate& plate) {
  esoplate::FolderLock lock(plate.Folder, esoplate::LockMode::Shared);
  analysis::CheckResultsOfScript(plate.Folder);
  try {
    analysis::ReadStresses(plate.Grid, plate.Folder);
  } catch (const esoplate::Error& e) {
    const std::string what = e.what();
    if (what.rfind("Cannot open file", 0) != 0) throw;
    const bool modelWritten = ::access(analysis::ScriptPath(plate.Folder).c_str(), F_OK) == 0;
    // Said for the window and the command line alike.
    throw esoplate::Error(what + (modelWritten ? "; the analysis of \"CO.TCL\" left no results here: press Gen "
                                                 "Model (gen-model on the command line) to write the model and "
                                                 "analyse it again"
                                               : "; no model has been analysed in this folder yet: press Gen Model "
                                                 "first (gen-model on the command line), then Read Stress or "
                                                 "Testing"));
  }
}

void WriteScript(Plate& plate, const Fields& fields, const Options& options) {
  if (options.Problem)
    analysis::WriteModelScript(*options.Problem, analysis::DesignOfGrid(plate.Grid), plate.Grid, plate.Script,
                               plate.Folder);
  else
    analysis::WriteModelScript(plate.Grid, fields.Direction, plate.Script, plate.Folder);
}

void Launch(const Plate& plate, const Options& options) {
  if (options.RunAnalysis) options.RunAnalysis();
  // No analysis of the new script here: a stamped folder's results are
  // not its. A folder never stamped is left to whoever brings its results.
  else if (analysis::HasResultsStamp(plate.Folder)) analysis::MarkResultsPending(plate.Folder);
}

}  // namespace

void RunAnalysisAndWait(const Plate& plate) {
  analysis::MarkResultsPending(plate.Folder);
  analysis::WaitForAnalysis(analysis::RunAnalysis(plate.Program, plate.Folder));
  analysis::MarkResultsComplete(plate.Folder);
}

void GenModel(Plate& plate, const Fields& fields, const Options& options) {
  BuildPlateOnView(plate, fields, true, options.Problem);
  WriteScript(plate, fields, options);
  Launch(plate, options);
}

int ReadStress(Plate& plate, const Fields& fields, const Options& options) {
  model::Grid& grid = plate.Grid;
  BuildPlateOnView(plate, fields, true, options.Problem);
  ReadResults(plate);
  int alive = RejectAndShow(plate, fields, options);
  display::DrawStressContour(plate.View, grid, plate.Palette, plate.MisesMax);
  return alive;
}

int Testing(Plate& plate, const Fields& fields, const Options& options) {
  model::Grid& grid = plate.Grid;
  // The mesh is drawn as Read Stress draws it, so a failure on the way
  // leaves the same picture; the contour then goes on white.
  BuildPlateOnView(plate, fields, true, options.Problem);
  ReadResults(plate);
  int alive = RejectAndShow(plate, fields, options);
  display::ClearView(plate.View);
  display::DrawStressContour(plate.View, grid, plate.Palette, plate.MisesMax);
  WriteScript(plate, fields, options);
  Launch(plate, options);
  return alive;
}

}  // namespace commands
