// The editor's background files on real folders: the desktop picture (plain, or the newest of a
// rotating folder in its database), the desktop and custom caches, the page's copies and GNOME's
// desktop picture setting read through a keyfile settings backend.

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "editor/BackgroundFiles.h"
#include "foundation/SettingsStore.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "style/NamedArtwork.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kRed{220, 20, 30};
constexpr Rgb kGreen{10, 200, 40};
constexpr Rgb kBlue{15, 40, 230};

// A small opaque picture of one colour with a marked corner, so that a flipped or shifted copy
// does not compare equal.
PixelBuffer picture(Rgb colour, int width = 5, int height = 3) {
  auto pixels = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      // With the default 5 by 3 size one pixel of fifteen is black: a mirrored copy would have it
      // at x 4, an upside-down one at y 2, and neither would equal the original.
      const bool corner = x == 0 && y == 0;
      p[0] = corner ? 0 : colour.r;
      p[1] = corner ? 0 : colour.g;
      p[2] = corner ? 0 : colour.b;
      p[3] = 255;
    }
  }
  return std::move(*pixels);
}

// Missing parent folders are made first, so a test can plant a file anywhere under its home.
// Truncating means that an existing file keeps none of its old bytes, which the cache tests use to
// swap contents in place.
void writeBytes(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives the path back so that a call can be nested in fileURI() or settings.set(). The check is an
// EXPECT because an ASSERT returns without a value and cannot be used in a function that returns
// one.
fs::path writePNG(const fs::path& file, Rgb colour) {
  const auto encoded = encodeInterlacedPNG(picture(colour));
  EXPECT_TRUE(encoded);
  writeBytes(file, std::string_view(reinterpret_cast<const char*>(encoded->data()), encoded->size()));
  return file;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Undecodable or missing files give nullopt, which equals no picture. One EXPECT_EQ against a
// PixelBuffer therefore checks both that the file decodes and that its pixels match.
std::optional<PixelBuffer> pixelsOf(const fs::path& file) {
  DecodeResult decoded = decodeImageFile(file);
  if (!decoded) return std::nullopt;
  return std::move(decoded.image->pixels);
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // st_mode also holds the file type; the mask drops it, so a regular file's 0100600 compares as
  // 0600. The setuid, setgid and sticky bits are kept and would show up as a difference.
  return info.st_mode & 07777;
}

// GLib percent-encodes the path, so "day one.png" ends in "day%20one.png". The C string belongs to
// the caller and is freed after the copy; a failed conversion gives an empty string.
std::string fileURI(const fs::path& file) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

struct DatabaseClose {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};

// A database made with the given statements.
void makeDatabase(const fs::path& file, const std::vector<std::string>& statements) {
  fs::create_directories(file.parent_path());
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually hands back a handle even when opening fails, and that handle must be closed
  // too. It is therefore owned before the result is checked, as a failed ASSERT returns at once.
  std::unique_ptr<sqlite3, DatabaseClose> database(raw);
  ASSERT_EQ(opened, SQLITE_OK) << file;
  for (const std::string& statement : statements) {
    // A failed ASSERT leaves only this helper, not the calling test, and requires the helper to
    // return void.
    ASSERT_EQ(sqlite3_exec(database.get(), statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << statement << ": " << sqlite3_errmsg(database.get());
  }
}

// Reads the URI through a pointer at each call, so a test can change the reported desktop picture
// after BackgroundFiles has taken ownership of this source. The optional pointed to must outlive
// the source.
class FakeDesktopSource : public DesktopPictureSource {
 public:
  explicit FakeDesktopSource(const std::optional<std::string>* uri) : uri_(uri) {}
  std::optional<std::string> mainScreenPictureURI() override { return *uri_; }

 private:
  const std::optional<std::string>* uri_;
};

// Gives each test its own home with cache, page and settings paths inside it. Objects made by
// makeFiles() share the settings, the folders and desktopURI, so making a second one acts like
// starting a new editor on the state left by the first.
class BackgroundFilesTest : public ::testing::Test {
 protected:
  std::unique_ptr<BackgroundFiles> makeFiles(const fs::path& database) {
    return std::make_unique<BackgroundFiles>(settings, cacheFolder, pageFolder,
                                             std::make_unique<FakeDesktopSource>(&desktopURI), database);
  }
  std::unique_ptr<BackgroundFiles> makeFiles() { return makeFiles(defaultDatabase); }

  // The copy's name has a tag but no file extension; the tests use the tags "desktop" and
  // "custom".
  fs::path pageCopyOf(const std::string& tag) const { return pageFolder / ("pictova-custom-background-" + tag); }

  // Must stay the first member: the paths and the settings file below are initialised from it, and
  // members are initialised in the order of declaration. It is also destroyed last, after the
  // settings store.
  ScopedHome home;
  const fs::path pictures = home.home() / "Pictures";
  const fs::path cacheFolder = home.cacheHome() / "pictova" / "Cache";
  const fs::path pageFolder = home.runtimeDir() / "pictova" / "process" / "data";
  const fs::path defaultDatabase = home.home() / ".local" / "share" / "Dock" / "desktoppicture.db";
  SettingsStore settings{home.configHome() / "pictova" / "settings.json"};
  // Empty means that the desktop reports no picture, which is the state each test starts in.
  std::optional<std::string> desktopURI;
};

// Each case arranges files, a database and a reported URI, then makes one lookup. A success must
// give the right pixels and file and log no failure; a failure must give nothing and log exactly
// one line.
TEST_F(BackgroundFilesTest, DesktopPictureFromFileOrNewestOfARotatingFolder) {
  struct Case {
    const char* name;
    // Makes the case's files in its folder and database; gives the desktop picture URI.
    std::function<std::optional<std::string>(const fs::path& folder, const fs::path& database)> arrange;
    // Empty when the lookup must fail; expectedFile is then not read.
    std::optional<Rgb> expected;
    const char* expectedFile = nullptr;  // relative to the case's folder
    const char* logged = "failed to get desktop picture: ";
  };
  // Makes an arrange function for a folder of two pictures. Their colours differ, so the pixels
  // tell which row was used. The database names files relative to that folder: 'b.png' stands for
  // set/b.png.
  const auto rotating = [](std::vector<std::string> statements) {
    // The statements are captured by value because the function runs later, in the loop, when the
    // outer parameter is gone.
    return [statements](const fs::path& folder, const fs::path& database) -> std::optional<std::string> {
      writePNG(folder / "set" / "a.png", kRed);
      writePNG(folder / "set" / "b.png", kBlue);
      makeDatabase(database, statements);
      return fileURI(folder / "set");
    };
  };
  const Case cases[] = {
      {"file URI",
       [](const fs::path& folder, const fs::path&) -> std::optional<std::string> {
         // The space becomes %20 in the URI, so the file is found only if the URI is decoded
         // again.
         return fileURI(writePNG(folder / "day one.png", kRed));
       },
       kRed, "day one.png"},
      {"plain path",
       [](const fs::path& folder, const fs::path&) -> std::optional<std::string> {
         return writePNG(folder / "day.png", kGreen).string();
       },
       kGreen, "day.png"},
      // The newest row is the highest rowid, not the last one inserted.
      {"rotating folder",
       rotating({"CREATE TABLE data(value)", "INSERT INTO data(rowid, value) VALUES (7, 'b.png')",
                 "INSERT INTO data(rowid, value) VALUES (3, 'a.png')"}),
       kBlue, "set/b.png"},
      {"rotating folder, empty table", rotating({"CREATE TABLE data(value)"}), std::nullopt},
      {"rotating folder, no table", rotating({"CREATE TABLE other(value)", "INSERT INTO other VALUES ('a.png')"}),
       std::nullopt},
      {"rotating folder, newest value is a blob",
       rotating({"CREATE TABLE data(value)", "INSERT INTO data(rowid, value) VALUES (1, 'a.png')",
                 "INSERT INTO data(rowid, value) VALUES (2, CAST('b.png' AS BLOB))"}),
       std::nullopt},
      {"rotating folder, newest value is a number",
       rotating({"CREATE TABLE data(value)", "INSERT INTO data(rowid, value) VALUES (1, 'a.png')",
                 "INSERT INTO data(rowid, value) VALUES (2, 42)"}),
       std::nullopt},
      {"rotating folder, corrupt database",
       [](const fs::path& folder, const fs::path& database) -> std::optional<std::string> {
         writePNG(folder / "set" / "a.png", kRed);
         // These bytes lack the SQLite header. Opening such a file usually succeeds and the error
         // comes with the first statement, so this case reaches a later failure than a database
         // that does not exist.
         writeBytes(database, std::string(8192, 'x'));
         return fileURI(folder / "set");
       },
       std::nullopt},
      {"rotating folder, no database",
       [](const fs::path& folder, const fs::path&) -> std::optional<std::string> {
         // The folder does hold a usable picture, yet without a database none may be picked by
         // guessing.
         writePNG(folder / "set" / "a.png", kRed);
         return fileURI(folder / "set");
       },
       std::nullopt},
      {"no picture reported", [](const fs::path&, const fs::path&) { return std::optional<std::string>(); },
       std::nullopt, nullptr, "failed to get desktop picture: no image found"},
      {"missing file",
       [](const fs::path& folder, const fs::path&) -> std::optional<std::string> {
         return fileURI(folder / "gone.png");
       },
       std::nullopt},
      {"not an image",
       [](const fs::path& folder, const fs::path&) -> std::optional<std::string> {
         // The signature is a valid PNG one, so recognising the file type is not enough; the
         // failure has to come from decoding the rest.
         writeBytes(folder / "bad.png", "\x89PNG\r\n\x1a\nthe rest is missing");
         return fileURI(folder / "bad.png");
       },
       std::nullopt},
      {"not a local file", [](const fs::path&, const fs::path&) -> std::optional<std::string> {
         return "https://example.com/a.png";
       },
       std::nullopt},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A numbered folder for each case (case0, case1 and so on) keeps one case's pictures and
    // database out of the next.
    const fs::path folder = pictures / ("case" + std::to_string(index++));
    // The Dock folder is not created here. It exists only if the case makes a database, which the
    // last check of the loop relies on.
    const fs::path database = folder / "Dock" / "desktoppicture.db";
    fs::create_directories(folder);
    desktopURI = c.arrange(folder, database);
    const auto files = makeFiles(database);
    // Starts after the files are arranged, so the lines counted below come from the lookup.
    LogCapture log;
    const std::optional<DesktopPicture> found = files->desktopPicture();
    if (c.expected) {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->image.pixels, picture(*c.expected));
      EXPECT_EQ(found->file, folder / c.expectedFile);
      EXPECT_TRUE(log.linesContaining("failed to get desktop picture").empty());
    } else {
      EXPECT_FALSE(found);
      EXPECT_EQ(log.linesContaining(c.logged).size(), 1u);
    }
    // The database is only read.
    if (!fs::exists(database)) {
      // SQLite can create a missing file when it opens one. In the cases without a database,
      // neither the file nor its folder may appear as a side effect of looking.
      EXPECT_FALSE(fs::exists(database.parent_path())) << "created by the lookup";
    }
  }
}

// Follows a picture through three places: the desktop itself, the cache file made from it and the
// page copy whose path the settings remember. Changing or removing one at a time shows which of
// them answers.
TEST_F(BackgroundFilesTest, TheDesktopCacheKeepsTheFirstPictureUntilRemoved) {
  const fs::path red = writePNG(pictures / "red.png", kRed);
  const fs::path blue = writePNG(pictures / "blue.png", kBlue);
  const auto files = makeFiles();
  const fs::path cache = files->desktopCacheFile();
  EXPECT_EQ(cache, cacheFolder / "desktop.png");

  desktopURI = fileURI(red);
  const std::optional<fs::path> first = files->desktopBackgroundPath();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, pageCopyOf("desktop"));
  EXPECT_EQ(pixelsOf(*first), picture(kRed));
  EXPECT_EQ(files->cachedDesktopPath(), first);
  EXPECT_EQ(settings.readString(BackgroundFiles::kDesktopCacheKey, ""), first->string());
  // Copies of the user's picture are readable by the owner alone, and so are the folders that hold
  // them.
  EXPECT_EQ(modeOf(*first), 0600u);
  EXPECT_EQ(modeOf(cache), 0600u);
  EXPECT_EQ(modeOf(cacheFolder), 0700u);
  EXPECT_EQ(modeOf(pageFolder), 0700u);

  // The desktop changed; the cache stays in use, whether the page copy is remembered or made again.
  desktopURI = fileURI(blue);
  EXPECT_EQ(files->desktopBackgroundPath(), first);
  EXPECT_EQ(pixelsOf(*first), picture(kRed));
  // Drops the remembered path but not the cache file. The next request makes the page copy again
  // from the cache, so it is still red although the desktop now reports blue.
  files->forgetDesktopPath();
  EXPECT_FALSE(files->cachedDesktopPath());
  ASSERT_EQ(files->desktopBackgroundPath(), first);
  EXPECT_EQ(pixelsOf(*first), picture(kRed));

  // Once the cache is gone the new picture is read; a remembered copy that vanished is remade.
  fs::remove(cache);
  // Both files have to go. With the cache left in place, the copy would be made from it in red
  // again, as in the step above.
  fs::remove(*first);
  ASSERT_EQ(files->desktopBackgroundPath(), first);
  EXPECT_EQ(pixelsOf(*first), picture(kBlue));
  EXPECT_EQ(pixelsOf(cache), picture(kBlue));
}

TEST_F(BackgroundFilesTest, WithoutADesktopPictureTheCacheThenTheArtworkStandIn) {
  // Loaded first and asserted, since the later comparisons need a real picture to compare with.
  const std::optional<PixelBuffer> artwork = pixelsOf(NamedArtwork::imageFile("nice"));
  ASSERT_TRUE(artwork) << NamedArtwork::imageFile("nice");
  const auto files = makeFiles();

  // Nothing reported and nothing cached: the artwork, which only the page path writes to the cache.
  std::optional<DecodedImage> shown = files->desktopPictureWithFallback();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixels, *artwork);
  EXPECT_FALSE(fs::exists(files->desktopCacheFile()));
  const std::optional<fs::path> page = files->desktopBackgroundPath();
  ASSERT_TRUE(page);
  EXPECT_EQ(pixelsOf(files->desktopCacheFile()), *artwork);
  // Compares bytes rather than pixels: the page gets a plain copy of the cache file, not a new
  // encoding.
  EXPECT_EQ(readBytes(*page), readBytes(files->desktopCacheFile()));

  // A cache from earlier wins over the artwork.
  writePNG(files->desktopCacheFile(), kGreen);
  shown = files->desktopPictureWithFallback();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixels, picture(kGreen));

  // A desktop picture replaces the cache; a corrupt cache falls back to the artwork.
  desktopURI = fileURI(writePNG(pictures / "red.png", kRed));
  shown = files->desktopPictureWithFallback();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixels, picture(kRed));
  // The green cache planted above is now red: a picture read from the desktop is also written to
  // the cache.
  EXPECT_EQ(pixelsOf(files->desktopCacheFile()), picture(kRed));
  desktopURI.reset();
  // With no desktop picture reported, the cache is next in line. It exists but does not decode, so
  // the search has to go on to the artwork instead of ending there.
  writeBytes(files->desktopCacheFile(), "not a picture");
  shown = files->desktopPictureWithFallback();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixels, *artwork);
}

