#include <csignal>
#include <iostream>

#include "batch/batch.h"
#include "solver/blas_threads.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with "File too large" and the
  // ordinary error path reports it and removes the temporary file; the
  // signal's default action would kill the program with neither.
  std::signal(SIGXFSZ, SIG_IGN);
  // The analyses in this process run one at a time, on the loop's thread.
  solver::SetThreadPolicy(solver::ThreadPolicy::SolverOwned);
  return batch::Main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
