#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pictova {

// The built-in background artwork ("love", "rain", "sky", "charm", "flower", "rose", "morning",
// "bright", "nice"): progressive JPEGs at quality 90 in resources/backgrounds, with 48-point
// thumbnails beside them ("<name>-thumb.png" and "<name>-thumb@2x.png").
class NamedArtwork {
 public:
  static bool isArtworkName(std::string_view name);
  // The installed resources folder (share/pictova next to the program), else the source tree's.
  static std::filesystem::path resourceDirectory();
  static std::filesystem::path imageFile(std::string_view name);
  static std::filesystem::path thumbnailFile(std::string_view name, int scale = 1);

  // The artwork as base64 JPEG for a data URL. Read once and kept; empty when the file is
  // missing or unreadable (logged). Thread-safe.
  static std::string base64JPEG(std::string_view name);
};

}  // namespace pictova