TEST_F(BackgroundFilesTest, ACacheThatCannotBeWrittenStillGivesThePicture) {
  // The cache folder would have to be made inside a regular file.
  writeBytes(home.home() / "blocker", "a file");
  desktopURI = fileURI(writePNG(pictures / "red.png", kRed));
  BackgroundFiles files(settings, home.home() / "blocker" / "Cache", pageFolder,
                        std::make_unique<FakeDesktopSource>(&desktopURI), defaultDatabase);
  LogCapture log;
  const std::optional<DecodedImage> shown = files.desktopPictureWithFallback();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixels, picture(kRed));
  EXPECT_EQ(log.linesContaining("unable to write desktop cache: ").size(), 1u);
  // The picture itself needs no cache, but the page path does, so here it is empty while the call
  // above succeeded.
  EXPECT_FALSE(files.desktopBackgroundPath());
}

TEST_F(BackgroundFilesTest, ChoosingTheDesktopDropsTheCustomCache) {
  desktopURI = fileURI(writePNG(pictures / "red.png", kRed));
  settings.set(BackgroundFiles::kCustomFileKey, writePNG(pictures / "mine.png", kGreen).string());
  const auto files = makeFiles();
  // Fills both the desktop and the custom side first. Without these asserted preconditions, the
  // checks after desktopChosen() could pass because there was nothing to clear.
  ASSERT_TRUE(files->desktopBackgroundPath());
  ASSERT_TRUE(files->customBackgroundReference());
  ASSERT_TRUE(fs::exists(files->customCacheFile()));
  ASSERT_EQ(settings.readString(BackgroundFiles::kCustomPathCacheKey, ""), pageCopyOf("custom").string());

  files->desktopChosen();
  EXPECT_FALSE(fs::exists(files->customCacheFile()));
  // The default "unset" differs from the expected empty string, so this shows that the key is
  // still present and empty rather than removed.
  EXPECT_EQ(settings.readString(BackgroundFiles::kCustomPathCacheKey, "unset"), "");
  // Choosing the desktop also forgets the remembered desktop path, so the next request looks for
  // the picture again.
  EXPECT_FALSE(files->cachedDesktopPath());

  // Clearing again, with no cache file, still empties the setting and logs nothing.
  settings.set(BackgroundFiles::kCustomPathCacheKey, std::string("/somewhere"));
  LogCapture log;
  files->clearCutsomBackgroundFile();
  EXPECT_EQ(settings.readString(BackgroundFiles::kCustomPathCacheKey, "unset"), "");
  EXPECT_TRUE(log.linesContaining("fail to delete").empty());
}

