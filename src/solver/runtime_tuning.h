// Process-wide replacements that make the opensees program start and factor
// fast on a small shared machine. Linked into the opensees executable only
// (CMake option ESOPLATE_RUNTIME_TUNING), never into a library: they change
// the behaviour of the whole process that links them. Linking
// runtime_tuning.cpp replaces
//   - the global operator new / new[] / delete / delete[] (plain, sized and
//     nothrow; not the aligned ones): large blocks get their own mapping on
//     transparent huge pages, small ones come from malloc;
//   - GOMP_parallel, the entry of every OpenMP parallel region: each region
//     runs inline on the calling thread as a team of one;
// and TuneRuntime() then, at run time,
//   - points SuiteSparse's (CHOLMOD's) malloc/calloc/realloc/free at the
//     same allocator;
//   - sets malloc's mmap threshold, trim threshold, top pad and arena count,
//     and puts the first part of the heap on huge pages;
//   - puts OpenBLAS on one thread and stops its waiting worker threads.
#pragma once

#include <cstddef>

namespace solver {

/// Applies the run-time settings above; call it first thing in main.
void TuneRuntime();

/// A block of n bytes (zeroed if asked), on huge pages when large, or
/// nullptr; release with Free. Behind the replaced operator new and
/// CHOLMOD's allocations.
void* Allocate(std::size_t n, bool zero);
void Free(void* p);

}  // namespace solver
