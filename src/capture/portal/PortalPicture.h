#pragma once

#include <optional>
#include <string>

#include "image/PixelBuffer.h"

namespace pictova {

// Reads the picture a screenshot portal wrote (its file:// URI) and then removes the file: it is
// a capture made for us that the user did not ask to keep. Only a regular file (not a link, a
// device or a folder) that could be read and decoded as a picture is removed, so that a strange
// answer never costs the user a file. None, with the reason in `error`, otherwise.
std::optional<PixelBuffer> takePortalPicture(const std::string& uri, std::string* error);

}  // namespace pictova
