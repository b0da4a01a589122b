#pragma once

#include <memory>

#include "image/PixelBuffer.h"

namespace pictova {

// A rendered picture of the editor page. Snapshots are large and handed to several parties
// (waiters, the authoritative output, the drag), so they travel shared and immutable.
using EditorImage = std::shared_ptr<const PixelBuffer>;

}  // namespace pictova
