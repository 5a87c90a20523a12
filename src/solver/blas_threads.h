// The number of threads of the BLAS behind the sparse solver.
#pragma once

namespace solver {

/// Threads of the BLAS behind the sparse solver (OpenBLAS; ignored for any
/// other BLAS). One thread also stops OpenBLAS' waiting worker threads.
void SetBlasThreads(int threads);

}  // namespace solver
