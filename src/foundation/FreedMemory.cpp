#include "foundation/FreedMemory.h"

#include <malloc.h>

namespace pictova {

void FreedMemory::returnSoon() {
  // A later ask moves the trim on; destroying this object cancels it.
  timer_ = queue_.postAfter(DELAY_SECONDS, [] { malloc_trim(0); });
}

void returnLargeBlocksAtOnce() {
  // A fixed threshold also keeps glibc from moving it. 1 MB: rows, glyph caches and page data stay
  // in the arenas; whole pictures (megabytes) do not.
  constexpr int kThreshold = 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kThreshold);
  mallopt(M_TRIM_THRESHOLD, 2 * kThreshold);
}

}  // namespace pictova
