/*
 * Finds the desktop picture or a custom image, keeps it in the cache folder and hands the page a
 * copy from its own folder. For the desktop, the source gives a URI, which becomes a file, through
 * the SQLite database if it names a folder, and is decoded and stored as PNG; an older cache and
 * then the built-in artwork stand in when that fails. A custom image is copied byte for byte
 * instead. The helpers report failures through an error string, which must not be null, and the
 * members that finish a task log it. Remembered page paths are checked for existence before reuse.
 */
#include "editor/BackgroundFiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "foundation/AtomicFile.h"
#include "foundation/FileWrites.h"
#include "foundation/Log.h"
#include "foundation/PrivateFolder.h"
#include "foundation/SettingsStore.h"
#include "image/ImageEncoders.h"
#include "style/NamedArtwork.h"

namespace pictova {
namespace {

// Applies only to folders created here; one that already exists keeps its mode.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr const char* kPageCopyPrefix = "pictova-custom-background-";
constexpr const char* kFallbackArtwork = "nice";

// ---- C handles ----

struct SchemaUnref {
  // A unique_ptr calls its deleter only for a non-null pointer, so none of these deleters tests
  // for null.
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

struct SchemaKeyUnref {
  void operator()(GSettingsSchemaKey* key) const { g_settings_schema_key_unref(key); }
};
using SchemaKeyPtr = std::unique_ptr<GSettingsSchemaKey, SchemaKeyUnref>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, ObjectUnref>;

struct GFreeText {
  void operator()(gchar* text) const { g_free(text); }
};
using GTextPtr = std::unique_ptr<gchar, GFreeText>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// sqlite3_close refuses to close while statements are still open. A DatabasePtr must therefore be
// declared before the StatementPtrs made from it, so that they are destroyed first.
struct DatabaseClose {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseClose>;

struct StatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// Owns one descriptor; a negative value means it holds none. Copying is deleted because two owners
// would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the result (a late write error shows here).
  bool close() {
    // The member is cleared before closing, whatever the result, so the destructor cannot close a
    // number the system has since given to another file. A second call finds -1 and returns true.
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// ---- files ----

bool fileExists(const std::filesystem::path& file) {
  // The error_code overload does not throw on a failed lookup; a file that cannot be examined
  // counts as missing.
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

// Reads errno as it is at the moment of the call, so code that cleans up after a failure has to
// take this text first.
std::string errnoText() { return std::strerror(errno); }

// Creates the folder and its parents, each private to the user.
bool makeFolder(const std::filesystem::path& folder, std::string* error) {
  if (folder.empty()) {
    *error = "no folder";
    return false;
  }
  // A folder that is already there counts as success.
  if (g_mkdir_with_parents(folder.c_str(), kFolderMode) != 0) {
    *error = "cannot create " + log::quoted(folder.string()) + ": " + errnoText();
    return false;
  }
  return true;
}

// Copies the bytes of `source` to `target` through a file beside the target that is renamed over
// it once complete, so that `target` is never seen half written. The copy has mode 0600.
bool copyFileBytes(const std::filesystem::path& source, const std::filesystem::path& target, std::string* error) {
  FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (input.get() < 0) {
    *error = "cannot open " + log::quoted(source.string()) + ": " + errnoText();
    return false;
  }
  struct stat info {};
  // Examines the opened descriptor rather than the path, so the check holds for the very file that
  // is read below. It also turns away folders, which a read-only open accepts.
  if (::fstat(input.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = log::quoted(source.string()) + " is not a regular file";
    return false;
  }
  std::filesystem::path part;
  // Being in the target's folder keeps both names on one file system, which rename needs in order
  // to replace the target in a single step.
  FileDescriptor output(createFileBeside(target, &part));
  if (output.get() < 0) {
    *error = "cannot create a file beside " + log::quoted(target.string()) + ": " + errnoText();
    return false;
  }
  // Takes the finished message as an argument: closing and unlinking may change errno, so the
  // reason has to be put together before this runs.
  auto fail = [&](std::string reason) {
    *error = std::move(reason);
    output.close();
    ::unlink(part.c_str());
    return false;
  };
  // Comes before the first write, so the picture's bytes never sit in a file with wider rights.
  // Unlike a mode given at creation, this one is not narrowed by the umask.
  if (::fchmod(output.get(), kFileMode) != 0) {
    return fail("cannot restrict " + log::quoted(part.string()) + ": " + errnoText());
  }
  std::array<char, 64 * 1024> buffer{};
  // A read may return less than the buffer holds, so only a count of 0 ends the copy. A file of
  // 150000 bytes can arrive as 65536, 65536 and 18928, then 0. A read interrupted by a signal is
  // simply repeated.
  for (;;) {
    const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return fail("cannot read " + log::quoted(source.string()) + ": " + errnoText());
    if (count == 0) break;
    if (!writeAllBytes(output.get(), buffer.data(), static_cast<std::size_t>(count))) {
      return fail("cannot write " + log::quoted(part.string()) + ": " + errnoText());
    }
  }
  // Must succeed before the rename: a write error that shows only on closing would otherwise put a
  // damaged copy in the target's place.
  if (!output.close()) {
    const std::string reason = errnoText();
    ::unlink(part.c_str());
    *error = "cannot write " + log::quoted(part.string()) + ": " + reason;
    return false;
  }
  if (::rename(part.c_str(), target.c_str()) != 0) {
    // Saved before unlink, which may overwrite errno.
    const std::string reason = errnoText();
    ::unlink(part.c_str());
    *error = "cannot rename to " + log::quoted(target.string()) + ": " + reason;
    return false;
  }
  return true;
}

// ---- the desktop picture ----

// The local file a desktop picture URI (or plain path) names.
std::optional<std::filesystem::path> fileFromURI(const std::string& uri, std::string* error) {
  if (!uri.empty() && uri.front() == '/') return std::filesystem::path(uri);
  GError* rawError = nullptr;
  GTextPtr file(g_filename_from_uri(uri.c_str(), nullptr, &rawError));
  // Takes ownership of the error at once, so it is freed on both ways out; on success it is null.
  ErrorPtr failure(rawError);
  if (!file) {
    *error = "not a local file: " + log::quoted(uri) + (failure ? std::string(" (") + failure->message + ")" : "");
    return std::nullopt;
  }
  return std::filesystem::path(file.get());
}

// sqlite3_errmsg describes the latest call on the connection, so this has to run before another
// call is made on it. The handle is null only when SQLite could not allocate it.
std::string databaseError(sqlite3* database, const std::filesystem::path& file) {
  return "cannot read the desktop picture database " + log::quoted(file.string()) + ": " +
         (database ? sqlite3_errmsg(database) : "out of memory");
}

// The file name of the current picture of a rotating set: the value of the newest row (highest
// rowid) of the table "data".
std::optional<std::string> newestPictureName(const std::filesystem::path& databaseFile, std::string* error) {
  std::error_code ec;
  // Tested first so that a missing database gets its own message instead of SQLite's general one
  // about opening.
  if (!std::filesystem::is_regular_file(databaseFile, ec)) {
    *error = "no desktop picture database at " + log::quoted(databaseFile.string());
    return std::nullopt;
  }
  sqlite3* rawDatabase = nullptr;
  const int opened = sqlite3_open_v2(databaseFile.c_str(), &rawDatabase, SQLITE_OPEN_READONLY, nullptr);
  // SQLite usually supplies a handle even when opening fails, and it must still be closed. Taking
  // it before the result is checked covers that case and keeps the handle available for the error
  // text.
  DatabasePtr database(rawDatabase);
  if (opened != SQLITE_OK) {
    *error = databaseError(database.get(), databaseFile);
    return std::nullopt;
  }
  // Returns null with the reason already in *error, so callers only have to return.
  auto prepare = [&](const char* sql) -> StatementPtr {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database.get(), sql, -1, &statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement);
      *error = databaseError(database.get(), databaseFile);
      return nullptr;
    }
    return StatementPtr(statement);
  };

  // An aggregate without GROUP BY yields exactly one row even for an empty table, with NULL as its
  // value. No row at all is therefore a database error, and the type check below is what detects
  // an empty table.
  const StatementPtr newest = prepare("SELECT max(rowid) FROM data");
  if (!newest) return std::nullopt;
  const int newestStep = sqlite3_step(newest.get());
  if (newestStep != SQLITE_ROW) {
    *error = databaseError(database.get(), databaseFile);
    return std::nullopt;
  }
  if (sqlite3_column_type(newest.get(), 0) != SQLITE_INTEGER) {
    *error = "the desktop picture database has no pictures";
    return std::nullopt;
  }
  const sqlite3_int64 rowid = sqlite3_column_int64(newest.get(), 0);

  const StatementPtr value = prepare("SELECT value FROM data WHERE rowid = ? LIMIT 1");
  if (!value) return std::nullopt;
  if (sqlite3_bind_int64(value.get(), 1, rowid) != SQLITE_OK) {
    *error = databaseError(database.get(), databaseFile);
    return std::nullopt;
  }
  const int valueStep = sqlite3_step(value.get());
  // The two queries are separate, so another process can delete the row in between. SQLITE_DONE
  // means just that; any other result is a real error.
  if (valueStep != SQLITE_ROW) {
    *error = valueStep == SQLITE_DONE ? "the desktop picture database lost row " + std::to_string(rowid)
                                      : databaseError(database.get(), databaseFile);
    return std::nullopt;
  }
  // The type has to be checked before the text is fetched, because sqlite3_column_text would
  // convert a number to text and let it pass as a file name.
  if (sqlite3_column_type(value.get(), 0) != SQLITE_TEXT) {
    *error = "the newest row of the desktop picture database holds no file name";
    return std::nullopt;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(value.get(), 0));
  // Asked for after the text, so it is the byte length of that UTF-8 form. The string is copied
  // below because the pointer is valid only while the statement stays on this row.
  const int length = sqlite3_column_bytes(value.get(), 0);
  std::string name = text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
  if (name.empty()) {
    *error = "the newest row of the desktop picture database holds an empty file name";
    return std::nullopt;
  }
  return name;
}

// ---- GSettings ----

SchemaPtr lookUpSchema(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not ours to free
  if (!source) return nullptr;
  // TRUE also searches the parent sources, which hold schemas from other data folders. The result
  // is a new reference, or null for an unknown schema.
  return SchemaPtr(g_settings_schema_source_lookup(source, id, TRUE));
}

// A string key's value; empty when the schema has no such key or it holds another type.
std::string readStringKey(GSettings* settings, GSettingsSchema* schema, const char* key) {
  // Both checks come before the read because GLib treats an unknown key or a wrong type as a
  // programming error, not as a failure it can report.
  if (!g_settings_schema_has_key(schema, key)) return {};
  const SchemaKeyPtr schemaKey(g_settings_schema_get_key(schema, key));
  if (!g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey.get()), G_VARIANT_TYPE_STRING)) return {};
  const GTextPtr value(g_settings_get_string(settings, key));
  return value ? std::string(value.get()) : std::string();
}

}  // namespace

// ---- GSettingsDesktopPictureSource ----

GSettingsDesktopPictureSource::GSettingsDesktopPictureSource(GSettingsBackend* backend)
    : backend_(backend ? static_cast<GSettingsBackend*>(g_object_ref(backend)) : nullptr) {}

GSettingsDesktopPictureSource::~GSettingsDesktopPictureSource() {
  if (backend_) g_object_unref(backend_);
}

std::optional<std::string> GSettingsDesktopPictureSource::mainScreenPictureURI() {
  const SchemaPtr background = lookUpSchema("org.gnome.desktop.background");
  if (!background) {
    PLOG_DEBUG("no desktop background settings: the schema org.gnome.desktop.background is not installed");
    return std::nullopt;
  }
  // Light is the default: without the interface schema, or without its color-scheme key, the
  // ordinary picture is used.
  bool dark = false;
  if (const SchemaPtr interface = lookUpSchema("org.gnome.desktop.interface")) {
    const SettingsPtr settings(g_settings_new_full(interface.get(), backend_, nullptr));
    dark = readStringKey(settings.get(), interface.get(), "color-scheme") == "prefer-dark";
  }
  const SettingsPtr settings(g_settings_new_full(background.get(), backend_, nullptr));
  if (dark) {
    std::string uri = readStringKey(settings.get(), background.get(), "picture-uri-dark");
    // An empty dark value falls through to the ordinary picture rather than meaning that there is
    // none.
    if (!uri.empty()) return uri;
  }
  std::string uri = readStringKey(settings.get(), background.get(), "picture-uri");
  if (uri.empty()) return std::nullopt;
  return uri;
}

// ---- BackgroundFiles ----

BackgroundFiles::BackgroundFiles(SettingsStore& settings, std::filesystem::path cacheFolder,
                                 std::filesystem::path pageFolder, std::unique_ptr<DesktopPictureSource> desktopSource,
                                 std::filesystem::path desktopPictureDatabase)
    : settings_(settings),
      cacheFolder_(std::move(cacheFolder)),
      pageFolder_(std::move(pageFolder)),
      desktopSource_(std::move(desktopSource)),
      desktopPictureDatabase_(std::move(desktopPictureDatabase)) {
  // Restores the page copy remembered in the settings. The path may be stale, which is harmless
  // here because customBackgroundReference checks that the file exists before using it.
  const std::string customPath = settings_.readString(kCustomPathCacheKey, "");
  if (!customPath.empty()) cachedCustomPath_ = std::filesystem::path(customPath);
}

BackgroundFiles::BackgroundFiles(SettingsStore& settings)
    : BackgroundFiles(settings, defaultCacheFolder(), defaultPageFolder(),
                      std::make_unique<GSettingsDesktopPictureSource>()) {}

std::filesystem::path BackgroundFiles::defaultCacheFolder() {
  return std::filesystem::path(g_get_user_cache_dir()) / "pictova" / "Cache";
}

std::filesystem::path BackgroundFiles::defaultPageFolder() { return PrivateFolder::subfolder("data"); }

std::filesystem::path BackgroundFiles::defaultDesktopPictureDatabase() {
  return std::filesystem::path(g_get_user_data_dir()) / "Dock" / "desktoppicture.db";
}

std::optional<DesktopPicture> BackgroundFiles::desktopPicture() {
  std::string error;
  std::optional<DesktopPicture> picture = readDesktopPicture(&error);
  if (!picture) PLOG_ERROR("failed to get desktop picture: {}", error);
  return picture;
}

std::optional<std::filesystem::path> BackgroundFiles::desktopPictureFile(std::string* error) {
  // A missing source object is treated like a desktop that reports no picture.
  const std::optional<std::string> uri = desktopSource_ ? desktopSource_->mainScreenPictureURI() : std::nullopt;
  if (!uri) {
    *error = "no image found";
    return std::nullopt;
  }
  std::optional<std::filesystem::path> file = fileFromURI(*uri, error);
  if (!file) return std::nullopt;
  std::error_code ec;
  if (std::filesystem::is_directory(*file, ec)) {
    // For the folder /pics and the newest value "b.jpg" the result is /pics/b.jpg. An absolute
    // value would replace the folder altogether, as the path operator does.
    const std::optional<std::string> name = newestPictureName(desktopPictureDatabase_, error);
    if (!name) return std::nullopt;
    *file /= *name;
  }
  return file;
}

std::optional<DesktopPicture> BackgroundFiles::readDesktopPicture(std::string* error) {
  std::optional<std::filesystem::path> file = desktopPictureFile(error);
  if (!file) return std::nullopt;
  DecodeResult decoded = decodeImageFile(*file);
  if (!decoded) {
    *error = log::quoted(file->string()) + ": " + decoded.message;
    return std::nullopt;
  }
  return DesktopPicture{std::move(*file), std::move(*decoded.image)};
}

bool BackgroundFiles::writeDesktopCache(const PixelBuffer& pixels) {
  std::string error;
  if (!makeFolder(cacheFolder_, &error)) {
    PLOG_ERROR("unable to write desktop cache: {}", error);
    return false;
  }
  const auto encoded = encodeInterlacedPNG(pixels);
  if (!encoded) {
    PLOG_ERROR("unable to write desktop cache: the picture could not be encoded as PNG");
    return false;
  }
  // Only a view of the encoded bytes, so `encoded` has to live until the write is done.
  const std::string_view bytes(reinterpret_cast<const char*>(encoded->data()), encoded->size());
  if (!writeFileAtomically(desktopCacheFile(), bytes, kFileMode, &error)) {
    PLOG_ERROR("unable to write desktop cache: {}", error);
    return false;
  }
  return true;
}

// Tries the live desktop, the cache and the artwork in that order. The origin tells the caller
// whether the cache has already been dealt with.
std::optional<BackgroundFiles::PickedPicture> BackgroundFiles::pictureWithFallback() {
  if (std::optional<DesktopPicture> picture = desktopPicture()) {
    // Has to precede the next line, which moves the image away. The result is ignored on purpose:
    // a failed cache write is logged but does not cost the caller the picture.
    writeDesktopCache(picture->image.pixels);
    return PickedPicture{std::move(picture->image), PictureOrigin::desktop};
  }
  const std::filesystem::path cache = desktopCacheFile();
  if (fileExists(cache)) {
    DecodeResult cached = decodeImageFile(cache);
    if (cached) return PickedPicture{std::move(*cached.image), PictureOrigin::cache};
    // A damaged cache is not fatal; control goes on to the artwork.
    PLOG_WARNING("cannot read the desktop cache {}: {}", log::quoted(cache.string()), cached.message);
  }
  const std::filesystem::path artwork = NamedArtwork::imageFile(kFallbackArtwork);
  DecodeResult builtIn = decodeImageFile(artwork);
  if (builtIn) return PickedPicture{std::move(*builtIn.image), PictureOrigin::artwork};
  PLOG_ERROR("cannot read the built-in background {}: {}", log::quoted(artwork.string()), builtIn.message);
  return std::nullopt;
}

std::optional<DecodedImage> BackgroundFiles::desktopPictureWithFallback() {
  std::optional<PickedPicture> picked = pictureWithFallback();
  if (!picked) return std::nullopt;
  return std::move(picked->image);
}

std::optional<std::filesystem::path> BackgroundFiles::desktopBackgroundPath() {
  // The remembered copy is reused without looking at the desktop again, until it is forgotten or
  // its file disappears.
  if (cachedDesktopPath_ && fileExists(*cachedDesktopPath_)) return cachedDesktopPath_;
  // An existing cache file is enough to skip the desktop lookup, even if the desktop has since
  // changed.
  if (!fileExists(desktopCacheFile())) {
    // A desktop picture is written to the cache on the way; the artwork is not, so write it here.
    const std::optional<PickedPicture> picked = pictureWithFallback();
    if (picked && picked->origin == PictureOrigin::artwork) writeDesktopCache(picked->image.pixels);
  }
  // If filling the cache failed, there is nothing to copy: this returns none, and neither the
  // remembered path nor the setting is touched.
  std::optional<std::filesystem::path> copy = pageCopy(desktopCacheFile(), "desktop");
  if (!copy) return std::nullopt;
  cachedDesktopPath_ = *copy;
  settings_.set(kDesktopCacheKey, copy->string());
  return copy;
}

// Leaves the cache file alone, so the next request makes a fresh page copy from the same
// desktop.png if it is still there.
void BackgroundFiles::forgetDesktopPath() { cachedDesktopPath_.reset(); }

std::optional<std::filesystem::path> BackgroundFiles::getCachedCustomBackgroundPath() {
  const std::filesystem::path cache = customCacheFile();
  // An existing custom.png wins over the setting; the chosen file is read again only once the
  // cached one has been removed.
  if (fileExists(cache)) return cache;
  const std::filesystem::path source = settings_.readString(kCustomFileKey, "");
  if (source.empty() || !fileExists(source)) return std::nullopt;
  std::string error;
  if (!makeFolder(cacheFolder_, &error) || !copyFileBytes(source, cache, &error)) {
    PLOG_ERROR("fail to copy custom bg to cache path: {}", error);
  }
  return cache;
}

// The page copy is made only when none is remembered or its file is gone; otherwise just the text
// is built. With the ID at 2, the result ends in
// "pictova-custom-background-custom?cacheID=custom-2".
std::optional<std::string> BackgroundFiles::customBackgroundReference() {
  if (!cachedCustomPath_ || !fileExists(*cachedCustomPath_)) {
    const std::optional<std::filesystem::path> cache = getCachedCustomBackgroundPath();
    if (!cache) {
      PLOG_DEBUG("no custom background path found");
      return std::nullopt;
    }
    std::optional<std::filesystem::path> copy = pageCopy(*cache, "custom");
    if (!copy) return std::nullopt;
    cachedCustomPath_ = *copy;
    settings_.set(kCustomPathCacheKey, copy->string());
  }
  return cachedCustomPath_->string() + "?cacheID=custom-" + std::to_string(cachedCustomID_);
}

void BackgroundFiles::newCustomFileChosen() {
  cachedCustomPath_.reset();
  // The page copy keeps the same path for each custom image, so this number is what makes the new
  // reference differ from the last.
  ++cachedCustomID_;
}

void BackgroundFiles::clearCutsomBackgroundFile() {
  const std::filesystem::path cache = customCacheFile();
  if (fileExists(cache)) {
    std::error_code ec;
    // remove returns false without an error when the file has already vanished, so only a real
    // failure is logged.
    if (!std::filesystem::remove(cache, ec) && ec) {
      PLOG_ERROR("fail to delete {}: {}", cache.string(), ec.message());
    }
  }
  // With the setting empty, a BackgroundFiles created later starts with no remembered custom path.
  settings_.set(kCustomPathCacheKey, std::string());
}

void BackgroundFiles::desktopChosen() {
  forgetDesktopPath();
  clearCutsomBackgroundFile();
}

std::optional<std::filesystem::path> BackgroundFiles::pageCopy(const std::filesystem::path& source,
                                                               const std::string& tag) {
  std::string error;
  std::optional<std::filesystem::path> copy = copyForPage(source, tag, &error);
  if (!copy) PLOG_ERROR("unable to copy the background for the page: {}", error);
  return copy;
}

std::optional<std::filesystem::path> BackgroundFiles::copyForPage(const std::filesystem::path& source,
                                                                  const std::string& tag, std::string* error) {
  if (pageFolder_.empty()) {
    *error = "no private folder for the page";
    return std::nullopt;
  }
  if (!makeFolder(pageFolder_, error)) return std::nullopt;
  const std::filesystem::path target = pageFolder_ / (kPageCopyPrefix + tag);
  std::error_code ec;
  // A target that does not exist is no error here. Deleting it first also means that a failed copy
  // leaves no older picture under this name.
  std::filesystem::remove(target, ec);
  if (ec) {
    *error = "cannot delete " + log::quoted(target.string()) + ": " + ec.message();
    return std::nullopt;
  }
  if (!copyFileBytes(source, target, error)) return std::nullopt;
  return target;
}

}  // namespace pictova
