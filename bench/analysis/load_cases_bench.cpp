// What further load cases cost an optimization cycle of the analysis in
// this process: the default plate (40 x 80, supports at shells 1, 2, 39,
// 40) under its own load UX at the top right alone, and with three more
// cases (the same shells pressed down, UX at the top left, down at the top
// middle) on the same factorization. Each cycle the design shells of least
// energy under the first case go soft, 1.5 % of the plate, so both runs
// analyse the same designs; the time is that of Analyze as the run calls
// it, the copies of its results included, and its CPU time that of every
// thread of the process. bench/analysis/bench_load_cases.sh runs both in
// turns and prints the ratios of their medians.
//
// Counters per cycle, in seconds: assembly, factorization, solve and
// stresses (the library's parts), and cases; peak_MB is the process' peak
// resident memory. Cycles/400/2 is the large plate with two cases, for its
// memory (run it alone: --benchmark_filter=Cycles/400/2).
//
// usage: esoplate_load_cases_bench [--benchmark_filter=...]
#include <algorithm>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/in_memory.h"
#include "model/design.h"
#include "model/grid.h"
#include "model/problem.h"
#include "solver/blas_threads.h"

namespace {

// The fields' plate of nx x 2nx shells with `cases` load cases (1 to 4).
model::Problem Plate(int nx, int cases) {
  const int ny = 2 * nx, shells = nx * ny;
  model::Problem p = model::ProblemOf(nx, ny, {"1", "2", std::to_string(nx - 1), std::to_string(nx)},
                                      {std::to_string(shells), std::to_string(shells - 1), "0", "0"}, 0);
  p.Cases[0].Name = "ux";
  auto top = [&](int column) { return ny * (nx + 1) + column + 1; };  // node label on the top edge
  const std::vector<model::LoadCase> more = {
      {"uz", 1, {{top(nx - 2), 0, -1e5}, {top(nx - 1), 0, -1e5}, {top(nx), 0, -1e5}}},
      {"left", 1, {{top(0), 1e5, 0}, {top(1), 1e5, 0}, {top(2), 1e5, 0}}},
      {"middle", 1, {{top(nx / 2 - 1), 0, -1e5}, {top(nx / 2), 0, -1e5}, {top(nx / 2 + 1), 0, -1e5}}}};
  for (int c = 1; c < cases; ++c) p.Cases.push_back(more[size_t(c - 1)]);
  return p;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// The alive shells of least energy go soft: 1.5 % of the plate.
void Reject(const std::vector<double>& energy, model::Design& design, std::vector<int>& order) {
  const size_t perCycle = std::max<size_t>(1, order.size() * 15 / 1000);
  std::iota(order.begin(), order.end(), 1);
  std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(perCycle), order.end(), [&](int x, int y) {
    if (design.Alive(x) != design.Alive(y)) return design.Alive(x);
    return energy[size_t(x)] < energy[size_t(y)];
  });
  for (size_t k = 0; k < perCycle; ++k) design.Set(order[k], 0.0);
}

void SetCounters(benchmark::State& state, const analysis::InMemoryAnalyzer& analyzer,
                 const solver::PlateAnalysis::Times& before, int cycles, size_t cases) {
  const solver::PlateAnalysis::Times& t = analyzer.AnalysisParts();
  state.counters["assembly"] = (t.assembly - before.assembly) / cycles;
  state.counters["factorization"] = (t.factorization - before.factorization) / cycles;
  state.counters["solve"] = (t.solve - before.solve) / cycles;
  state.counters["stresses"] = (t.stresses - before.stresses) / cycles;
  state.counters["cases"] = double(cases);
  state.counters["peak_MB"] = PeakMegabytes();
}

// Cycles/NX/CASES: the cycle of the plate NX x 2NX with that many cases.
void Cycles(benchmark::State& state) {
  const model::Problem problem = Plate(int(state.range(0)), int(state.range(1)));
  model::Grid grid;
  model::BuildGrid(problem, grid);
  model::Design design(problem);
  analysis::InMemoryAnalyzer analyzer;
  const analysis::Response* r = &analyzer.Analyze(problem, design, grid);
  std::vector<int> order(static_cast<size_t>(grid.ShellCount));
  const solver::PlateAnalysis::Times before = analyzer.AnalysisParts();
  int cycles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Reject(r->Cases[0].Energies, design, order);
    state.ResumeTiming();
    r = &analyzer.Analyze(problem, design, grid);
    benchmark::DoNotOptimize(r->Compliance);
    ++cycles;
  }
  SetCounters(state, analyzer, before, cycles, problem.Cases.size());
}

// The design must stay a plate: 40 cycles of 1.5 % leave 40 % of it.
BENCHMARK(Cycles)->Args({40, 1})->Iterations(40)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Cycles)->Args({40, 4})->Iterations(40)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Cycles)->Args({400, 1})->Iterations(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Cycles)->Args({400, 2})->Iterations(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

// The solver's threads as esoplate-batch sets them.
int main(int argc, char** argv) {
  solver::SetThreadPolicy(solver::ThreadPolicy::SolverOwned);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
