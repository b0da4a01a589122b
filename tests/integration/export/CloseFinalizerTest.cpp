// Closing an editor: the window vanishes at once, the latest image goes to the archive, and the
// editor closes its window itself once that is settled.

#include <fstream>

#include <gtest/gtest.h>

#include "ExportTestEditor.h"
#include "UiTestSupport.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/SettingsDefaults.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// Each test gets its own home folder, display, settings and archive, then builds editors on top of
// them with makeEditor(). A test asks the closer for permission to close, turns the main loop
// while it settles, and compares the picture decoded from the archive folder with the one the page
// last delivered.
class CloseFinalizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.emplace(displayOptions(800, 600, /*windowManager=*/true));
    ASSERT_TRUE(display_->ready()) << display_->error();
    std::filesystem::create_directories(home_.home() / "editor");
    std::ofstream(home_.home() / "editor" / "viewer.html") << "<!doctype html>";
    // The archive folder registered here is the one archived() looks in, so the two paths must
    // change together.
    registerDefaults(settings_, DefaultFolders{home_.home() / "Archives", home_.home()});
    settings_.set("settings.sounds-on", false);
  }

  std::unique_ptr<TestEditor> makeEditor() {
    auto editor = std::make_unique<TestEditor>(settings_, archive_, home_.home() / "editor");
    editor->showCapture();
    return editor;
  }
  // The file name comes from the editor's exporter, so the path can only be worked out while that
  // editor is alive.
  std::filesystem::path archived(const TestEditor& editor) const {
    return home_.home() / "Archives" / "Output" / editor.exporter.fileName();
  }
  // The archived picture, once the archive has written it.
  std::optional<PixelBuffer> archivedImage(const TestEditor& editor) {
    // A file that doesn't appear within three seconds, or can't be decoded, gives nullopt, which
    // the callers turn into a failed assertion.
    if (!runMainLoopUntil([&] { return std::filesystem::exists(archived(editor)); }, 3.0)) return std::nullopt;
    DecodeResult decoded = decodeImageFile(archived(editor));
    if (!decoded) return std::nullopt;
    return std::move(decoded.image->pixels);
  }

  // Declared first because settings_ takes its path from it, and archive_ in turn takes settings_.
  // Members are destroyed in reverse, so the folder outlasts both.
  ScopedHome home_;
  std::optional<PrivateDisplay> display_;
  SettingsStore settings_{home_.configHome() / "pictova" / "settings.json"};
  ScreenshotArchive archive_{settings_, GLibMainQueue::shared()};
  LogCapture log_;
};

TEST_F(CloseFinalizerTest, AnEligibleEditorVanishesAtOnceAndArchivesTheFlushedImageBeforeItCloses) {
  auto editor = makeEditor();
  editor->makePair();
  // A false answer means the closer has taken the close over: it hides the window now and closes
  // it itself later.
  EXPECT_FALSE(editor->closer.shouldAllowUserClose(true));
  EXPECT_TRUE(editor->window.isInvisible());
  EXPECT_TRUE(editor->closer.closeFinalizationInProgress());
  EXPECT_FALSE(editor->closer.shouldAllowUserClose(true)) << "a second close waits for the first";
  EXPECT_FALSE(editor->window.closed());

  // A 9 by 9 picture can't be mistaken for the 41 by 27 one from makePair(), so a match at the end
  // proves that the flushed image was archived. All four bytes of a pixel are equal, from 15 at x
  // = 0 to 175 at x = 8.
  auto pixels = PixelBuffer::create(9, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) std::fill_n(pixels->pixel(x, y), 4, static_cast<std::uint8_t>(x * 20 + 15));
  const EditorImage latest = std::make_shared<const PixelBuffer>(std::move(*pixels));
  // The page is played on every check, because answering one request can lead the closer to make
  // the next.
  ASSERT_TRUE(runMainLoopUntil([&] {
    editor->playPage(latest);
    return editor->window.closed();
  }));
  EXPECT_EQ(editor->window.closes, 1);
  EXPECT_TRUE(editor->session.disappeared());
  EXPECT_FALSE(editor->closer.closeFinalizationInProgress());
  EXPECT_TRUE(editor->closer.shouldAllowUserClose(true));
  const auto image = archivedImage(*editor);
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, *latest);
}

