// The Wayland clipboard through the data control protocol, against a real sway, with wl-copy
// and wl-paste as the other programs that paste and copy.
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>

#include "NestedSway.h"
#include "WaylandPeer.h"
#include "foundation/GLibMainQueue.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"
#include "ui/GObjectPtr.h"
#include "ui/SystemClipboard.h"
#include "ui/wayland/DesktopClipboard.h"
#include "ui/wayland/WaylandDataControlClipboard.h"

namespace pictova::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The longest a single wait may last, not a delay: a wait ends as soon as its condition holds.
constexpr double kPeerSeconds = 60.0;

// A picture with a gradient, a translucent corner and, when `noisy`, noise that does not
// compress, so that its PNG is several megabytes.
std::shared_ptr<const PixelBuffer> picture(int width, int height, bool noisy) {
  auto pixels = PixelBuffer::create(width, height);
  // The fixed seed makes calls with the same arguments give the same pixels.
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      // One 32-bit draw serves three channels, a byte each. The sums below are cut to their low
      // eight bits: without noise, x = 37 gives 259 and so 3 in the first channel, and x = 201
      // gives -1 and so 255 in the third.
      const std::uint32_t noise = noisy ? random() : 0;
      p[0] = std::uint8_t(x * 7 + (noise & 0xff));
      p[1] = std::uint8_t(y * 11 + (noise >> 8 & 0xff));
      p[2] = std::uint8_t(200 - x + (noise >> 16 & 0xff));
      // The 5 by 5 corner at half opacity makes a round trip that loses alpha show up when pixels
      // are compared.
      p[3] = (x < 5 && y < 5) ? 128 : 255;
    }
  return std::make_shared<const PixelBuffer>(std::move(*pixels));
}

std::shared_ptr<const Bytes> pngOf(const PixelBuffer& pixels) {
  return std::make_shared<const Bytes>(*encodeInterlacedPNG(pixels));
}

// The temporary stream closes the file before this returns, so a program started next reads all of
// it.
void writeFile(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A last line without a newline counts, and a closing newline adds no empty line: "a\nb" and
// "a\nb\n" both give two lines. Empty input gives none.
std::vector<std::string> lines(const Bytes& bytes) {
  std::vector<std::string> result;
  std::string line;
  for (std::uint8_t byte : bytes) {
    if (byte == '\n') {
      result.push_back(line);
      line.clear();
    } else {
      line.push_back(char(byte));
    }
  }
  if (!line.empty()) result.push_back(line);
  return result;
}

// Each test has a compositor of its own and our clipboard connected to it, with wl-copy and
// wl-paste started as peers. The helpers wait by turning the main loop, because our side serves
// the peers' pastes from that same loop; a blocking wait here would leave wl-paste without its
// bytes.
class WaylandDataControlClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto background = home_.home() / "background.png";
    writeFile(background, *pngOf(*picture(64, 48, false)));
    sway_.emplace(640, 480, background);
    ASSERT_TRUE(sway_->ready()) << sway_->error();
    std::string error;
    clipboard_ = WaylandDataControlClipboard::connect(sway_->socket(), GLibMainQueue::shared(), &error);
    ASSERT_TRUE(clipboard_) << error;
  }

  // What wl-paste gets for a type ("--list-types" for the types).
  Bytes paste(const std::string& type) {
    // Listing the types is an option of its own, not a type to ask for. For the rest, --no-newline
    // keeps wl-paste from adding a newline to text, which would spoil the byte comparisons.
    WaylandPeer peer(*sway_, type == "--list-types"
                                 ? std::vector<std::string>{"wl-paste", "--list-types"}
                                 : std::vector<std::string>{"wl-paste", "--no-newline", "--type", type});
    EXPECT_EQ(peer.error(), "");
    EXPECT_TRUE(peer.wait(kPeerSeconds)) << "wl-paste did not finish";
    EXPECT_EQ(peer.status(), 0) << "wl-paste --type " << type;
    return peer.output();
  }

  // wl-copy holding the clipboard with these bytes of this type, until it loses the clipboard.
  std::unique_ptr<WaylandPeer> copy(const std::string& type, const Bytes& bytes) {
    // Numbered, so that a second copy in a test does not overwrite the file an earlier wl-copy was
    // given.
    const auto file = home_.home() / ("copied-" + std::to_string(copies_++));
    writeFile(file, bytes);
    // Without --foreground wl-copy goes on in a background process and the one we started ends at
    // once; its end could then not tell that the clipboard was lost.
    const std::vector<std::string> command{"wl-copy", "--foreground", "--type", type};
    auto peer = std::make_unique<WaylandPeer>(*sway_, command, file);
    EXPECT_EQ(peer->error(), "");
    // wl-copy is in once a paste gets its bytes; until then the clipboard may be empty (wl-paste
    // fails) or still hold what was there before.
    const bool offered = runMainLoopUntil(
        [&] {
          // Each try is a complete wl-paste run, whose wait turns the main loop inside the outer
          // wait. Comparing the bytes, not just the exit status, rules out older content of the
          // same type.
          WaylandPeer check(*sway_, {"wl-paste", "--no-newline", "--type", type});
          return check.wait(kPeerSeconds) && check.status() == 0 && check.output() == bytes;
        },
        kPeerSeconds);
    EXPECT_TRUE(offered) << "wl-copy did not take the clipboard";
    return peer;
  }

  ClipboardOpenContent readForOpening() {
    std::optional<ClipboardOpenContent> result;
    clipboard_->readForOpening([&](ClipboardOpenContent content) { result = std::move(content); });
    EXPECT_FALSE(result) << "answered before the next turn of the main loop";
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, kPeerSeconds));
    // After a timeout the caller gets empty content, so its own checks fail instead of a missing
    // value being read.
    return result.value_or(ClipboardOpenContent{});
  }

  // Members are destroyed in reverse order: first our connection, then the compositor, then the
  // home that holds their files.
  ScopedHome home_;
  // Optional because it can start only once the background is written, and because a test ends the
  // compositor early with reset().
  std::optional<NestedSway> sway_;
  std::unique_ptr<WaylandDataControlClipboard> clipboard_;
  int copies_ = 0;
};

