/*
 * Checks that the named background pictures are installed and decode to the expected sizes, that
 * each has thumbnails at scales 1 and 2, and that the base64 text used in data URLs holds exactly
 * the bytes of the picture file.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include "image/ImageDecoder.h"
#include "style/NamedArtwork.h"

namespace pictova {
namespace {

TEST(NamedArtwork, EveryPictureAndThumbnailIsThere) {
  for (const char* name : {"love", "rain", "sky", "charm", "flower", "rose", "morning", "bright", "nice"}) {
    std::vector<std::uint8_t> bytes;
    auto picture = decodeImageFile(NamedArtwork::imageFile(name), &bytes);
    ASSERT_TRUE(picture) << name << ": " << picture.message;
    EXPECT_EQ(picture.image->pixels.width(), 2560) << name;
    EXPECT_EQ(picture.image->pixels.height(), 1600) << name;
    // FF D8 starts every JPEG file.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);

    for (int scale : {1, 2}) {
      auto thumb = decodeImageFile(NamedArtwork::thumbnailFile(name, scale));
      ASSERT_TRUE(thumb) << name;
      EXPECT_EQ(thumb.image->pixels.width(), 48 * scale);
      // Component 3 is alpha: the corner pixel is fully transparent and the centre, 24 * scale, is
      // opaque.
      EXPECT_EQ(thumb.image->pixels.pixel(0, 0)[3], 0) << "rounded corner";
      EXPECT_EQ(thumb.image->pixels.pixel(24 * scale, 24 * scale)[3], 255);
    }

    // The data URL payload is the file itself.
    const std::string base64 = NamedArtwork::base64JPEG(name);
    gsize length = 0;
    guchar* decoded = g_base64_decode(base64.c_str(), &length);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + length), bytes) << name;
    // GLib allocates the decoded buffer, and the caller must free it.
    g_free(decoded);
  }
  // A path in place of a known name gives an empty string.
  EXPECT_EQ(NamedArtwork::base64JPEG("../../etc/passwd"), "");
}

}  // namespace
}  // namespace pictova
