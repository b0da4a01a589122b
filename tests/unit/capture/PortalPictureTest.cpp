// What becomes of the file a screenshot portal names: a picture is read and removed; anything
// else is refused and left where it is.
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <vector>

#include "capture/portal/GLibHandles.h"
#include "capture/portal/PortalPicture.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// One test writes a small PNG, hands takePortalPicture its URI and expects equal pixels back and
// the file gone. The other walks the kRefusals table, where each row's function puts something
// into a fresh home folder, or nothing, and returns a URI that must be refused with that row's
// message. Whatever the row made must survive the call. The helpers that build the picture, write
// it and turn a path into a URI serve both tests.
PixelBuffer smallPicture() {
  auto pixels = PixelBuffer::create(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      // The largest values are 6 * 30 = 180 and 4 * 50 = 200, so nothing wraps in a byte and no
      // two pixels are alike; a shifted or flipped picture would not compare equal.
      p[0] = std::uint8_t(x * 30);
      p[1] = std::uint8_t(y * 50);
      p[2] = 90;
      p[3] = 255;
    }
  return *pixels;
}

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  // The stream is a temporary, so the file is flushed and closed when this statement ends, before
  // anyone reads it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string uriOf(const std::filesystem::path& file) {
  // The path must be absolute, since GLib returns null for a relative one. Spaces and # come out
  // as %20 and %23.
  const portal::CharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  return uri.get();
}

TEST(PortalPicture, APictureIsReadAndItsFileRemoved) {
  ScopedHome home;
  const auto file = home.home() / "Screenshot from today #1.png";  // escaped in the URI
  const PixelBuffer picture = smallPicture();
  writeBytes(file, *encodeInterlacedPNG(picture));
  std::string error;
  const auto taken = takePortalPicture(uriOf(file), &error);
  ASSERT_TRUE(taken) << error;
  EXPECT_EQ(*taken, picture);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Each case makes what its URI names inside the folder given; every file it made must still be
// there afterwards.
struct Refusal {
  const char* name;
  std::string (*make)(const std::filesystem::path& folder);
  std::vector<const char*> made;
  const char* error;  // how the message starts
};

std::string makeLink(const std::filesystem::path& folder) {
  writeBytes(folder / "picture.png", *encodeInterlacedPNG(smallPicture()));
  // The target is a real picture, so only the link itself can be the ground for refusing.
  std::filesystem::create_symlink(folder / "picture.png", folder / "link.png");
  return uriOf(folder / "link.png");
}

std::string makeText(const std::filesystem::path& folder) {
  std::ofstream(folder / "text.png") << "not a picture\n";
  return uriOf(folder / "text.png");
}

std::string makeEmpty(const std::filesystem::path& folder) {
  // Opening the stream is what creates the file; it stays at zero bytes.
  std::ofstream(folder / "empty.png").flush();
  return uriOf(folder / "empty.png");
}

std::string makeFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "folder.png");
  return uriOf(folder / "folder.png");
}

std::string nameMissing(const std::filesystem::path& folder) { return uriOf(folder / "missing.png"); }
std::string nameWebAddress(const std::filesystem::path&) { return "https://example.org/shot.png"; }
// The line break is there for the check that the message holds none.
std::string nameNothing(const std::filesystem::path&) { return "not an address\n\x01"; }

const Refusal kRefusals[] = {
    {"a link to a picture", makeLink, {"link.png", "picture.png"},
     "the desktop portal's picture is not a file we can read"},
    {"a text file", makeText, {"text.png"}, "the desktop portal's picture could not be decoded"},
    {"an empty file", makeEmpty, {"empty.png"}, "the desktop portal's picture could not be decoded"},
    {"a folder", makeFolder, {"folder.png"}, "the desktop portal's picture is not a file we can read"},
    {"a missing file", nameMissing, {}, "the desktop portal's picture is not a file we can read"},
    {"a web address", nameWebAddress, {}, "the desktop portal gave a picture that is not a local file"},
    {"no address at all", nameNothing, {}, "the desktop portal gave a picture that is not a local file"},
};

TEST(PortalPicture, AnythingElseIsRefusedAndLeftAlone) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    ScopedHome home;
    const std::string uri = c.make(home.home());
    std::string error;
    EXPECT_FALSE(takePortalPicture(uri, &error));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "outside text reaches the message unescaped: " << error;
    // symlink_status does not follow links, so link.png is checked as an entry of its own, apart
    // from its target.
    for (const char* name : c.made)
      EXPECT_NE(std::filesystem::symlink_status(home.home() / name).type(), std::filesystem::file_type::not_found)
          << name;
  }
}

}  // namespace
}  // namespace pictova::testing
