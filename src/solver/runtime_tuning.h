// Process-wide settings of the heap, BLAS and OpenMP that make the sparse
// factorization fast on a small shared machine. Call TuneRuntime() first
// thing in main.
#pragma once

namespace solver {

/// Keeps freed memory in the heap and puts BLAS on one thread.
void TuneRuntime();

/// Threads of the BLAS behind the sparse solver (OpenBLAS; ignored otherwise).
void SetBlasThreads(int threads);

}  // namespace solver
