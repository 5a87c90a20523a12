#include "run/phases.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>

namespace run {

namespace {

// Those marked * are written beside the loop, on a second thread.
const char* const Names[] = {"analysis",      "  assembly", "  factorization", "  solve", "  stresses, energies",
                             "results into the grid", "evaluation",   "method",
                             "load path",     "copy for the files",    "layout.svg *", "ParaView series *",
                             "picture drawing *", "picture PNG *",     "picture files *", "shells.csv *",
                             "history.csv",   "history.png",           "progress line", "waiting for room",
                             "end of the run"};
static_assert(sizeof Names / sizeof Names[0] == size_t(Phase::Count));

}  // namespace

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

bool PhaseTimes::Wanted() { return std::getenv("ESOPLATE_PHASES") != nullptr; }

void PhaseTimes::Print(std::ostream& out, int cycles, double seconds) const {
  // Per cycle: wall time, processor time of the thread that did it, share of the run.
  const double per = cycles > 0 ? 1e3 / cycles : 0.0;
  char line[128];
  std::snprintf(line, sizeof line, "%-22s %10s %10s %7s\n", "phase", "wall ms/c", "cpu ms/c", "share");
  out << line;
  double wall = 0, processor = 0;
  for (int p = 0; p < int(Phase::Count); ++p) {
    const double s = Seconds(Phase(p)), c = ProcessorSeconds(Phase(p));
    const bool part = Phase(p) >= Phase::Assembly && Phase(p) <= Phase::Stresses;  // of the analysis
    if (!part) {
      wall += s;
      processor += c;
    }
    char cpu[16] = "-";  // not measured for the analysis, which runs on more than one thread
    if (Phase(p) > Phase::Stresses && Phase(p) != Phase::Results) std::snprintf(cpu, sizeof cpu, "%.3f", c * per);
    std::snprintf(line, sizeof line, "%-22s %10.3f %10s %6.1f %%\n", Names[p], s * per, cpu,
                  seconds > 0 ? 100 * s / seconds : 0.0);
    out << line;
  }
  std::snprintf(line, sizeof line, "%-22s %10.3f %10.3f\n", "phases summed", wall * per, processor * per);
  out << line;
  std::snprintf(line, sizeof line, "%-22s %10.3f %10s %6.1f %%  (%d cycles)\n", "run", seconds * per, "", 100.0,
                cycles);
  out << line << "* written beside the loop, on a second thread\n";
}

}  // namespace run
