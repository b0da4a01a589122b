#include "foundation/FreedMemory.h"

#include <malloc.h>

namespace pictova {

void FreedMemory::returnSoon() {
  // A later ask moves the trim on; destroying this object cancels it.
  timer_ = queue_.postAfter(DELAY_SECONDS, [] { malloc_trim(0); });
}

}  // namespace pictova