TEST_F(WaylandDataControlClipboardTest, ImagesArePastedByteForByteAlsoLargeOnesAndAfterTheWriterIsGone) {
  const auto small = picture(37, 23, false);
  const auto large = picture(1600, 1200, true);
  // A case without a PNG makes the clipboard encode the pixels itself, so the paste is decoded and
  // compared by pixels. A case with one expects exactly those bytes back.
  struct Case {
    const char* name;
    std::shared_ptr<const Bytes> png;
    std::shared_ptr<const PixelBuffer> pixels;
  };
  for (const Case& c : {Case{"png given", pngOf(*small), small}, Case{"pixels only", nullptr, small},
                        Case{"several megabytes", pngOf(*large), nullptr}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(clipboard_->writeImage({c.png, c.pixels}));
    EXPECT_EQ(lines(paste("--list-types")), std::vector<std::string>{"image/png"});
    const Bytes pasted = paste("image/png");
    if (c.png) {
      EXPECT_EQ(pasted, *c.png) << "the PNG we were given, byte for byte";
    } else {
      const DecodeResult decoded = decodeImage(pasted);
      ASSERT_TRUE(decoded) << decoded.message;
      EXPECT_EQ(decoded.image->pixels, *c.pixels);
    }
  }
  // Checks that the large case is as large as its name says: three noise bytes for each of 1600 by
  // 1200 pixels make 5,760,000, above the 4,194,304 asked for here.
  EXPECT_GT(pngOf(*large)->size(), std::size_t{4} << 20);

  // The clipboard keeps serving what was written after the object that wrote it is gone.
  const auto last = pngOf(*small);
  ASSERT_TRUE(clipboard_->writeImage({last, nullptr}));
  clipboard_.reset();
  EXPECT_EQ(paste("image/png"), *last);
  EXPECT_EQ(paste("image/png"), *last) << "a second paste gets it again";
  // With neither a PNG nor pixels there is nothing to offer and the write is refused. It takes a
  // new connection, as clipboard_ was reset above.
  EXPECT_FALSE(WaylandDataControlClipboard::connect(sway_->socket(), GLibMainQueue::shared(), nullptr)
                   ->writeImage({nullptr, nullptr}));
}

TEST_F(WaylandDataControlClipboardTest, TextIsPastedInEveryTextTypeAndANewWriteReplacesTheOld) {
  const std::string text = "user@example.com <b>&amp; Grüße ✓\nsecond line";
  // An image goes first so that the type list below can show the text replaced it rather than
  // joined it.
  ASSERT_TRUE(clipboard_->writeImage({pngOf(*picture(8, 8, false)), nullptr}));
  ASSERT_TRUE(clipboard_->writeText(text));
  const std::vector<std::string> types{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};
  EXPECT_EQ(lines(paste("--list-types")), types) << "the image is gone";
  // The text has markup, a line break and characters beyond ASCII, so a conversion or escaping in
  // one of the types would change its bytes.
  for (const auto& type : types) EXPECT_EQ(paste(type), bytesOf(text)) << type;
  // Plain text is neither an image nor a copied file, so there is nothing to open.
  EXPECT_TRUE(readForOpening().empty());

  ASSERT_TRUE(clipboard_->writeText("the second"));
  EXPECT_EQ(paste("text/plain"), bytesOf("the second"));
}

TEST_F(WaylandDataControlClipboardTest, AfterAnotherProgramTookTheClipboardWeReadItAndTakeItBack) {
  // We own the clipboard first, so that wl-copy takes it from us and not from nobody.
  ASSERT_TRUE(clipboard_->writeText("ours"));
  const Bytes theirs = *pngOf(*picture(31, 17, false));
  auto wlCopy = copy("image/png", theirs);
  ClipboardOpenContent content = readForOpening();
  ASSERT_TRUE(content.image);
  EXPECT_EQ(content.image->mimeType, "image/png");
  EXPECT_EQ(content.image->bytes, theirs);
  {
    // A clipboard connected later finds what is already there.
    SCOPED_TRACE("connected after the copy");
    clipboard_ = WaylandDataControlClipboard::connect(sway_->socket(), GLibMainQueue::shared(), nullptr);
    ASSERT_TRUE(clipboard_);
    content = readForOpening();
    ASSERT_TRUE(content.image);
    EXPECT_EQ(content.image->bytes, theirs);
  }

  const auto ours = pngOf(*picture(12, 9, false));
  ASSERT_TRUE(clipboard_->writeImage({ours, nullptr}));
  // wlCopy has to be held until here: its destructor kills the program, and then its end would not
  // show that it noticed the loss.
  EXPECT_TRUE(wlCopy->wait(kPeerSeconds)) << "wl-copy ends once it lost the clipboard";
  EXPECT_EQ(paste("image/png"), *ours);
  content = readForOpening();
  ASSERT_TRUE(content.image) << "our own content reads back as well";
  EXPECT_EQ(content.image->bytes, *ours);
}

TEST_F(WaylandDataControlClipboardTest, OpeningFindsACopiedImageFileElseTheImage) {
  const auto png = pngOf(*picture(20, 10, false));
  const auto shot = home_.home() / "shot.png";
  const auto notes = home_.home() / "notes.txt";
  writeFile(shot, *png);
  writeFile(notes, bytesOf("not an image"));
  // The holder frees GLib's string once std::string has copied it. The path must be absolute, or
  // g_filename_to_uri returns null.
  const auto uri = [](const std::filesystem::path& path) {
    GCharPtr text(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return std::string(text.get());
  };
  const Bytes jpeg = *encodeJPEG(*picture(20, 10, false));
  // The type and bytes are what wl-copy offers; the last three fields are what opening should
  // find. copiedFiles lists the local files in their order, images or not, while imageFile is the
  // one to open. In the second case the comment line and the https address are skipped, notes.txt
  // and shot.png are listed, and shot.png is chosen.
  struct Case {
    const char* name;
    const char* type;
    Bytes bytes;
    std::optional<std::filesystem::path> imageFile;
    std::optional<std::string> imageType;
    std::vector<std::filesystem::path> copiedFiles;
  };
  const std::vector<Case> cases{
      {"an image file", "text/uri-list", bytesOf(uri(shot) + "\r\n"), shot, std::nullopt, {shot}},
      {"a remote address and a text file before the image file", "text/uri-list",
       bytesOf("# copied\r\nhttps://example.com/a.png\r\n" + uri(notes) + "\r\n" + uri(shot) + "\r\n"), shot,
       std::nullopt, {notes, shot}},
      {"no image among the files", "text/uri-list", bytesOf(uri(notes) + "\r\n"), std::nullopt, std::nullopt, {notes}},
      {"a file manager's copied files", "x-special/gnome-copied-files", bytesOf("copy\n" + uri(shot)), shot,
       std::nullopt, {shot}},
      {"a PNG", "image/png", *png, std::nullopt, "image/png", {}},
      {"a JPEG", "image/jpeg", jpeg, std::nullopt, "image/jpeg", {}},
      {"text", "text/plain", bytesOf("hello"), std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held to the end of the round, since the read fetches its bytes from this running program.
    auto wlCopy = copy(c.type, c.bytes);
    const ClipboardOpenContent content = readForOpening();
    EXPECT_EQ(content.imageFile, c.imageFile);
    EXPECT_EQ(content.copiedFiles, c.copiedFiles);
    // Stops the test on a mismatch, as the image is dereferenced below whenever a type is
    // expected.
    ASSERT_EQ(content.image.has_value(), c.imageType.has_value());
    if (c.imageType) {
      EXPECT_EQ(content.image->mimeType, *c.imageType);
      EXPECT_EQ(content.image->bytes, c.bytes);
    }
  }
}

TEST_F(WaylandDataControlClipboardTest, AReadAskedForJustBeforeTheClipboardGoesIsNeverAnswered) {
  // The copy stays alive throughout, so a missing answer cannot be put down to a missing source.
  auto wlCopy = copy("image/png", *pngOf(*picture(16, 16, false)));
  bool answered = false;
  clipboard_->readForOpening([&](ClipboardOpenContent) { answered = true; });
  clipboard_.reset();
  // The main loop gets half a second in which a leftover callback would run and set the flag.
  runMainLoopFor(0.5);
  EXPECT_FALSE(answered);
}

TEST_F(WaylandDataControlClipboardTest, OnceTheCompositorIsGoneWritesFailAndReadsFindNothing) {
  ASSERT_TRUE(clipboard_->writeText("before"));
  // Capturing starts before the compositor ends, so that the message about the broken connection
  // is not missed.
  LogCapture log;
  sway_.reset();
  // A write may still succeed until the broken connection is noticed, so it is tried again, with
  // the main loop turning, until it is refused.
  EXPECT_TRUE(runMainLoopUntil([&] { return !clipboard_->writeText("after"); }, kPeerSeconds));
  EXPECT_FALSE(clipboard_->writeImage({pngOf(*picture(4, 4, false)), nullptr}));
  EXPECT_TRUE(readForOpening().empty());
  EXPECT_FALSE(log.linesContaining("the connection to the Wayland compositor for the clipboard broke").empty());
}

TEST_F(WaylandDataControlClipboardTest, TheDesktopClipboardIsTheCompositorsWhereItOffersOne) {
  struct Case {
    const char* name;
    std::optional<std::string> waylandDisplay;
    bool dataControl;
  };
  // Copied into a string because setenv and unsetenv below may invalidate the pointer getenv
  // returned.
  const std::optional<std::string> previous =
      std::getenv("WAYLAND_DISPLAY") ? std::optional<std::string>(std::getenv("WAYLAND_DISPLAY")) : std::nullopt;
  for (const Case& c : {Case{"sway", sway_->socket(), true}, Case{"no compositor", "/nonexistent/wayland-9", false},
                        Case{"no Wayland session", std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    if (c.waylandDisplay) {
      setenv("WAYLAND_DISPLAY", c.waylandDisplay->c_str(), 1);
    } else {
      unsetenv("WAYLAND_DISPLAY");
    }
    const auto clipboard = makeDesktopClipboard(GLibMainQueue::shared());
    ASSERT_TRUE(clipboard);
    // The two checks are opposites: with sway answering it must be the data control clipboard, and
    // in the other two cases the system one.
    EXPECT_EQ(dynamic_cast<WaylandDataControlClipboard*>(clipboard.get()) != nullptr, c.dataControl);
    EXPECT_EQ(dynamic_cast<SystemClipboard*>(clipboard.get()) != nullptr, !c.dataControl);
  }
  // The environment belongs to the whole process, and the last case leaves the variable unset,
  // which later tests would see.
  if (previous) {
    setenv("WAYLAND_DISPLAY", previous->c_str(), 1);
  } else {
    unsetenv("WAYLAND_DISPLAY");
  }
}

TEST(WaylandDataControlClipboard, WithoutACompositorItSaysSo) {
  std::string error;
  EXPECT_FALSE(WaylandDataControlClipboard::connect("/nonexistent/wayland-9", GLibMainQueue::shared(), &error));
  EXPECT_EQ(error, "no Wayland compositor to connect to");
}

}  // namespace
}  // namespace pictova::testing
