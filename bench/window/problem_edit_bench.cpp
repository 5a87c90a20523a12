// What editing a problem on the drawing costs on a 300 x 600 plate (180,000
// shells): one brush stroke applied (the problem copied, checked and kept
// for undo), the problem drawn again after it, and what a mouse move asks
// (the shell and the node under the pointer).
#include <benchmark/benchmark.h>

#include "commands/commands.h"
#include "display/picking.h"
#include "display/problem_view.h"
#include "display/view.h"
#include "model/problem.h"
#include "window/problem_edit.h"

namespace {

// The plate with a void block, a solid row, a roller edge and loads along the top.
model::Problem Problem() {
  commands::Fields f;
  f.Nx = "300";
  f.Ny = "600";
  f.Supports = {"1", "2", "300", "299"};
  f.Loads = {"180000", "179999", "0", "0"};
  window::ProblemEditor editor(commands::ProblemOf(f));
  editor.Paint(window::ShellBlock(editor.Problem(), 100 * 300 + 51, 299 * 300 + 150), model::Role::Void);
  editor.Paint(window::ShellBlock(editor.Problem(), 599 * 300 + 1, 599 * 300 + 300), model::Role::Solid);
  editor.SetSupport(window::NodeBlock(editor.Problem(), 1, 600 * 301 + 1), model::Hold::X);
  editor.AddLoad(0, window::NodeBlock(editor.Problem(), 600 * 301 + 1, 601 * 301), 0, -1e6);
  return editor.Problem();
}

const model::Problem& Shared() {
  static const model::Problem p = Problem();
  return p;
}

void BM_BrushStroke(benchmark::State& state) {
  window::ProblemEditor editor(Shared());
  const std::vector<int> shells = window::BrushShells(Shared(), 400 * 300 + 200, window::MaxBrush);
  bool solid = true;
  for (auto _ : state) {
    editor.Paint(shells, solid ? model::Role::Solid : model::Role::Design);
    solid = !solid;
  }
}
BENCHMARK(BM_BrushStroke)->Unit(benchmark::kMillisecond);

void BM_DrawProblem(benchmark::State& state) {
  model::Grid grid;
  display::View view;
  for (auto _ : state) {
    model::BuildGrid(Shared(), grid);
    display::FitView(view, grid);
    display::ClearView(view);
    display::DrawRoles(view, grid, Shared());
    display::DrawMesh(view, grid);
    display::DrawNodes(view, grid);
    display::DrawSupportsAndLoads(view, grid, Shared(), 0);
    benchmark::DoNotOptimize(view.Surface.constBits());
  }
}
BENCHMARK(BM_DrawProblem)->Unit(benchmark::kMillisecond);

void BM_PointerMove(benchmark::State& state) {
  model::Grid grid;
  display::View view;
  model::BuildGrid(Shared(), grid);
  display::FitView(view, grid);
  int x = 200;
  for (auto _ : state) {
    benchmark::DoNotOptimize(display::PickShell(view, grid, x, 300));
    benchmark::DoNotOptimize(display::NearestNode(view, grid, x, 300));
    x = x == 400 ? 200 : x + 1;
  }
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
