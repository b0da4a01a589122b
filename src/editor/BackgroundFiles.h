#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gio/gio.h>

#include "image/ImageDecoder.h"

namespace pictova {

class SettingsStore;

// Tells which picture the desktop of the main screen shows.
class DesktopPictureSource {
 public:
  virtual ~DesktopPictureSource() = default;
  // A file:// URI or an absolute path. It may name a folder: a rotating set of pictures, whose
  // current one is kept in the desktop-picture database. None when the platform reports nothing.
  virtual std::optional<std::string> mainScreenPictureURI() = 0;
};

// The desktop picture from GNOME's settings: "picture-uri" of org.gnome.desktop.background, or
// "picture-uri-dark" when the desktop prefers dark colours and that key is set. Nothing (and no
// GSettings object) on systems without that schema: GLib aborts the program when asked for a
// schema it does not have.
class GSettingsDesktopPictureSource : public DesktopPictureSource {
 public:
  // `backend`: where the values live; null for the desktop's own (tests pass a keyfile backend).
  // A reference is kept.
  explicit GSettingsDesktopPictureSource(GSettingsBackend* backend = nullptr);
  ~GSettingsDesktopPictureSource() override;
  GSettingsDesktopPictureSource(const GSettingsDesktopPictureSource&) = delete;
  GSettingsDesktopPictureSource& operator=(const GSettingsDesktopPictureSource&) = delete;

  // The value as stored (URI or path); none when the schema is missing or the value is empty.
  std::optional<std::string> mainScreenPictureURI() override;

 private:
  GSettingsBackend* backend_ = nullptr;
};

// The desktop picture as read: the file it came from (after resolving a rotating folder) and
// its pixels.
struct DesktopPicture {
  std::filesystem::path file;
  DecodedImage image;
};

// The files behind the editor's background when it is the desktop picture or a custom image.
//
// Both are first kept in the cache folder ("desktop.png", "custom.png"), which outlives the
// process: the desktop cache is written only when missing, so the picture first read stays in
// use until that file is removed. The page cannot read the cache folder, so it gets copies in the
// page folder ("pictova-custom-background-<tag>", mode 0600), remembered here and in the
// settings so that the next editor reuses them.
//
// Not thread-safe: used from the main thread. Every failure is logged and gives none.
class BackgroundFiles {
 public:
  // Settings keys.
  static constexpr const char* kCustomFileKey = "settings.custom-background-file-path";
  static constexpr const char* kCustomPathCacheKey = "settings.custom-path-cache";
  static constexpr const char* kDesktopCacheKey = "settings.desktop-cache";

  // `desktopPictureDatabase`: the database of the rotating desktop pictures; opened read-only,
  // never created.
  BackgroundFiles(SettingsStore& settings, std::filesystem::path cacheFolder, std::filesystem::path pageFolder,
                  std::unique_ptr<DesktopPictureSource> desktopSource,
                  std::filesystem::path desktopPictureDatabase = defaultDesktopPictureDatabase());
  // The program's: the default folders and GNOME's settings.
  explicit BackgroundFiles(SettingsStore& settings);

  // $XDG_CACHE_HOME/pictova/Cache (made with mode 0700 when first written).
  static std::filesystem::path defaultCacheFolder();
  // The "data" folder of this process's private folder; empty when there is none.
  static std::filesystem::path defaultPageFolder();
  // $XDG_DATA_HOME/Dock/desktoppicture.db
  static std::filesystem::path defaultDesktopPictureDatabase();

  std::filesystem::path desktopCacheFile() const { return cacheFolder_ / "desktop.png"; }
  std::filesystem::path customCacheFile() const { return cacheFolder_ / "custom.png"; }

  // The picture on the desktop of the main screen, decoded. For a rotating folder the picture is
  // the folder joined with the newest row's value in the database.
  std::optional<DesktopPicture> desktopPicture();
  // Where that picture is, without reading it (for a thumbnail made elsewhere); none with the
  // reason in `error`.
  std::optional<std::filesystem::path> desktopPictureFile(std::string* error);
  // The desktop picture, written to the desktop cache as PNG. Without one: the desktop cache,
  // else the built-in artwork "nice". None only when even the artwork cannot be read.
  std::optional<DecodedImage> desktopPictureWithFallback();
  // The page's copy of the desktop cache (filled first when missing); stored in
  // cachedDesktopPath() and the setting kDesktopCacheKey.
  std::optional<std::filesystem::path> desktopBackgroundPath();
  void forgetDesktopPath();

  // "custom.png" in the cache folder, copied there from the file of setting kCustomFileKey when
  // missing. None when neither exists. A failed copy is logged and the path still returned; the
  // page copy made from it then fails.
  std::optional<std::filesystem::path> getCachedCustomBackgroundPath();
  // The page's copy of the custom cache with "?cacheID=custom-<n>" appended, so that the page
  // does not show an older picture it loaded from the same path.
  std::optional<std::string> customBackgroundReference();
  // A custom file was chosen: the next reference makes a new page copy with a new cacheID.
  void newCustomFileChosen();
  // Deletes "custom.png" and empties the setting kCustomPathCacheKey.
  void clearCutsomBackgroundFile();
  // The desktop picture was chosen as the background.
  void desktopChosen();

  // Copies `source` to "pictova-custom-background-<tag>" in the page folder (replacing any file
  // there), mode 0600.
  std::optional<std::filesystem::path> pageCopy(const std::filesystem::path& source, const std::string& tag);

  const std::optional<std::filesystem::path>& cachedDesktopPath() const { return cachedDesktopPath_; }
  const std::optional<std::filesystem::path>& cachedCustomPath() const { return cachedCustomPath_; }
  std::uint64_t cachedCustomID() const { return cachedCustomID_; }

 private:
  enum class PictureOrigin { desktop, cache, artwork };
  struct PickedPicture {
    DecodedImage image;
    PictureOrigin origin;
  };
  std::optional<DesktopPicture> readDesktopPicture(std::string* error);
  std::optional<std::filesystem::path> copyForPage(const std::filesystem::path& source, const std::string& tag,
                                                   std::string* error);
  std::optional<PickedPicture> pictureWithFallback();
  bool writeDesktopCache(const PixelBuffer& pixels);

  SettingsStore& settings_;
  std::filesystem::path cacheFolder_;
  std::filesystem::path pageFolder_;
  std::unique_ptr<DesktopPictureSource> desktopSource_;
  std::filesystem::path desktopPictureDatabase_;

  std::optional<std::filesystem::path> cachedDesktopPath_;
  std::optional<std::filesystem::path> cachedCustomPath_;
  std::uint64_t cachedCustomID_ = 0;
};

}  // namespace pictova
