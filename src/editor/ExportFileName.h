#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace pictova {

class SettingsStore;

namespace ExportFileName {

// The name an editor saves and archives its image under, made when an image is loaded. With
// "settings.enable-default-file-name" on: the template "settings.default-file-name" with every
// "{datetime}" replaced by the local time as "yyyy-MM-dd-HH.mm.ss", then every "{uuid}" by a new
// UUID, and ".png" added unless it ends so. Otherwise "Pictova-" + the local time + ".png".
std::string defaultFileName(const SettingsStore& settings,
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The same from the two settings' values (for the settings window's preview, say).
std::string fromTemplate(bool templateEnabled, const std::string& nameTemplate,
                         std::chrono::system_clock::time_point now);

// "<file name> - Pictova <version>"
std::string windowTitle(const std::string& fileName);

// The path with ".png" added unless it already ends in ".png".
std::filesystem::path withPngSuffix(std::filesystem::path path);

// The path with its extension replaced by "jpg" (added when it has none): where a compressed
// export goes.
std::filesystem::path compressedPath(std::filesystem::path path);

}  // namespace ExportFileName
}  // namespace pictova
