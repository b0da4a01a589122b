#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace pictova {

// Local time as "yyyy-MM-dd-HH.mm.ss".
std::string formatFileDateTime(std::chrono::system_clock::time_point time);

// "Pictova-" + (prefix + "-") + date and time + ("-" + suffix) + "." + extension.
std::string makeFileName(const std::optional<std::string>& prefix, const std::optional<std::string>& suffix,
                         const std::string& extension,
                         std::chrono::system_clock::time_point time = std::chrono::system_clock::now());

// The temporary capture name: "Pictova-<date and time>-<new UUID>.png".
std::string makeCaptureFileName(std::chrono::system_clock::time_point time = std::chrono::system_clock::now());

}  // namespace pictova
