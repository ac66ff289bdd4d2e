#include "core/heap_settings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvel {

void HeapSettings::keepMidSizedBlocks() {
#if defined(__GLIBC__)
    // Blocks under 4 MB come from the heap; up to 64 MB freed at its top stay for the next blocks. Setting either
    // also stops the allocator's own moving threshold, which otherwise settles below the sizes seen here.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    // A heap grows 16 MB at a time rather than by the block asked for: a start at 100,000 products would
    // otherwise grow its threads' heaps a few hundred times, each a call into the system that flushes the address
    // caches of every core. The pages are only reserved; memory is used as they are written.
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

}  // namespace corvel
