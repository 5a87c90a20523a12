// Times the stiffness assembly and factorization of a plate script with
// each ordering and factorization kind, and shows the fill and flops.
// usage: solver-factor-bench SCRIPT [runs [setting-filter]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "solver/linear_system.h"
#include "solver/session.h"
#ifdef ESOPLATE_RUNTIME_TUNING
#include "solver/runtime_tuning.h"
#endif

using solver::LinearSystem;

// Reads a model script, evaluates it once in a Tcl session, and then builds a LinearSystem from
// the resulting domain again and again for each setting. The timed step is the constructor alone,
// so script evaluation stays out of the figures. Each setting gives one table row with its median
// time; a missing argument exits with 2, a script that fails to evaluate with 1.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SCRIPT [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  // The model only: drop the analysis itself.
  std::string script, line;
  // The match is at the very start of a line, so an indented analyze stays in the script.
  while (std::getline(text, line))
    if (line.rfind("analyze", 0) != 0) script += line + "\n";

#ifdef ESOPLATE_RUNTIME_TUNING
  solver::TuneRuntime();  // as opensees runs
#endif
  // Tcl expects this call before an interpreter is created.
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp* interp = Tcl_CreateInterp();
  solver::Session session(interp);
  std::string error;
  if (!session.eval(script, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  struct Setting {
    const char* name;
    LinearSystem::Options options;
  };
  using O = LinearSystem::Ordering;
  const Setting settings[] = {
      {"node geometric, supernodal", {true, O::NodeGeometric}},
      {"node METIS, supernodal", {true, O::NodeMetis}},
      {"node NESDIS, supernodal", {true, O::NodeNestedDissection}},
      {"node AMD, supernodal", {true, O::NodeAmd}},
      {"dof METIS, supernodal", {true, O::Metis}},
      {"dof AMD, supernodal", {true, O::Amd}},
      {"node METIS, simplicial", {false, O::NodeMetis}},
      {"node AMD, simplicial", {false, O::NodeAmd}},
  };
  std::printf("%-26s %10s %12s %10s %12s\n", "setting", "equations", "L entries", "Gflop", "median s");
  const std::string filter = argc > 3 ? argv[3] : "";
  for (const Setting& s : settings) {
    // The filter is a plain substring of the printed name: "dof" keeps two settings, and an empty
    // one keeps all, as it is found in any string.
    if (std::string(s.name).find(filter) == std::string::npos) continue;
    std::vector<double> t;
    double entries = 0, flops = 0;
    int n = 0;
    for (int r = 0; r < runs; ++r) {
      const auto start = std::chrono::steady_clock::now();
      LinearSystem sys(session.domain(), s.options);
      // The clock is read while sys still exists, so its destruction is not counted.
      t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      entries = sys.factorEntries();
      flops = sys.factorFlops();
      n = sys.size();
    }
    std::sort(t.begin(), t.end());
    // Sorted, the middle element is the median: t[1] of 3 runs, and the upper of the two middle
    // ones, t[2], of 4.
    std::printf("%-26s %10d %12.4g %10.3f %12.3f\n", s.name, n, entries, flops * 1e-9, t[t.size() / 2]);
    std::fflush(stdout);
  }
  return 0;
}
