// Process-wide settings of the heap, BLAS and OpenMP that make the sparse
// factorization fast on a small shared machine. Call TuneRuntime() first
// thing in main.
#pragma once

#include <cstddef>

namespace solver {

/// Keeps freed memory in the heap and puts BLAS on one thread.
void TuneRuntime();

/// A block of n bytes (zeroed if asked), on huge pages when large; release with Free.
/// Also behind the global operator new and the sparse solver's allocations.
void* Allocate(std::size_t n, bool zero);
void Free(void* p);

/// Threads of the BLAS behind the sparse solver (OpenBLAS; ignored otherwise).
void SetBlasThreads(int threads);

}  // namespace solver
