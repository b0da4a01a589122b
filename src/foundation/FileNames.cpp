/*
 * Builds file names from a fixed start, a local timestamp and optional parts; capture names add a
 * fresh UUID.
 */
#include "foundation/FileNames.h"

#include <ctime>

#include "foundation/Uuid.h"

namespace pictova {

std::string formatFileDateTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  // localtime_r fills our own struct, whereas localtime would share a static one between threads.
  localtime_r(&seconds, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d-%H.%M.%S", &local);
  return buffer;
}

std::string makeFileName(const std::optional<std::string>& prefix, const std::optional<std::string>& suffix,
                         const std::string& extension, std::chrono::system_clock::time_point time) {
  // With prefix "a", suffix "b" and extension "png" the name is "Pictova-a-<time>-b.png". The
  // parts are inserted as given, so the extension comes without its dot.
  std::string name = "Pictova-";
  if (prefix) name += *prefix + "-";
  name += formatFileDateTime(time);
  if (suffix) name += "-" + *suffix;
  name += "." + extension;
  return name;
}

std::string makeCaptureFileName(std::chrono::system_clock::time_point time) {
  // The timestamp only resolves seconds; the UUID keeps captures within the same second apart.
  return makeFileName(std::nullopt, Uuid::generate().string(), "png", time);
}

}  // namespace pictova