TEST_F(CloseFinalizerTest, APageThatNoLongerAnswersStillGetsTheBestImageArchived) {
  struct Case {
    const char* what;
    bool eligible;
    bool pair;              // an authoritative pair was made
    bool unpaintedChange;   // a revision was asked for and never painted
    bool expectArchive;     // of the pair's image
    const char* log;
  };
  // Every row ends with a closed window, but by a different fallback. The log is not reset between
  // rows, so each row needs a text of its own to be told from the earlier ones.
  const Case cases[] = {
      {"eligible, with a pair", true, true, false, true,
       "close finalization used the last authoritative editor image/state pair"},
      {"eligible, without any output", true, false, false, false,
       "close finalization fell back to raw-only reopen history"},
      {"not eligible, the last output behind the page", false, true, true, true,
       "archived last ready editor output after close finalization timeout"},
      {"not eligible, nothing ever shown", false, false, true, false,
       "close finalization failed without a ready editor output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto editor = makeEditor();
    const EditorImage pair = c.pair ? editor->makePair() : nullptr;
    // Leaves a requested revision without its renderReady. That unsettled change is what makes the
    // closer refuse even the rows that aren't eligible.
    if (c.unpaintedChange) editor->session.beginOutputRevision();
    // Clears any picture already under this name, so that one found later was written by this
    // close. Removing a missing file is harmless.
    std::filesystem::remove(archived(*editor));
    EXPECT_FALSE(editor->closer.shouldAllowUserClose(c.eligible));
    // The page says nothing more: the flush and the export run out of time.
    ASSERT_TRUE(runMainLoopUntil([&] { return editor->window.closed(); }));
    EXPECT_FALSE(log_.linesContaining(c.log).empty());
    if (c.expectArchive) {
      const auto image = archivedImage(*editor);
      ASSERT_TRUE(image);
      EXPECT_EQ(*image, *pair);
    } else {
      // An absent file can't be waited for, so a late write is given 0.3 seconds to show itself.
      runMainLoopFor(0.3);
      EXPECT_FALSE(std::filesystem::exists(archived(*editor)));
    }
    // True for the last row only, where there is no image at all to fall back on.
    if (!c.eligible && !c.pair) {
      EXPECT_FALSE(log_.linesContaining("bezel [no-image]: Unable to archive the latest screenshot.").empty());
    }
  }
}

// Unlike the ineligible rows above, no revision is outstanding here, so the close is allowed and
// the window is never hidden. Archiving then hangs on viewWillDisappear() alone.
TEST_F(CloseFinalizerTest, AnEditorWithNothingToSettleClosesAtOnceAndArchivesAsItsViewGoes) {
  auto editor = makeEditor();
  const EditorImage ready = editor->makePair();
  ASSERT_EQ(editor->session.readyOutputImage(), ready);
  EXPECT_TRUE(editor->closer.shouldAllowUserClose(false));
  EXPECT_FALSE(editor->window.isInvisible());
  editor->closer.viewWillDisappear();
  const auto image = archivedImage(*editor);
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, *ready);
}

TEST_F(CloseFinalizerTest, WithArchivingOffTheDocumentIsStillFlushedButNothingIsArchived) {
  settings_.set("settings.save-screenshot", false);
  auto editor = makeEditor();
  editor->makePair();
  EXPECT_FALSE(editor->closer.shouldAllowUserClose(true));
  // Read once the close is under way, so the comparison after the loop covers renders requested
  // from here on.
  const std::uint64_t revisions = editor->session.latestRequestedOutputRevision();
  ASSERT_TRUE(runMainLoopUntil([&] {
    editor->playPage(nullptr);
    return editor->window.closed();
  }));
  EXPECT_EQ(editor->session.latestRequestedOutputRevision(), revisions) << "no render was waited for";
  ASSERT_TRUE(editor->session.cachedDocumentState());
  // The disappearing view is the other path that archives, so it has to respect the setting too.
  editor->closer.viewWillDisappear();
  runMainLoopFor(0.3);
  EXPECT_FALSE(std::filesystem::exists(archived(*editor)));
}

}  // namespace
}  // namespace pictova::testing
