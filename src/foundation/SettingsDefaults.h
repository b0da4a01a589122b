#pragma once

#include <filesystem>
#include <string>

namespace pictova {

class SettingsStore;

// The default watermark: "Screenshot by " and the product's web address.
extern const char* const kDefaultWatermarkText;

// Where registration points the two folder settings.
struct DefaultFolders {
  std::filesystem::path screenshotPath;  // raw capture backups ("Archives")
  std::filesystem::path savePath;        // the user's Desktop, or home
  // $XDG_DATA_HOME/pictova/Archives and the XDG Desktop folder (home when none); creates
  // $XDG_DATA_HOME when missing.
  static DefaultFolders forCurrentUser();
};

// Writes the registered value of every key that is absent or holds a value of another type, in
// the fixed order of registration; the two tilts are written every time.
void registerDefaults(SettingsStore& store, const DefaultFolders& folders = DefaultFolders::forCurrentUser());

}  // namespace pictova
