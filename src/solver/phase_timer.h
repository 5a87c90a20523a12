// Wall-clock time per phase of a run, for the benchmarks. Compiled in only
// with ESOPLATE_SOLVER_TIMING (the bench's opensees-timing build); the
// ordinary program carries no trace of it.
#pragma once

#ifdef ESOPLATE_SOLVER_TIMING
#include <chrono>
#include <cstdio>
#endif

namespace solver {

enum class Phase { Assembly, Factorization, Stresses, Output, Count };

#ifdef ESOPLATE_SOLVER_TIMING
struct PhaseTimes {
  static double& at(Phase p) {
    static double t[int(Phase::Count)] = {};
    return t[int(p)];
  }
  /// Prints every phase and the rest of the run (the Tcl script) to stderr.
  static void print(double total) {
    static const char* names[] = {"assembly", "factorization", "solve+stresses", "output"};
    double rest = total;
    for (int i = 0; i < int(Phase::Count); ++i) {
      std::fprintf(stderr, "phase %-15s %8.3f s\n", names[i], at(Phase(i)));
      rest -= at(Phase(i));
    }
    std::fprintf(stderr, "phase %-15s %8.3f s\n", "script", rest);
    std::fprintf(stderr, "phase %-15s %8.3f s\n", "total", total);
  }
};
class PhaseScope {
public:
  explicit PhaseScope(Phase p) : p_(p), start_(std::chrono::steady_clock::now()) {}
  ~PhaseScope() {
    PhaseTimes::at(p_) +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

private:
  Phase p_;
  std::chrono::steady_clock::time_point start_;
};
#else
class PhaseScope {
public:
  explicit PhaseScope(Phase) {}
};
#endif

}  // namespace solver