// The page copy keeps the same path for each chosen file, so the path alone could not tell the
// page that the contents changed. The number in the query makes the reference differ: rounds 0, 1
// and 2 give custom-0, custom-1 and custom-2.
TEST_F(BackgroundFilesTest, EachNewCustomFileGetsANewCacheID) {
  const fs::path chosen = pictures / "photo.png";
  settings.set(BackgroundFiles::kCustomFileKey, chosen.string());
  const auto files = makeFiles();
  EXPECT_EQ(files->cachedCustomID(), 0u);

  // The user picks a file of the same name three times, each time with other contents.
  const Rgb colours[] = {kRed, kBlue, kGreen};
  for (std::size_t round = 0; round < std::size(colours); ++round) {
    SCOPED_TRACE(round);
    writePNG(chosen, colours[round]);
    // The first choice needs no reset and keeps ID 0. For later ones the old cache has to be
    // cleared, or its bytes would still be there to serve in place of the new file's.
    if (round > 0) {
      files->clearCutsomBackgroundFile();
      files->newCustomFileChosen();
      EXPECT_FALSE(files->cachedCustomPath());
    }
    const std::string expected = pageCopyOf("custom").string() + "?cacheID=custom-" + std::to_string(round);
    EXPECT_EQ(files->customBackgroundReference(), expected);
    EXPECT_EQ(files->customBackgroundReference(), expected) << "asking again changes nothing";
    // The original bytes are kept, so the chosen file is not decoded and encoded again on its way
    // to the cache.
    EXPECT_EQ(readBytes(files->customCacheFile()), readBytes(chosen)) << "the cache copies the bytes";
    EXPECT_EQ(pixelsOf(pageCopyOf("custom")), picture(colours[round]));
    EXPECT_EQ(modeOf(pageCopyOf("custom")), 0600u);
    EXPECT_EQ(settings.readString(BackgroundFiles::kCustomPathCacheKey, ""), pageCopyOf("custom").string());
  }

  // A new editor starts from the page copy the settings remember, even once its sources are gone.
  fs::remove(chosen);
  fs::remove(files->customCacheFile());
  const auto next = makeFiles();
  EXPECT_EQ(next->cachedCustomPath(), pageCopyOf("custom"));
  // The number is kept in the object and not in the settings, so it starts at 0 again although the
  // earlier object had reached 2.
  EXPECT_EQ(next->customBackgroundReference(), pageCopyOf("custom").string() + "?cacheID=custom-0");
}

