#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"

namespace pictova {
namespace {

constexpr std::uint8_t kRed[3] = {230, 20, 20};
constexpr std::uint8_t kGrey[3] = {128, 128, 128};

bool near(const std::uint8_t* pixel, const std::uint8_t (&color)[3]) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(pixel[c] - color[c]) > 24) return false;
  return true;
}

// A 32 x 16 JPEG, red in its top-left 16 x 8 quarter and grey elsewhere, that says in its EXIF
// data how it is to be shown.
std::vector<std::uint8_t> jpegWithOrientation(int orientation) {
  auto image = PixelBuffer::create(32, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const auto& color = (x < 16 && y < 8) ? kRed : kGrey;
      std::memcpy(image->pixel(x, y), color, 3);
      image->pixel(x, y)[3] = 255;
    }
  std::vector<std::uint8_t> jpeg = *encodeJPEG(*image);
  // APP1 "Exif": a big-endian TIFF header and one IFD with the single entry Orientation (0x0112,
  // SHORT, count 1).
  const std::vector<std::uint8_t> app1 = {
      0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,                              // marker, length 34
      'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,                                  // TIFF header
      0x00, 0x01,                                                                    // one entry
      0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, static_cast<std::uint8_t>(orientation), 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00};  // no next IFD
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());  // right after SOI
  return jpeg;
}

TEST(PixbufDecoder, PhotosAreTurnedUprightByTheirOrientation) {
  struct Case {
    int orientation;
    int width, height;
    int redX, redY;  // the centre of the quarter where the red corner ends up
  };
  // Orientations 5 to 8 swap width and height: a landscape sensor image shown as a portrait.
  const Case cases[] = {
      {1, 32, 16, 8, 4},  {2, 32, 16, 24, 4}, {3, 32, 16, 24, 12}, {4, 32, 16, 8, 12},
      {5, 16, 32, 4, 8},  {6, 16, 32, 12, 8}, {7, 16, 32, 12, 24}, {8, 16, 32, 4, 24},
  };
  for (const auto& c : cases) {
    const auto result = decodeImage(jpegWithOrientation(c.orientation));
    ASSERT_TRUE(result) << "orientation " << c.orientation << ": " << decodeErrorName(result.error) << " "
                        << result.message;
    const PixelBuffer& pixels = result.image->pixels;
    EXPECT_EQ(pixels.width(), c.width) << c.orientation;
    EXPECT_EQ(pixels.height(), c.height) << c.orientation;
    EXPECT_TRUE(near(pixels.pixel(c.redX, c.redY), kRed)) << c.orientation;
    EXPECT_TRUE(near(pixels.pixel(pixels.width() - 1 - c.redX, pixels.height() - 1 - c.redY), kGrey))
        << c.orientation;
  }
  // A portrait photo cut short is still no image.
  auto cut = jpegWithOrientation(6);
  cut.resize(cut.size() * 2 / 3);
  EXPECT_FALSE(decodeImage(cut));
}

// A GIF with a canvas of 10 x 8 and one frame of 6 x 4 at (2, 3), every frame pixel colour 1
// (blue). The LZW codes stay 3 bits wide: a clear code before every second pixel keeps the code
// table from growing.
std::vector<std::uint8_t> gifWithSmallFrame() {
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 8, 0, 0x80, 0, 0,
                                   255, 0,   0,   0,   0,   255};  // 2 colours: red, blue
  gif.insert(gif.end(), {0x2C, 2, 0, 3, 0, 6, 0, 4, 0, 0});        // image descriptor
  gif.push_back(2);                                                // LZW minimum code size
  std::vector<int> codes;
  for (int pixel = 0; pixel < 6 * 4; pixel += 2) codes.insert(codes.end(), {4, 1, 1});  // clear, 1, 1
  codes.push_back(5);                                                                  // end
  std::vector<std::uint8_t> data;
  unsigned bits = 0, count = 0;
  for (int code : codes) {
    bits |= static_cast<unsigned>(code) << count;
    for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<std::uint8_t>(bits));
  }
  if (count > 0) data.push_back(static_cast<std::uint8_t>(bits));
  gif.push_back(static_cast<std::uint8_t>(data.size()));
  gif.insert(gif.end(), data.begin(), data.end());
  gif.insert(gif.end(), {0, 0x3B});  // block terminator, trailer
  return gif;
}

TEST(PixbufDecoder, AnimationGivesItsFirstFrameOnTheWholeCanvas) {
  const auto gif = gifWithSmallFrame();
  const auto result = decodeImage(gif);
  ASSERT_TRUE(result) << decodeErrorName(result.error) << " " << result.message;
  const PixelBuffer& pixels = result.image->pixels;
  EXPECT_EQ(pixels.width(), 10);
  EXPECT_EQ(pixels.height(), 8);
  const std::uint8_t blue[4] = {0, 0, 255, 255};
  EXPECT_EQ(std::memcmp(pixels.pixel(2, 3), blue, 4), 0);
  EXPECT_EQ(std::memcmp(pixels.pixel(7, 6), blue, 4), 0);
  EXPECT_NE(std::memcmp(pixels.pixel(1, 1), blue, 4), 0) << "outside the frame";
  // Cut inside the frame's data: the loader's own check refuses it.
  EXPECT_FALSE(decodeImage(std::span(gif).first(gif.size() - 8)));
}

TEST(PixbufDecoder, VectorImagesAreDrawnAtABoundedSize) {
  struct Case {
    const char* size;
    int width, height;
  };
  const Case cases[] = {
      {"width='300' height='200'", 300, 200},           // small: as declared
      {"width='16000' height='16000'", 4096, 4096},     // 16 megapixels at most
      {"width='100000' height='10'", 16384, 2},         // 16384 on a side at most, shape kept
  };
  for (const auto& c : cases) {
    const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + c.size +
                            "><rect width='100%' height='100%' fill='red'/></svg>";
    const auto result = decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
    ASSERT_TRUE(result) << c.size << ": " << result.message;
    EXPECT_EQ(result.image->pixels.width(), c.width) << c.size;
    EXPECT_EQ(result.image->pixels.height(), c.height) << c.size;
    EXPECT_EQ(result.image->pixels.pixel(0, 0)[0], 255) << c.size;
  }
}

}  // namespace
}  // namespace pictova
