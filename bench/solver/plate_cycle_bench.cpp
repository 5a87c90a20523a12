// The cost of one optimization cycle of PlateAnalysis on plates of the form
// the tool analyses (supports at shells 1, 2, NX-1, NX; loads in UX at the
// last two shells): switch shells to the soft section, those of least
// strain energy as a rejection would, and analyze. Cycle/NX/0 switches
// 1.5 % of the shells a cycle, Cycle/NX/k switches k. Linked as the tool
// links it (solver_core only, no opensees process settings).
//
// Counters per cycle, in seconds: assembly, factorization, solve (by the
// factor, or conjugate gradients in a reanalysis), stresses (resultants and
// energies); refactored and reanalysed are the shares of cycles that
// factored or solved by reanalysis; peak_MB the process' peak resident
// memory.
//
// usage: solver-plate-bench [--benchmark_filter=...]. It analyses as the
// tool does (one linear solve, the halves of the plate factored on two
// threads); in the environment ESOPLATE_SPLIT=0 factors the whole at once
// (and allows reanalysis, which ESOPLATE_REANALYSIS=0 switches off), and
// ESOPLATE_NEWTON=1 runs the script's Newton iterations with element updates.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "solver/plate_analysis.h"

namespace {

solver::PlateProblem Plate(int nx, int ny) {
  solver::PlateProblem p;
  auto node = [nx](int i, int j) { return j * (nx + 1) + i; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) p.nodes.push_back({100.0 * i, 0.0, 100.0 * j});
  p.fixed.assign(p.nodes.size(), {false, true, false, true, false, true});
  auto shellNodes = [&](int s) {
    const int i = s % nx, j = s / nx;
    return std::array<int, 4>{node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
  };
  for (int s : {0, 1, nx - 2, nx - 1})
    for (int n : shellNodes(s)) p.fixed[size_t(n)] = {true, true, true, true, true, true};
  for (int s = 0; s < nx * ny; ++s) p.shells.push_back(shellNodes(s));
  p.sections = {{24820.0, 0.3, 100.0}, {0.01, 0.3, 100.0}};
  std::vector<int> loaded;
  for (int s : {nx * ny - 2, nx * ny - 1})
    for (int n : shellNodes(s)) loaded.push_back(n);
  std::sort(loaded.begin(), loaded.end());
  loaded.erase(std::unique(loaded.begin(), loaded.end()), loaded.end());
  for (int n : loaded) p.loads.push_back({n, {1e5, 0, 0, 0, 0, 0}});
  return p;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void Cycle(benchmark::State& state) {
  const int nx = int(state.range(0)), ny = 2 * nx;
  solver::LinearSystem::Options options;
  if (const char* r = std::getenv("ESOPLATE_REANALYSIS")) options.reanalysis = std::string(r) != "0";
  // As the tool analyses: one linear solve, the halves factored side by side.
  const char* split = std::getenv("ESOPLATE_SPLIT");
  options.splitInHalves = !split || std::string(split) != "0";
  const char* newton = std::getenv("ESOPLATE_NEWTON");
  solver::PlateAnalysis a(Plate(nx, ny), options);
  a.setLinear(!newton || std::string(newton) == "0");
  std::vector<int> sections(size_t(nx) * size_t(ny), 0);
  a.setSections(sections);
  a.analyze();
  const size_t perCycle =
      state.range(1) > 0 ? size_t(state.range(1)) : std::max<size_t>(1, sections.size() * 15 / 1000);
  std::vector<size_t> order(sections.size());
  solver::PlateAnalysis::Times total;
  int cycles = 0, reanalysedCycles = 0, reanalyses = a.reanalyses();
  const int factorizationsBefore = a.factorizations();
  for (auto _ : state) {
    // The stiff shells of least energy go soft.
    const auto energy = a.strainEnergies();
    std::iota(order.begin(), order.end(), size_t(0));
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(perCycle + sections.size() / 2), order.end(),
                      [&](size_t x, size_t y) {
                        if ((sections[x] == 0) != (sections[y] == 0)) return sections[x] == 0;
                        return energy[x] < energy[y];
                      });
    for (size_t k = 0; k < perCycle; ++k) sections[order[k]] = 1;
    a.setSections(sections);
    a.analyze();
    benchmark::DoNotOptimize(a.compliance());
    const auto& t = a.lastTimes();
    total.assembly += t.assembly;
    total.factorization += t.factorization;
    total.solve += t.solve;
    total.stresses += t.stresses;
    ++cycles;
    reanalysedCycles += a.reanalyses() > reanalyses;
    reanalyses = a.reanalyses();
  }
  state.counters["assembly"] = total.assembly / cycles;
  state.counters["factorization"] = total.factorization / cycles;
  state.counters["solve"] = total.solve / cycles;
  state.counters["stresses"] = total.stresses / cycles;
  state.counters["refactored"] = double(a.factorizations() - factorizationsBefore) / cycles;
  state.counters["reanalysed"] = double(reanalysedCycles) / cycles;
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["shells"] = double(sections.size());
}

// Few cycles on the large plates: each takes a good part of a second, and
// the plate must stay a plate (1.5 % a cycle).
BENCHMARK(Cycle)->Args({40, 0})->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Cycle)->Args({160, 0})->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Cycle)->Args({400, 0})->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
// A handful of shells a cycle, where a reanalysis may pay.
BENCHMARK(Cycle)->Args({40, 2})->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Cycle)->Args({160, 2})->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
