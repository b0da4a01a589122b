#pragma once

#include <filesystem>

namespace pictova::testing {

// Writes a PNG of bands of colour that change every few pixels in both directions, so that a
// copy off by a row, a column or a channel cannot match; returns its path (in `folder`).
std::filesystem::path writeTestPattern(const std::filesystem::path& folder, int width, int height);

}  // namespace pictova::testing
