#include "run/phases.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace run {

namespace {

const char* const Names[] = {"analysis",     "results into the grid", "evaluation", "method",
                             "load path",    "layout.svg",            "ParaView series", "picture drawing",
                             "picture PNG",  "picture files",         "shells.csv", "history.csv",
                             "history.png",  "progress line",         "waiting for files", "end of the run"};
static_assert(sizeof Names / sizeof Names[0] == size_t(Phase::Count));

}  // namespace

bool PhaseTimes::Wanted() { return std::getenv("ESOPLATE_PHASES") != nullptr; }

void PhaseTimes::Print(std::ostream& out, int cycles, double seconds) const {
  char line[128];
  std::snprintf(line, sizeof line, "%-22s %9s %9s %7s\n", "phase", "ms", "ms/cycle", "share");
  out << line;
  double sum = 0;
  for (int p = 0; p < int(Phase::Count); ++p) {
    const double s = Seconds(Phase(p));
    sum += s;
    std::snprintf(line, sizeof line, "%-22s %9.1f %9.3f %6.1f %%\n", Names[p], 1e3 * s,
                  cycles > 0 ? 1e3 * s / cycles : 0.0, seconds > 0 ? 100 * s / seconds : 0.0);
    out << line;
  }
  std::snprintf(line, sizeof line, "%-22s %9.1f %9.3f %6.1f %%\n", "run (wall)", 1e3 * seconds,
                cycles > 0 ? 1e3 * seconds / cycles : 0.0, 100.0);
  out << line;
  std::snprintf(line, sizeof line, "%-22s %9.1f %9.3f\n", "phases summed", 1e3 * sum,
                cycles > 0 ? 1e3 * sum / cycles : 0.0);
  out << line;
}

}  // namespace run
