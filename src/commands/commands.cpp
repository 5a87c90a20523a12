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
#include "display/palette.h"
#include "display/view.h"
#include "model/grid.h"
#include "optimization/rejection.h"

namespace commands {

std::string CurrentFolder() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf))
    throw esoplate::Error(std::string("Cannot find the working folder. ") + std::strerror(errno));
  return buf;
}

void ReadMeshSize(Plate& plate, const Fields& fields) {
  // Both are checked before either is stored, so a refused size leaves the grid as it was.
  int ny = model::ReadMeshSize(fields.Ny, "Ny");
  int nx = model::ReadMeshSize(fields.Nx, "Nx");
  plate.Grid.Ny = ny;
  plate.Grid.Nx = nx;
}

void BuildPlate(Plate& plate, const Fields& fields) {
  ReadMeshSize(plate, fields);
  model::BuildNodes(plate.Grid);
  model::BuildShells(plate.Grid);
  model::ApplySupportsAndLoads(plate.Grid, fields.Supports, fields.Loads);
}

model::Problem ProblemOf(const Fields& fields) {
  const int ny = model::ReadMeshSize(fields.Ny, "Ny");
  const int nx = model::ReadMeshSize(fields.Nx, "Nx");
  return model::ProblemOf(nx, ny, fields.Supports, fields.Loads, fields.Direction);
}

namespace {

int RejectAndShow(Plate& plate, const Fields& fields, const Options& options) {
  plate.MisesMax = optimization::FindStressRange(plate.Grid);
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
  model::ApplySupportsAndLoads(grid, fields.Supports, fields.Loads);
  if (drawMesh) display::DrawNodes(plate.View, grid);
}

// The latest results, read under the folder's lock shared with other
// readers: a command that is replacing them holds it alone, so its set is
// never read half old, half new.
void ReadResults(Plate& plate) {
  esoplate::FolderLock lock(plate.Folder, esoplate::LockMode::Shared);
  analysis::CheckResultsOfScript(plate.Folder);
  analysis::ReadStresses(plate.Grid, plate.Folder);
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
  BuildPlateOnView(plate, fields, false, options.Problem);
  ReadResults(plate);
  int alive = RejectAndShow(plate, fields, options);
  display::DrawStressContour(plate.View, grid, plate.Palette, plate.MisesMax);
  WriteScript(plate, fields, options);
  Launch(plate, options);
  return alive;
}

}  // namespace commands
