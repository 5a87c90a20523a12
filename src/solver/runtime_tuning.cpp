#include "solver/runtime_tuning.h"

#include "solver/blas_threads.h"

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include <SuiteSparse_config.h>

namespace solver {

// Memory of the sparse solver and of every C++ container. The factor runs
// to gigabytes on big models, the element arrays to hundreds of megabytes;
// in 4 KB pages each first touch is a page fault, and on a virtual machine
// those cost more than the arithmetic. Large blocks get their own mapping
// on transparent huge pages (2 MB); small ones come from malloc. A header
// in front of each block says which.
struct alignas(16) BlockHeader {
  void* base;      // mapping, or nullptr for malloc
  size_t length;   // of the mapping
  size_t size;     // asked for
  size_t unused;
};
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeFrom = size_t(4) << 20;

void* Allocate(size_t n, bool zero) {
  const size_t total = n + sizeof(BlockHeader);
  if (total < n) return nullptr;
  BlockHeader* h;
  if (total < kHugeFrom) {
    h = static_cast<BlockHeader*>(zero ? std::calloc(1, total) : std::malloc(total));
    if (!h) return nullptr;
    h->base = nullptr;
    h->length = 0;
  } else {
    const size_t length = (total + 2 * kHugePage - 1) / kHugePage * kHugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const uintptr_t aligned = (uintptr_t(base) + kHugePage - 1) / kHugePage * kHugePage;
    madvise(reinterpret_cast<void*>(aligned), length - (aligned - uintptr_t(base)), MADV_HUGEPAGE);
    h = reinterpret_cast<BlockHeader*>(aligned);  // fresh mappings read as zero
    h->base = base;
    h->length = length;
  }
  h->size = n;
  return h + 1;
}

void Free(void* p) {
  if (!p) return;
  BlockHeader* h = static_cast<BlockHeader*>(p) - 1;
  if (h->base) munmap(h->base, h->length);
  else std::free(h);
}

namespace {

void* Malloc(size_t n) { return Allocate(n, false); }

void* Calloc(size_t count, size_t size) {
  if (size && count > size_t(-1) / size) return nullptr;
  return Allocate(count * size, true);
}

void* Realloc(void* p, size_t n) {
  if (!p) return Allocate(n, false);
  void* q = Allocate(n, false);
  if (!q) return nullptr;
  const BlockHeader* h = static_cast<BlockHeader*>(p) - 1;
  std::memcpy(q, p, h->size < n ? h->size : n);
  Free(p);
  return q;
}

}  // namespace

void TuneRuntime() {
  SuiteSparse_config.malloc_func = Malloc;
  SuiteSparse_config.calloc_func = Calloc;
  SuiteSparse_config.realloc_func = Realloc;
  SuiteSparse_config.free_func = Free;
  // Large matrices and vectors come and go during a run; keeping freed
  // memory in the heap avoids mapping and zeroing fresh pages each time,
  // which costs more than the arithmetic on a virtual machine.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest it takes
  mallopt(M_TRIM_THRESHOLD, -1);
  mallopt(M_TOP_PAD, 64 << 20);
  // A small run touches some 15 MB of heap, a 4 KB page fault at a time
  // (half of all its faults). Grow the heap by the pad now and put that on
  // huge pages; growth beyond it stays on ordinary pages.
  const uintptr_t heapStart = uintptr_t(sbrk(0));
  void* volatile probe = std::malloc(1 << 20);  // from the top of the heap
  const uintptr_t top = uintptr_t(probe);
  std::free(probe);
  const uintptr_t heapEnd = uintptr_t(sbrk(0));
  const uintptr_t hugeStart = (heapStart + kHugePage - 1) / kHugePage * kHugePage;
  const uintptr_t hugeEnd = heapEnd / kHugePage * kHugePage;
  if (hugeEnd > hugeStart) {
    madvise(reinterpret_cast<void*>(hugeStart), hugeEnd - hugeStart, MADV_HUGEPAGE);
    // Skip the ordinary pages below the first huge one: a block that is
    // never freed nor touched takes them, so the run's memory starts on
    // huge pages.
    if (top && top + 64 < hugeStart) {
      static void* volatile skip = std::malloc(hugeStart - top - 2 * sizeof(size_t));
      (void)skip;
    }
    // A read before the first write maps the shared zero page, and the
    // write then splits it into ordinary pages: fault the first one in
    // for writing now.
#ifdef MADV_POPULATE_WRITE
    madvise(reinterpret_cast<void*>(hugeStart), kHugePage, MADV_POPULATE_WRITE);
#endif
  }
  // Threads that write result text would each open a heap of their own, on
  // ordinary pages; with two threads the one heap is no bottleneck.
  mallopt(M_ARENA_MAX, 1);
  SetBlasThreads(1);
}

}  // namespace solver

// As the standard asks of a replacement: on failure call the new-handler
// until it frees memory (or gives up by throwing), bad_alloc without one.
void* operator new(std::size_t n) {
  for (;;) {
    if (void* p = solver::Allocate(n, false)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { solver::Free(p); }
void operator delete[](void* p) noexcept { solver::Free(p); }
void operator delete(void* p, std::size_t) noexcept { solver::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { solver::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { solver::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { solver::Free(p); }

// The sparse solver's OpenMP loops ask for a fixed four threads; on a
// shared two-core machine their start-up and wake-up system calls cost more
// than the loops gain. Every parallel region runs inline on the calling
// thread, as a team of one, so its loops take all their iterations.
extern "C" void GOMP_parallel(void (*fn)(void*), void* data, unsigned, unsigned) { fn(data); }
