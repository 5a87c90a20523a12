// The threads of the OpenMP runtime and of the BLAS behind the sparse
// solver are settings of the whole process. The solver changes them only
// when the program asked it to (SetThreadPolicy, first thing in main);
// any other user of the library keeps them as the process has them and may
// analyse from several threads at once.
#pragma once

namespace solver {

enum class ThreadPolicy {
  /// The default: the solver leaves the OpenMP runtime and the BLAS alone.
  Untouched,
  /// For a program that analyses from one thread at a time: while a
  /// factorization runs, OpenMP regions run on the calling thread (their
  /// start-up costs more than they gain on a small shared machine), and
  /// the BLAS gets a second thread only for large dense fronts.
  SolverOwned,
};

/// Sets the policy for the whole process. Call it from main before any
/// analysis; it also lets the analysis programs this one starts choose
/// their BLAS threads for themselves.
void SetThreadPolicy(ThreadPolicy policy);
ThreadPolicy CurrentThreadPolicy();

/// Threads of the BLAS behind the sparse solver (OpenBLAS; ignored for any
/// other BLAS). One thread also stops OpenBLAS' waiting worker threads.
/// A program's setting: the solver calls it only under SolverOwned.
void SetBlasThreads(int threads);

}  // namespace solver
