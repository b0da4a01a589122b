// The clipboard through GtkClipboard on a private X server, read and written by xclip as another
// program would.

#include <gtk/gtk.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "foundation/GLibMainQueue.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"
#include "ui/GObjectPtr.h"
#include "ui/SystemClipboard.h"

namespace pictova::testing {
namespace {

// A small picture with a gradient and a translucent corner, so that every channel matters.
EditorImage testPicture() {
  // The size keeps the gradients within a byte: red ends at 36 * 7 = 252, green at 22 * 11 = 242,
  // and blue falls from 200 to 164. No value wraps around, and width and height differ, so swapped
  // axes would show.
  auto pixels = PixelBuffer::create(37, 23);
  for (int y = 0; y < pixels->height(); ++y) {
    for (int x = 0; x < pixels->width(); ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 11);
      p[2] = static_cast<std::uint8_t>(200 - x);
      // The corner is 5 by 5 pixels at about half opacity; the rest is opaque.
      p[3] = (x < 5 && y < 5) ? 128 : 255;
    }
  }
  return std::make_shared<const PixelBuffer>(std::move(*pixels));
}

// Every opaque pixel keeps its colour; with `alpha` every pixel keeps its opacity too (the
// colour of a translucent one may round differently where a format stores it premultiplied).
::testing::AssertionResult sameColours(const PixelBuffer& got, const PixelBuffer& expected, bool alpha) {
  // Compared first because the loops below use the same coordinates in both buffers.
  if (got.width() != expected.width() || got.height() != expected.height())
    return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height();
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      const std::uint8_t* a = got.pixel(x, y);
      const std::uint8_t* b = expected.pixel(x, y);
      // The expected pixel decides whether the colour counts. At (0, 0) its opacity is 128, so the
      // colour is passed over and only `alpha` can make that pixel fail.
      const bool colourKept = b[3] != 255 || std::equal(a, a + 3, b);
      const bool alphaKept = !alpha || a[3] == b[3];
      if (!colourKept || !alphaKept)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << int(a[0]) << " " << int(a[1])
                                             << " " << int(a[2]) << " " << int(a[3]) << " instead of " << int(b[0])
                                             << " " << int(b[1]) << " " << int(b[2]) << " " << int(b[3]);
    }
  }
  return ::testing::AssertionSuccess();
}

// X11 text selections carry line breaks as CR LF.
std::string withLineFeeds(std::string text) {
  // Erases the CR and leaves the LF, so "a\r\nb" becomes "a\nb". A CR without an LF after it
  // stays.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// A line break at the end adds no empty line, and a last line without one still counts: "a\nb\n"
// and "a\nb" both give two entries. Empty text gives an empty list.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    result.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.emplace(displayOptions(640, 480));
    ASSERT_TRUE(display_->ready()) << display_->error();
  }

  // While this process owns the clipboard, xclip's request is answered from our own main loop, so
  // the child must not be waited for with the loop standing still.
  ChildResult xclipOut(const std::string& target) {
    return runChild({"xclip", "-selection", "clipboard", "-t", target, "-o"});
  }

  // Also checks that the answer comes later and not from within the call, so a caller can rely on
  // its own code finishing first. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value; without an answer the content returned is empty.
  ClipboardOpenContent readForOpening(Clipboard& clipboard) {
    std::optional<ClipboardOpenContent> result;
    clipboard.readForOpening([&](ClipboardOpenContent content) { result = std::move(content); });
    EXPECT_FALSE(result) << "answered before the next turn of the main loop";
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    return result.value_or(ClipboardOpenContent{});
  }

  ScopedHome home_;
  std::optional<PrivateDisplay> display_;
};