TEST_F(BackgroundFilesTest, NoCustomReferenceWithoutASourceOrCache) {
  struct Case {
    const char* name;
    std::optional<std::string> setting;  // the chosen file; none: never chosen
    bool rememberedCopy;                 // settings name a page copy that is gone
  };
  const Case cases[] = {
      {"never chosen", std::nullopt, false},
      {"chosen file deleted", (pictures / "deleted.png").string(), false},
      {"chosen file and page copy deleted", (pictures / "deleted.png").string(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's settings store, so what an earlier case stored has to be
    // removed first.
    settings.removeAll();
    if (c.setting) settings.set(BackgroundFiles::kCustomFileKey, *c.setting);
    // The settings name a page copy that was never written, so a remembered path must not be given
    // out without checking that its file exists.
    if (c.rememberedCopy) settings.set(BackgroundFiles::kCustomPathCacheKey, pageCopyOf("custom").string());
    const auto files = makeFiles();
    LogCapture log;
    EXPECT_FALSE(files->getCachedCustomBackgroundPath());
    EXPECT_FALSE(files->customBackgroundReference());
    // Covers both calls above: together they log one line, not one each.
    EXPECT_EQ(log.linesContaining("no custom background path found").size(), 1u);
    EXPECT_FALSE(fs::exists(files->customCacheFile()));
  }
}

TEST_F(BackgroundFilesTest, PageCopiesReplaceOldFilesPrivately) {
  const fs::path source = writePNG(pictures / "source.png", kBlue);
  const fs::path target = pageCopyOf("desktop");
  writeBytes(target, "an older and longer file that must be replaced entirely, not overwritten in part");
  // The old file is readable by group and others (0644). The new copy must end as 0600, so it may
  // not inherit the mode of the file it replaces.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  const auto files = makeFiles();

  EXPECT_EQ(files->pageCopy(source, "desktop"), target);
  EXPECT_EQ(readBytes(target), readBytes(source));
  EXPECT_EQ(modeOf(target), 0600u);

  // A source that cannot be read leaves no copy behind, not even the older one.
  LogCapture log;
  // The target still holds the good copy from above. Removing it on failure keeps the page from
  // showing a picture that no longer belongs to the request.
  EXPECT_FALSE(files->pageCopy(pictures / "missing.png", "desktop"));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(log.linesContaining("missing.png").size(), 1u);
  // The target was the one file in the page folder, so any entry found here is a leftover, such as
  // a temporary file.
  for (const auto& entry : fs::directory_iterator(pageFolder)) ADD_FAILURE() << "left behind: " << entry.path();

  // Without a page folder there is nothing to copy into.
  BackgroundFiles noFolder(settings, cacheFolder, fs::path(), std::make_unique<FakeDesktopSource>(&desktopURI));
  EXPECT_FALSE(noFolder.pageCopy(source, "custom"));
}

struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

// Gives null when no schemas are installed or the ID is unknown. TRUE also searches the parent
// sources. The lookup returns a reference of its own, which SchemaPtr releases.
SchemaPtr installedSchema(const char* id) {
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  return SchemaPtr(schemas ? g_settings_schema_source_lookup(schemas, id, TRUE) : nullptr);
}

// GNOME's setting, stored by a keyfile backend of our own rather than the user's desktop.
TEST(GSettingsDesktopPictureSourceTest, ReadsThePictureForTheColourScheme) {
  const SchemaPtr background = installedSchema("org.gnome.desktop.background");
  const SchemaPtr interface = installedSchema("org.gnome.desktop.interface");
  // Checked before any GSettings object is made, because GLib ends the whole program when
  // g_settings_new() is given a schema that is not installed.
  if (!background || !interface) {
    GTEST_SKIP() << "the GNOME desktop schemas (package gsettings-desktop-schemas) are not installed";
  }

  ScopedHome home;
  const fs::path keyfile = home.configHome() / "gsettings" / "keyfile";
  const std::unique_ptr<GSettingsBackend, ObjectUnref> backend(
      g_keyfile_settings_backend_new(keyfile.c_str(), "/", nullptr));
  const std::unique_ptr<GSettings, ObjectUnref> desktop(g_settings_new_full(background.get(), backend.get(), nullptr));
  const std::unique_ptr<GSettings, ObjectUnref> colours(g_settings_new_full(interface.get(), backend.get(), nullptr));
  // Writes the three values that decide the result. Each write is asserted because GSettings
  // reports a key that cannot be written through its return value alone.
  auto store = [&](const char* pictureURI, const char* darkPictureURI, const char* colourScheme) {
    ASSERT_TRUE(g_settings_set_string(desktop.get(), "picture-uri", pictureURI));
    ASSERT_TRUE(g_settings_set_string(desktop.get(), "picture-uri-dark", darkPictureURI));
    ASSERT_TRUE(g_settings_set_string(colours.get(), "color-scheme", colourScheme));
    // Waits until pending writes are done, so that the reads that follow, and the look into the
    // keyfile at the end, see the new values.
    g_settings_sync();
  };

  // The dark picture is used only if the scheme is prefer-dark and its URI is not empty; otherwise
  // picture-uri decides. In the last case picture-uri is empty under the default scheme, so the
  // result is empty although a dark picture is set.
  struct Case {
    const char* pictureURI;
    const char* darkPictureURI;
    const char* colourScheme;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"file:///pics/day.png", "", "default", "file:///pics/day.png"},
      {"file:///pics/day.png", "file:///pics/night.png", "default", "file:///pics/day.png"},
      {"file:///pics/day.png", "file:///pics/night.png", "prefer-dark", "file:///pics/night.png"},
      {"file:///pics/day.png", "", "prefer-dark", "file:///pics/day.png"},
      {"/pics/plain.png", "", "default", "/pics/plain.png"},
      {"", "file:///pics/night.png", "default", std::nullopt},
  };
  // One source serves all the cases, so it has to read the settings again at each call rather than
  // keep the first answer.
  GSettingsDesktopPictureSource source(backend.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pictureURI) + " | " + c.darkPictureURI + " | " + c.colourScheme);
    store(c.pictureURI, c.darkPictureURI, c.colourScheme);
    EXPECT_EQ(source.mainScreenPictureURI(), c.expected);
  }

  // The whole way: from the setting to the decoded picture.
  const fs::path pictureFile = writePNG(home.home() / "Pictures" / "night sky.png", kBlue);
  store(fileURI(pictureFile).c_str(), "", "default");
  SettingsStore settings(home.configHome() / "pictova" / "settings.json");
  BackgroundFiles files(settings, home.cacheHome() / "pictova" / "Cache", home.runtimeDir() / "data",
                        std::make_unique<GSettingsDesktopPictureSource>(backend.get()));
  const std::optional<DesktopPicture> found = files.desktopPicture();
  ASSERT_TRUE(found);
  // The file name has its space back, so the URI was encoded on the way in and decoded on the way
  // out.
  EXPECT_EQ(found->file, pictureFile);
  EXPECT_EQ(found->image.pixels, picture(kBlue));
  // The values went to our keyfile, not to the user's settings.
  const std::string stored = readBytes(keyfile);
  // The keyfile holds the URI in its encoded form, hence the %20.
  EXPECT_NE(stored.find("night%20sky.png"), std::string::npos) << stored;
}

}  // namespace
}  // namespace pictova::testing
