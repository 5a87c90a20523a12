#include "commands/commands.h"

#include "analysis/result_reader.h"
#include "analysis/script_writer.h"
#include "display/palette.h"
#include "display/view.h"
#include "model/grid.h"
#include "optimization/rejection.h"

namespace commands {

using namespace model;
using namespace display;

void ReadMeshSize(const Fields& fields) {
  // Both are checked before either is stored, so a refused size leaves the grid as it was.
  int ny = model::ReadMeshSize(fields.Ny, "Ny");
  int nx = model::ReadMeshSize(fields.Nx, "Nx");
  Ny = ny;
  Nx = nx;
}

namespace {

int RejectAndShow(const Fields& fields, const Options& options) {
  optimization::FindStressRange();
  int alive = optimization::RejectShells(fields.RR);
  if (options.KeepSupportsAndLoads) alive = optimization::KeepSupportsAndLoads();
  if (options.ShowAliveCount) options.ShowAliveCount(alive);
  return alive;
}

void Launch(const Options& options) {
  if (options.RunAnalysis) options.RunAnalysis();
}

}  // namespace

void GenModel(const Fields& fields, const Options& options) {
  ReadMeshSize(fields);
  BuildNodes();
  FitView();
  ClearView();
  BuildShells();
  DrawMesh();
  ApplySupportsAndLoads(fields.Supports, fields.Loads);
  DrawNodes();
  analysis::WriteModelScript(fields.Direction);
  Launch(options);
}

int ReadStress(const Fields& fields, const Options& options) {
  ReadMeshSize(fields);
  BuildNodes();
  FitView();
  ClearView();
  BuildShells();
  DrawMesh();
  ApplySupportsAndLoads(fields.Supports, fields.Loads);
  DrawNodes();
  analysis::ReadStresses();
  int alive = RejectAndShow(fields, options);
  DrawStressContour();
  return alive;
}

int Testing(const Fields& fields, const Options& options) {
  ReadMeshSize(fields);
  BuildNodes();
  FitView();
  ClearView();
  BuildShells();
  ApplySupportsAndLoads(fields.Supports, fields.Loads);
  analysis::ReadStresses();
  int alive = RejectAndShow(fields, options);
  DrawStressContour();
  analysis::WriteModelScript(fields.Direction);
  Launch(options);
  return alive;
}

}  // namespace commands