TEST_F(ClipboardTest, ImageStaysReadableAsPngAndOtherTypesAfterTheWriterIsGone) {
  const EditorImage picture = testPicture();
  auto png = std::make_shared<const std::vector<std::uint8_t>>(*encodeInterlacedPNG(*picture));
  {
    // The writer's scope ends before the first read, so what xclip gets cannot depend on the
    // SystemClipboard object still being there.
    SystemClipboard writer(GLibMainQueue::shared());
    ASSERT_TRUE(writer.writeImage({png, picture}));
  }
  const auto targets = lines(xclipOut("TARGETS").outputText());
  EXPECT_TRUE(contains(targets, "image/png"));
  EXPECT_TRUE(contains(targets, "image/bmp"));
  EXPECT_FALSE(contains(targets, "UTF8_STRING"));
  // GTK's own list of image types can contain PNG as well, so adding ours beside it could offer
  // the type twice.
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "image/png"), 1);

  const ChildResult pngOut = xclipOut("image/png");
  ASSERT_EQ(pngOut.exitStatus, 0);
  EXPECT_EQ(pngOut.output, *png) << "the PNG we were given, byte for byte";

  // Other types are converted from the pixels.
  const ChildResult bmpOut = xclipOut("image/bmp");
  ASSERT_EQ(bmpOut.exitStatus, 0);
  const DecodeResult bmp = decodeImage(bmpOut.output);
  ASSERT_TRUE(bmp) << bmp.message;
  EXPECT_TRUE(sameColours(bmp.image->pixels, *picture, /*alpha=*/false));  // BMP has no alpha
  const DecodeResult tiff = decodeImage(xclipOut("image/tiff").output);
  ASSERT_TRUE(tiff) << tiff.message;
  EXPECT_TRUE(sameColours(tiff.image->pixels, *picture, /*alpha=*/true));
}

TEST_F(ClipboardTest, PngAloneServesTheOtherTypesByDecodingItOnce) {
  const EditorImage picture = testPicture();
  auto png = std::make_shared<const std::vector<std::uint8_t>>(*encodeInterlacedPNG(*picture));
  SystemClipboard clipboard(GLibMainQueue::shared());
  // Without pixels the TIFF requested next can only come from decoding the PNG.
  ASSERT_TRUE(clipboard.writeImage({png, nullptr}));
  const DecodeResult tiff = decodeImage(xclipOut("image/tiff").output);
  ASSERT_TRUE(tiff) << tiff.message;
  EXPECT_TRUE(sameColours(tiff.image->pixels, *picture, /*alpha=*/true));
  // Pixels alone are encoded to PNG.
  ASSERT_TRUE(clipboard.writeImage({nullptr, picture}));
  const DecodeResult fromPng = decodeImage(xclipOut("image/png").output);
  ASSERT_TRUE(fromPng) << fromPng.message;
  // The comparison is exact, translucent corner included: PNG is lossless and does not store
  // colours premultiplied.
  EXPECT_EQ(fromPng.image->pixels, *picture);
  // With neither PNG nor pixels there is nothing to offer, and the write reports failure.
  EXPECT_FALSE(clipboard.writeImage({nullptr, nullptr}));
}

TEST_F(ClipboardTest, TextIsOfferedAsTextOnly) {
  SystemClipboard clipboard(GLibMainQueue::shared());
  // Has characters that look like markup, an entity, letters outside ASCII and a line break; each
  // must come back as written, neither interpreted nor escaped.
  const std::string text = "user@example.com <b>&amp; Grüße ✓\nsecond line";
  ASSERT_TRUE(clipboard.writeText(text));
  const auto targets = lines(xclipOut("TARGETS").outputText());
  EXPECT_TRUE(contains(targets, "UTF8_STRING"));
  EXPECT_TRUE(contains(targets, "text/plain;charset=utf-8"));
  EXPECT_FALSE(contains(targets, "image/png"));
  EXPECT_EQ(withLineFeeds(xclipOut("UTF8_STRING").outputText()), text);
  EXPECT_EQ(withLineFeeds(xclipOut("text/plain;charset=utf-8").outputText()), text);
}

TEST_F(ClipboardTest, ReadingForOpeningPrefersACopiedImageFileOverItsIcon) {
  const EditorImage picture = testPicture();
  const auto png = *encodeInterlacedPNG(*picture);
  const auto folder = home_.home() / "Pictures with spaces";
  std::filesystem::create_directories(folder);
  // The spaces and the # have to be percent-encoded in a URI, as in shot%20%231.png, so the file
  // is found only if the reader decodes the address.
  const auto imageFile = folder / "shot #1.png";
  std::ofstream(imageFile, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const auto textFile = folder / "notes.txt";
  std::ofstream(textFile) << "not a picture\n";
  const auto uri = [](const std::filesystem::path& path) {
    // g_filename_to_uri returns memory the caller must free; the pointer does that after the
    // string has been copied.
    GCharPtr text(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return std::string(text.get());
  };
  const auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };

  // At most one of the two is expected: a file to open or an image's bytes. Where neither is, the
  // clipboard holds nothing that can be opened.
  struct Case {
    const char* what;
    std::string target;
    std::vector<std::uint8_t> data;
    std::optional<std::filesystem::path> expectedFile;
    bool expectImage;
  };
  // The second case passes over three lines before the picture: a comment, which a URI list marks
  // with #, a file that is no image, and an address that is not a local file.
  const Case cases[] = {
      {"a copied image file", "text/uri-list", bytes(uri(imageFile) + "\r\n"), imageFile, false},
      {"a text file, then the image file", "text/uri-list",
       bytes("# copied\r\n" + uri(textFile) + "\r\nhttps://example.com/a.png\r\n" + uri(imageFile) + "\r\n"), imageFile,
       false},
      {"only a text file", "text/uri-list", bytes(uri(textFile) + "\r\n"), std::nullopt, false},
      {"an image", "image/png", png, std::nullopt, true},
      {"plain text", "UTF8_STRING", bytes("hello"), std::nullopt, false},
  };
  SystemClipboard clipboard(GLibMainQueue::shared());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With -quiet xclip stays in the foreground and does not fork away, so the clipboard's owner
    // is the child held here and goes with it at the end of each round.
    BackgroundChild owner({"xclip", "-quiet", "-selection", "clipboard", "-t", c.target, "-i"}, c.data);
    ASSERT_TRUE(owner.started());
    // The child needs a moment to take the clipboard; a read before that would find no owner.
    ASSERT_TRUE(runMainLoopUntil(clipboardOwned));
    const ClipboardOpenContent content = readForOpening(clipboard);
    EXPECT_EQ(content.imageFile, c.expectedFile);
    EXPECT_EQ(content.image.has_value(), c.expectImage);
    if (content.image) {
      EXPECT_EQ(content.image->mimeType, "image/png");
      EXPECT_EQ(content.image->bytes, png);
    }
  }
}

TEST_F(ClipboardTest, ReadsBackOwnImageAndNothingFromAnEmptyClipboard) {
  SystemClipboard clipboard(GLibMainQueue::shared());
  // Each test starts a display of its own, so nothing has been copied yet.
  EXPECT_TRUE(readForOpening(clipboard).empty());
  const EditorImage picture = testPicture();
  auto png = std::make_shared<const std::vector<std::uint8_t>>(*encodeInterlacedPNG(*picture));
  ASSERT_TRUE(clipboard.writeImage({png, picture}));
  const ClipboardOpenContent content = readForOpening(clipboard);
  ASSERT_TRUE(content.image);
  // The reader gets the PNG handed to writeImage, not a new encoding of the pixels.
  EXPECT_EQ(content.image->bytes, *png);
}

TEST_F(ClipboardTest, AReadOutlivedByItsReaderIsDropped) {
  BackgroundChild owner({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i"},
                        *encodeInterlacedPNG(*testPicture()));
  ASSERT_TRUE(runMainLoopUntil(clipboardOwned));
  bool answered = false;
  // Gone before the read started.
  std::make_unique<SystemClipboard>(GLibMainQueue::shared())->readForOpening([&](ClipboardOpenContent) {
    // Must never run: the temporary clipboard is destroyed at the end of this statement, before
    // the main loop turns again.
    answered = true;
  });
  // Gone while the owner of the clipboard has yet to answer.
  owner.pause();
  {
    SystemClipboard clipboard(GLibMainQueue::shared());
    clipboard.readForOpening([&](ClipboardOpenContent) { answered = true; });
    // Long enough for the request to go out to the paused owner; the clipboard object then goes
    // while the answer is still due.
    runMainLoopFor(0.2);
  }
  owner.resume();
  // The resumed owner now sends its late answer, and the loop has to run for it to arrive;
  // checking at once would prove nothing.
  runMainLoopFor(1.0);
  EXPECT_FALSE(answered);
  // The same clipboard still answers a reader that stays.
  SystemClipboard clipboard(GLibMainQueue::shared());
  // Shows that the owner works again, so the silence before came from the dropped reads and not
  // from a dead xclip.
  EXPECT_TRUE(readForOpening(clipboard).image);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace pictova::testing
