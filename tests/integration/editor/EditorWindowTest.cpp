// The editor window controller with the real editor page, on the test display.

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "editor/EditorNotifier.h"
#include "editor/EditorRenderSettings.h"
#include "editor/EditorSession.h"
#include "editor/EditorTextProcessor.h"
#include "foundation/AppVersion.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "image/PngDecoder.h"
#include "image/PreparedCaptureImage.h"
#include "BusPeers.h"
#include "RenderedText.h"
#include "style/ImageSize.h"
#include "support/TestEnvironment.h"
#include "text/TesseractTextProvider.h"
#include "editor/ScreenshotArchive.h"
#include "ui/CanberraSoundEffect.h"
#include "ui/EditorCanvasView.h"
#include "ui/SystemClipboard.h"
#include "ui/EditorResources.h"
#include "ui/EditorToolbar.h"
#include "ui/GObjectPtr.h"
#include "ui/ShareMenu.h"
#include "ui/inspector/AnnotationInspector.h"
#include "ui/inspector/WatermarkTemplateWindow.h"
#include "ui/ImageEditorWindowController.h"
#include "ui/inspector/EditorInspectorController.h"

namespace pictova::testing {
namespace {

// The test display shares a busy machine: the product's time limits, stretched so that a slow
// frame does not count as a failed load.
constexpr EditorLoadTimeouts kTimeouts{30.0, 20.0, 20.0, 30.0};

// The size of the capture that SetUp writes. layout() and mismatchedCapturePixels() take it for
// granted, so a test that puts another picture into capture_ cannot use expectExactCanvas() and
// has to check its result in its own way.
constexpr int kWidth = 400;
constexpr int kHeight = 240;

// A capture no rescaling leaves alone: every pixel differs from its neighbours, and nothing about
// its edges looks like a frame.
std::uint32_t patternPixel(int x, int y) {
  // Each channel wraps at 256 and depends on both coordinates, so a shift by one pixel in either
  // direction shows up. For example (0, 0) gives black, (1, 0) gives red 37, green 5, blue 29, and
  // (1, 1) gives 48, 58, 0.
  const std::uint32_t r = (x * 37 + y * 11) & 0xff;
  const std::uint32_t g = (x * 5 + y * 53) & 0xff;
  const std::uint32_t b = ((x ^ y) * 29) & 0xff;
  return 0xff000000u | (r << 16) | (g << 8) | b;
}

std::filesystem::path writeCapture(const std::filesystem::path& file, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  auto* data = cairo_image_surface_get_data(surface);
  // The stride is in bytes and may be larger than four times the width, so each row is found
  // through the byte pointer and only then treated as 32-bit pixels.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) row[x] = patternPixel(x, y);
  }
  // Cairo has to be told that its pixels were changed behind its back before it uses the surface
  // again, here to write the PNG.
  cairo_surface_mark_dirty(surface);
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  return file;
}

// Pixels of the capture that differ in the picture at (left, top), outside the corners that the
// rounded frame cuts off.
int mismatchedCapturePixels(const PixelBuffer& picture, int left, int top, int radius) {
  int mismatched = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Leaves out a square of radius by radius pixels in each corner: a radius of 12 skips 4 x
      // 144 = 576 of the 96000 pixels. With radius 0 none of the comparisons can hold, so the
      // whole capture is compared.
      const bool corner = (x < radius || x >= kWidth - radius) && (y < radius || y >= kHeight - radius);
      if (corner) continue;
      // A picture that is too small counts each pixel it lacks as a mismatch. This also keeps
      // pixel() from being asked for a place past the right or bottom edge.
      if (left + x >= picture.width() || top + y >= picture.height()) {
        ++mismatched;
        continue;
      }
      const std::uint8_t* p = picture.pixel(left + x, top + y);
      const std::uint32_t expected = patternPixel(x, y);
      // The buffer holds red, green, blue and alpha bytes in that order, while patternPixel()
      // packs them into one number with red in bits 16 to 23. Alpha must be full, so a see-through
      // capture fails even when its colours are right.
      if (p[0] != ((expected >> 16) & 0xff) || p[1] != ((expected >> 8) & 0xff) || p[2] != (expected & 0xff) ||
          p[3] != 255) {
        ++mismatched;
      }
    }
  }
  return mismatched;
}

// Gives each test its own settings file, capture and editor controller whose page shell has
// already loaded. The load and snapshot helpers turn the controller's callbacks into plain return
// values by running the main loop until the callback has come or a time limit has passed, so the
// tests read as straight sequences.
class EditorWindowTest : public ::testing::Test {
 protected:
  // gtk_init_check reports a missing display as a failure, where gtk_init would end the whole
  // process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    // The order matters: the archive and the sounds are built from the store, and create()
    // dereferences all three. The defaults are registered before anything else can read a setting.
    store_ = std::make_unique<SettingsStore>(home_.configHome() / "pictova" / "settings.json");
    registerDefaults(*store_);
    archive_ = std::make_unique<ScreenshotArchive>(*store_, queue_);
    sounds_ = std::make_unique<CanberraSoundEffect>(*store_);
    capture_ = writeCapture(home_.home() / "capture.png", kWidth, kHeight);
    controller_ = create();
    ASSERT_TRUE(waitForShell(*controller_));
  }

  void TearDown() override {
    // The fixture's own reference goes first, because the controller was given the recogniser.
    // After that a use count of 1 means that the fixture is the last holder.
    controller_.reset();
    // Recognition still running holds the recogniser; it must end before the process does.
    EXPECT_TRUE(runMainLoopUntil([&] { return tesseract_.use_count() == 1; }, 120.0));
    // Gives callbacks still queued on the main loop a moment to run while the fixture's members
    // exist; these are destroyed after TearDown returns.
    runMainLoopFor(0.05);
  }

  // Can be called more than once in a test. The controllers then work on the same settings store,
  // archive, clipboard and recogniser, which the tests with two open editors rely on.
  std::shared_ptr<ImageEditorWindowController> create() {
    return ImageEditorWindowController::create(ImageEditorWindowController::Dependencies{
        queue_, workers_, *store_, notifier_, *archive_, clipboard_, *sounds_, tesseract_, nullptr,
        editorResourceDirectory(), kTimeouts, {}});
  }

  static bool waitForShell(ImageEditorWindowController& controller) {
    // Empty means that no answer has come yet. A shell that reports failure ends the wait at once
    // and gives false, and a wait that runs out gives false too, without reading the empty value.
    std::optional<bool> ready;
    controller.viewController().addShellReadyCallback([&](bool ok) { ready = ok; });
    return runMainLoopUntil([&] { return ready.has_value(); }, 20.0) && *ready;
  }

  // Prepares, maps invisibly and loads the capture on the fast route, as activation does.
  std::optional<EditorCaptureLoadError> loadCapture(ImageEditorWindowController& controller) {
    // An empty result means success, which is why callers write ASSERT_FALSE(loadCapture(...)).
    // The file is taken from capture_, so a test that wants another picture sets that member
    // before the call.
    controller.prepareForNewImage();
    controller.presentInvisibly();
    EditorCaptureLoadRequest request;
    request.file = capture_;
    request.prepared = prepareCaptureImageNow(capture_);
    EXPECT_TRUE(request.prepared);
    // Two levels are needed: the outer optional tells whether the load has ended, the inner one
    // whether it ended with an error. A single optional could not tell a successful end from a
    // load still running.
    std::optional<std::optional<EditorCaptureLoadError>> outcome;
    controller.loadCapture(std::move(request), [&](std::optional<EditorCaptureLoadError> error) { outcome = error; });
    EXPECT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }, 20.0)) << "the load never ended";
    // If the callback never came, the helper reports timedOut, so that a caller checking for
    // success fails as well and does not go on with an unloaded editor.
    return outcome.value_or(EditorCaptureLoadError::timedOut);
  }

  // Takes the same steps as loadCapture() but hands over just the path, with no picture prepared
  // beforehand. A file that cannot be decoded therefore shows up as the error given to the
  // callback.
  std::optional<EditorCaptureLoadError> loadLegacy(ImageEditorWindowController& controller) {
    controller.prepareForNewImage();
    controller.presentInvisibly();
    std::optional<std::optional<EditorCaptureLoadError>> outcome;
    controller.loadLegacy(capture_, [&](std::optional<EditorCaptureLoadError> error) { outcome = error; });
    EXPECT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }, 20.0)) << "the legacy load never ended";
    return outcome.value_or(EditorCaptureLoadError::timedOut);
  }

  EditorImage snapshot(ImageEditorViewController& view) {
    std::optional<EditorImage> image;
    std::optional<ScreenshotFailure> failure;
    // A separate flag marks the end, since the callback may bring a failure and no picture. The
    // result is null when there was no picture or the wait ran out, so callers check it before
    // use.
    bool done = false;
    view.takeSnapshot(false, [&](EditorImage i, std::optional<ScreenshotFailure> f) {
      image = std::move(i);
      failure = std::move(f);
      done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 15.0)) << "the snapshot never came";
    EXPECT_FALSE(failure) << (failure ? describe(*failure) : "");
    return image.value_or(nullptr);
  }

  // The canvas the current settings give the capture, and where the capture sits in it.
  struct Layout {
    ImageSize size;
    int imageLeft;
    int imageTop;
    int radius;
  };
  Layout layout(ImageEditorViewController& view) {
    // Reads the settings the view renders with at the time of the call, so the expectation follows
    // each change a test makes. A layout kept in a variable, such as "before" in the refresh test,
    // stays as it was.
    const auto& properties = view.renderSettings().properties;
    const int inset = properties.effectiveInset();
    // The capture starts after the padding and the inset, by the same amount from the left and
    // from the top. A padding of 40 with no inset puts its first pixel at (40, 40).
    const int offset = properties.paddingValue + inset;
    // The cases go in order of precedence: an inset leaves the capture's corners square, a window
    // border rounds them by 12, and otherwise the chosen border radius counts. The result tells
    // mismatchedCapturePixels() how much of each corner to skip.
    const int radius = inset > 0 ? 0 : (properties.useWindowBorder ? 12 : properties.borderRadiusValue);
    return {view.renderSettings().imageSize(kWidth, kHeight), offset, offset, radius};
  }

  // Takes a fresh snapshot and compares it with layout(): first the canvas size, then the
  // capture's pixels with no tolerance. The text in "when" is added to failure messages, since one
  // test may call this several times. The page must have caught up with the settings before the
  // call.
  void expectExactCanvas(ImageEditorViewController& view, const char* when) {
    SCOPED_TRACE(when);
    const EditorImage picture = snapshot(view);
    ASSERT_TRUE(picture);
    const Layout expected = layout(view);
    EXPECT_EQ(picture->width(), static_cast<int>(expected.size.bgWidth));
    EXPECT_EQ(picture->height(), static_cast<int>(expected.size.bgHeight));
    EXPECT_EQ(mismatchedCapturePixels(*picture, expected.imageLeft, expected.imageTop, expected.radius), 0);
  }

  ScopedHome home_;
  // Members are initialised in the order they are declared, so the queue has to stand before the
  // worker pool, the recogniser and the clipboard, which are built from it.
  GLibMainQueue& queue_ = GLibMainQueue::shared();
  WorkerPool workers_{queue_, 2};
  LoggingEditorNotifier notifier_;
  // Held as a shared pointer so that TearDown can see from the use count whether anything else
  // still holds it.
  std::shared_ptr<TesseractTextProvider> tesseract_ = std::make_shared<TesseractTextProvider>(queue_);
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<ScreenshotArchive> archive_;
  SystemClipboard clipboard_{queue_};
  std::unique_ptr<CanberraSoundEffect> sounds_;
  std::filesystem::path capture_;
  std::shared_ptr<ImageEditorWindowController> controller_;
};

// Checks the same picture by two ways: the snapshot that the view hands out, and the pixels that
// really stand on the screen. The second needs the window to be uncovered on the display, because
// it is read from the root window.
TEST_F(EditorWindowTest, ACaptureShowsOnItsBackgroundAndItsSnapshotIsTheCanvasWithExactPixels) {
  ASSERT_FALSE(loadCapture(*controller_));
  auto& view = controller_->viewController();
  controller_->present();
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(controller_->window())); }));
  EXPECT_TRUE(controller_->isPresented());
  EXPECT_EQ(controller_->title(), view.fileName() + " - Pictova " + shortVersion());
  EXPECT_EQ(view.imageState().currentImage->pointWidth, kWidth);
  expectExactCanvas(view, "at the zoom the load chose");

  // On the screen: the page shows the capture 1:1 at 100%, framed by the background.
  view.resetZoom();
  // Time for the page to be drawn at the new zoom. The screen is read directly below, and there is
  // no callback here that would announce the finished frame.
  runMainLoopFor(0.5);
  GtkWidget* web = view.webView().widget();
  int x = 0, y = 0;
  // First the page's place inside the window, then the window's place on the screen; their sum is
  // where to read. A page at (10, 50) in a window at (100, 80) is read from (110, 130).
  ASSERT_TRUE(gtk_widget_translate_coordinates(web, GTK_WIDGET(controller_->window()), 0, 0, &x, &y));
  int originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(controller_->window())), &originX, &originY);
  const Layout expected = layout(view);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* screen = gdk_pixbuf_get_from_window(root, originX + x, originY + y,
                                                 static_cast<int>(expected.size.bgWidth),
                                                 static_cast<int>(expected.size.bgHeight));
  ASSERT_TRUE(screen);
  // PICTOVA_KEEP_SCREEN=FILE keeps the whole screen as it was, to look at.
  if (const char* keep = std::getenv("PICTOVA_KEEP_SCREEN")) {
    GdkPixbuf* whole = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (whole) {
      gdk_pixbuf_save(whole, keep, "png", nullptr, nullptr);
      g_object_unref(whole);
    }
  }
  auto onScreen = PixelBuffer::create(gdk_pixbuf_get_width(screen), gdk_pixbuf_get_height(screen));
  ASSERT_TRUE(onScreen);
  // The pixbuf may have three or four channels and padding at the end of its rows, so the copy
  // steps by its own channel count and row stride. Alpha is set to 255 because
  // mismatchedCapturePixels() insists on it.
  const int channels = gdk_pixbuf_get_n_channels(screen);
  for (int row = 0; row < onScreen->height(); ++row) {
    const guchar* source = gdk_pixbuf_get_pixels(screen) + row * gdk_pixbuf_get_rowstride(screen);
    for (int column = 0; column < onScreen->width(); ++column) {
      std::uint8_t* p = onScreen->pixel(column, row);
      p[0] = source[column * channels];
      p[1] = source[column * channels + 1];
      p[2] = source[column * channels + 2];
      p[3] = 255;
    }
  }
  g_object_unref(screen);
  EXPECT_EQ(mismatchedCapturePixels(*onScreen, expected.imageLeft, expected.imageTop, expected.radius), 0);
  // The padding shows the background, not the window behind the page.
  const EditorImage picture = snapshot(view);
  ASSERT_TRUE(picture);
  // Half the capture's offset lies in the middle of the padding on both axes: with an offset of
  // 100 this is the pixel (50, 50), well away from the capture and from the canvas edge.
  const std::uint8_t* corner = picture->pixel(expected.imageLeft / 2, expected.imageTop / 2);
  const std::uint8_t* shown = onScreen->pixel(expected.imageLeft / 2, expected.imageTop / 2);
  EXPECT_EQ(corner[3], 255) << "the background is opaque";
  // The background may differ by up to 8 levels per channel between screen and snapshot, whereas
  // the capture's own pixels had to match exactly.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(shown[c], corner[c], 8) << "channel " << c;
}

TEST_F(EditorWindowTest, SnapshotsAreTheCanvasAt100PercentWhateverTheZoomShown) {
  ASSERT_FALSE(loadCapture(*controller_));
  auto& view = controller_->viewController();
  controller_->present();
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(controller_->window())); }));
  // Pairs a zoom command with whether its snapshot needs the cover. At 100% the page is already at
  // the snapshot's scale, so resetZoom is the one case that expects none.
  struct Case {
    void (ImageEditorViewController::*zoom)();
    bool covered;  // a still picture hides the switch to 100% and back
  };
  for (const Case c : {Case{&ImageEditorViewController::zoom200, true}, Case{&ImageEditorViewController::zoom50, true},
                       Case{&ImageEditorViewController::zoomIn, true},
                       Case{&ImageEditorViewController::resetZoom, false}}) {
    (view.*c.zoom)();
    runMainLoopFor(0.2);
    const double shown = view.zoomLevel();
    SCOPED_TRACE(view.zoomTitle());
    // The cover is there only while the snapshot is being made, so it is looked for on each turn
    // of the wait. A check after the picture has arrived could come too late to see it.
    bool sawCover = false;
    std::optional<EditorImage> picture;
    view.takeSnapshot(false, [&](EditorImage image, std::optional<ScreenshotFailure>) { picture = std::move(image); });
    ASSERT_TRUE(runMainLoopUntil([&] {
      sawCover = sawCover || view.canvasView().covering();
      return picture.has_value();
    }));
    EXPECT_EQ(sawCover, c.covered);
    expectExactCanvas(view, "a second snapshot");
    // The view shows its own zoom again, and nothing covers it once a frame was drawn.
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view.webView().webView()), shown);
    EXPECT_TRUE(runMainLoopUntil([&] { return !view.webView().covered() && !view.canvasView().covering(); }, 5.0));
    ASSERT_TRUE(*picture);
    // The canvas width is counted at 100%, so it equals the picture's width in each case, also
    // when the web view on screen is twice or half as wide.
    EXPECT_EQ((*picture)->width(), view.webView().canvasWidth());
  }
}

TEST_F(EditorWindowTest, ZoomCommandsKeysAndFit) {
  ASSERT_FALSE(loadCapture(*controller_));
  auto& view = controller_->viewController();
  controller_->present();
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(controller_->window())); }));
  // The canvas fits the window: the load left it at 100%, never enlarged.
  EXPECT_DOUBLE_EQ(view.zoomLevel(), 1.0);
  EXPECT_EQ(controller_->zoomButtonTitle(), "100%");

  struct Step {
    unsigned keyval;
    unsigned modifiers;
    const char* title;
  };
  // The steps build on each other, so their order matters: from 100% two steps up reach 120%,
  // three down reach 90%, and Ctrl+0 returns to 100%. Plus comes with Shift and equals without,
  // and both must enlarge.
  const Step steps[] = {
      {GDK_KEY_plus, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "110%"},
      {GDK_KEY_equal, GDK_CONTROL_MASK, "120%"},
      {GDK_KEY_minus, GDK_CONTROL_MASK, "110%"},
      {GDK_KEY_minus, GDK_CONTROL_MASK, "100%"},
      {GDK_KEY_minus, GDK_CONTROL_MASK, "90%"},
      {GDK_KEY_0, GDK_CONTROL_MASK, "100%"},
  };
  for (const auto& step : steps) {
    EXPECT_TRUE(controller_->handleKey(step.keyval, step.modifiers));
    EXPECT_EQ(controller_->zoomButtonTitle(), step.title);
  }
  // A key combination that the window does not use has to be reported as not handled.
  EXPECT_FALSE(controller_->handleKey(GDK_KEY_a, GDK_CONTROL_MASK));

  // The web view is the canvas times the zoom.
  view.zoom200();
  int width = 0, height = 0;
  gtk_widget_get_size_request(view.webView().widget(), &width, &height);
  EXPECT_EQ(width, 2 * view.webView().canvasWidth());
  EXPECT_EQ(height, 2 * view.webView().canvasHeight());

  // Fit with enlarging allowed fills the window; without, a small canvas stays at 100%.
  runMainLoopFor(0.3);
  view.zoomToFit(true);
  EXPECT_GT(view.zoomLevel(), 1.0);
  // The tighter direction decides: if the window had room for 2.0 times the width but 1.5 times
  // the height, the zoom would be 1.5, and the whole canvas stays visible.
  const double fitted = std::min(view.canvasView().visibleWidth() / view.webView().canvasWidth(),
                                 view.canvasView().visibleHeight() / view.webView().canvasHeight());
  EXPECT_NEAR(view.zoomLevel(), fitted, 1e-9);
  view.zoomToFit(false);
  EXPECT_DOUBLE_EQ(view.zoomLevel(), 1.0);
}

TEST_F(EditorWindowTest, ALargeCaptureIsFittedIntoItsWindow) {
  // Replaces the path that loadCapture() reads, so this must come before the load. With 2600 x
  // 1600 pixels the picture alone exceeds the 1500 x 1000 window expected below.
  capture_ = writeCapture(home_.home() / "large.png", 2600, 1600);
  ASSERT_FALSE(loadCapture(*controller_));
  auto& view = controller_->viewController();
  runMainLoopFor(0.5);
  // The window grew to the largest the canvas asks for, and the canvas shrank to fit it.
  int windowWidth = 0, windowHeight = 0;
  gtk_window_get_size(controller_->window(), &windowWidth, &windowHeight);
  EXPECT_EQ(windowWidth, 1500);
  EXPECT_EQ(windowHeight, 1000);
  EXPECT_LT(view.zoomLevel(), 1.0);
  int width = 0, height = 0;
  gtk_widget_get_size_request(view.webView().widget(), &width, &height);
  // One pixel of slack, as the zoomed canvas has to be turned into whole pixels for the size
  // request.
  EXPECT_LE(width, view.canvasView().visibleWidth() + 1);
  EXPECT_LE(height, view.canvasView().visibleHeight() + 1);
}

TEST_F(EditorWindowTest, TheLegacyRouteShowsTheSameCanvas) {
  ASSERT_FALSE(loadLegacy(*controller_));
  auto& view = controller_->viewController();
  // These two tell the routes apart: after a legacy load the session has neither a ready page
  // shell nor an active capture generation. Without them the test could pass on the fast route
  // unnoticed.
  EXPECT_FALSE(view.session().shellReady());
  EXPECT_FALSE(view.session().activeCaptureGenerationID());
  controller_->present();
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(controller_->window())); }));
  expectExactCanvas(view, "legacy document at 100%");
  // The expected size is the same as before, since a snapshot is taken at 100% whatever the page
  // shows.
  view.zoom50();
  expectExactCanvas(view, "legacy document at 50%");
}

TEST_F(EditorWindowTest, ALegacyLoadOfAFileThatIsNoImageFails) {
  capture_ = home_.home() / "broken.png";
  // The stream is a temporary that is closed at the end of this statement, so the text is in the
  // file before the load opens it.
  std::ofstream(capture_) << "not a picture";
  EXPECT_EQ(loadLegacy(*controller_), EditorCaptureLoadError::imageUnavailable);
}

TEST_F(EditorWindowTest, AShownEditorComesBackAfterItsWebProcessIsKilled) {
  ASSERT_FALSE(loadCapture(*controller_));
  auto& view = controller_->viewController();
  controller_->present();
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(controller_->window())); }));
  // A copy, not a reference: the session's value is replaced during the recovery, and the old one
  // is needed for the comparison. The load above succeeded, so there is an active generation to
  // read.
  const Uuid before = *view.session().activeCaptureGenerationID();
  webkit_web_view_terminate_web_process(view.webView().webView());
  // A new page shell shows the capture again under a new generation.
  ASSERT_TRUE(runMainLoopUntil(
      [&] {
        // The generation may be empty while the page is being rebuilt, so it is tested before it
        // is compared. A new generation alone is not enough: the page must be loaded, no load may
        // be pending and the recovery must be over, or the snapshot below could meet a
        // half-restored page.
        const auto& active = view.session().activeCaptureGenerationID();
        return active && *active != before && view.webView().isPageLoaded() && !view.session().captureLoadPending() &&
               !view.loader().isRecoveringVisibleEditor();
      },
      20.0));
  EXPECT_TRUE(view.session().shellReady());
  expectExactCanvas(view, "after the recovery");
}

TEST_F(EditorWindowTest, ALoadWhoseWebProcessDiesFailsAndTheEditorKeepsAWorkingPage) {
  // The steps are written out here because the loadCapture() helper would wait for the end of the
  // load, and the web process has to be killed while the load is still under way.
  controller_->prepareForNewImage();
  controller_->presentInvisibly();
  auto& view = controller_->viewController();
  EditorCaptureLoadRequest request;
  request.file = capture_;
  request.prepared = prepareCaptureImageNow(capture_);
  std::optional<std::optional<EditorCaptureLoadError>> outcome;
  controller_->loadCapture(std::move(request), [&](std::optional<EditorCaptureLoadError> error) { outcome = error; });
  // Comes straight after the call, with no run of the main loop by the test in between, so the
  // load has had no chance to finish.
  webkit_web_view_terminate_web_process(view.webView().webView());
  ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }, 20.0));
  EXPECT_EQ(*outcome, EditorCaptureLoadError::webContentTerminated);
  // An editor not on screen reloads its page shell and can take the next capture.
  ASSERT_TRUE(runMainLoopUntil([&] { return view.session().shellReady(); }, 20.0));
  // The same controller is used again on purpose: the failed load must not leave anything behind
  // that blocks the next one.
  ASSERT_FALSE(loadCapture(*controller_));
  expectExactCanvas(view, "the next capture");
}

// The picture the clipboard offers as PNG, decoded; none when it offers none.
EditorImage clipboardPicture() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Asks the owner of the clipboard and runs the main loop until it has answered, so this works
  // for a picture offered by this process too. Null means that the owner has no PNG to give.
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("image/png"));
  if (!data) return nullptr;
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  EditorImage picture;
  if (bytes && length > 0) {
    // The span only borrows the bytes, which belong to the selection data. Decoding must be over
    // before that is freed below; the picture then has pixels of its own. Bytes that are no PNG
    // leave it null.
    auto decoded = decodePNG(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)));
    if (decoded) picture = std::make_shared<const PixelBuffer>(std::move(decoded.image->pixels));
  }
  gtk_selection_data_free(data);
  return picture;
}

TEST_F(EditorWindowTest, KeysExportThroughTheExporterAndAUserCloseSettlesTheImageFirst) {
  const auto archive = home_.home() / "archive";
  // Set before the load and the keys: the archive goes into the test's own home, and a copy must
  // not close the editor, because the test goes on to close it with Ctrl+W.
  store_->set("settings.screenshot-path", archive.string());
  store_->set("settings.close-after-copy", false);
  ASSERT_FALSE(loadCapture(*controller_));
  controller_->present();
  auto& view = controller_->viewController();
  int closed = 0;
  controller_->setClosedHandler([&] { ++closed; });
  // Owned by us with no picture: clearing alone leaves the clipboard to an earlier test's xclip.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "", 0);
  // The title names the export file.
  EXPECT_EQ(controller_->title(), view.fileName() + " - Pictova " + shortVersion());

  // Ctrl+C: the finished picture, the canvas at 100%, goes on the clipboard; the editor stays.
  EXPECT_TRUE(controller_->handleKey(GDK_KEY_c, GDK_CONTROL_MASK));
  EditorImage copied;
  // The condition stores the picture as well as testing it, so the first one that appears is kept
  // and the clipboard need not be read again.
  ASSERT_TRUE(runMainLoopUntil([&] { return (copied = clipboardPicture()) != nullptr; }, 20.0)) << "nothing copied";
  const Layout expected = layout(view);
  EXPECT_EQ(copied->width(), static_cast<int>(expected.size.bgWidth));
  EXPECT_EQ(copied->height(), static_cast<int>(expected.size.bgHeight));
  EXPECT_EQ(mismatchedCapturePixels(*copied, expected.imageLeft, expected.imageTop, expected.radius), 0);
  EXPECT_EQ(closed, 0);

  // Ctrl+W on an editor the user has seen: it vanishes at once, archives its last image, then
  // closes its window itself.
  EXPECT_TRUE(controller_->handleKey(GDK_KEY_w, GDK_CONTROL_MASK));
  // Checked before the main loop runs again, so the window has to vanish within the key handler
  // and not after the archiving.
  EXPECT_TRUE(controller_->isInvisible());
  ASSERT_TRUE(runMainLoopUntil([&] { return closed == 1; }, 20.0)) << "the editor never closed";
  EXPECT_FALSE(controller_->window());
  // The expected path comes from the same setting and file name that the editor uses. The file is
  // waited for separately, since it need not be complete at the moment the window closes.
  const auto archived = ScreenshotArchive::outputFolder(*store_) / view.fileName();
  EXPECT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(archived); }, 10.0)) << "not archived: " << archived;
  // Closing an editor that is already closed must do nothing: the handler is not called a second
  // time. The controller outlives its window, so its view can still be asked below.
  controller_->closeEditor();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(view.session().disappeared());
}

TEST_F(EditorWindowTest, AnExportFreezesTheWindowUntilItEnds) {
  ASSERT_FALSE(loadCapture(*controller_));
  controller_->present();
  // Save with a save folder that cannot be made: the export starts frozen and ends unfrozen with
  // the window still there.
  store_->set("settings.save-path", "/proc/no-such-folder");
  EXPECT_TRUE(controller_->handleKey(GDK_KEY_s, GDK_CONTROL_MASK));
  // Read directly after the key, before the main loop runs, so the freeze must be in force as soon
  // as the handler returns. Otherwise a further key could reach the window while the export
  // starts.
  EXPECT_TRUE(controller_->inputFrozen());
  EXPECT_TRUE(runMainLoopUntil([&] { return !controller_->inputFrozen(); }, 20.0));
  EXPECT_TRUE(controller_->window());
}

TEST_F(EditorWindowTest, AnInvisibleEditorIsMappedTransparentAndTakesNoFocus) {
  controller_->presentInvisibly();
  GtkWidget* window = GTK_WIDGET(controller_->window());
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(window); }));
  EXPECT_TRUE(controller_->isInvisible());
  EXPECT_FALSE(controller_->isPresented());
  EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(window), 0.0);
  EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(window)));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(window)));
  // Leaves the window manager time to give the window the focus if it were going to, so the check
  // below means more than that nothing has happened yet.
  runMainLoopFor(0.3);
  EXPECT_FALSE(gtk_window_is_active(GTK_WINDOW(window)));
  // Presenting has to undo both the opacity and the refusal of focus, and do so at once, as the
  // main loop is not run before the checks.
  controller_->present();
  EXPECT_FALSE(controller_->isInvisible());
  EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(window), 1.0);
  EXPECT_TRUE(gtk_window_get_accept_focus(GTK_WINDOW(window)));
}

}  // namespace
}  // namespace pictova::testing

namespace pictova::testing {
namespace {

// Where the window is on the screen now, as the X server has it.
GdkRectangle frameOnScreen(GtkWindow* window) {
  // The extents include the window manager's frame and are in screen coordinates. The window must
  // have been realised, or there is no GDK window to ask.
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &frame);
  return frame;
}

TEST_F(EditorWindowTest, AnEditorLoadedOutOfSightIsShownWhereItsLoadPlacedIt) {
  ASSERT_FALSE(loadCapture(*controller_));
  GtkWindow* window = controller_->window();
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  runMainLoopFor(0.3);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  const int screenWidth = gdk_window_get_width(gdk_get_default_root_window());
  const int screenHeight = gdk_window_get_height(gdk_get_default_root_window());
  if (!gdk_screen_is_composited(screen)) {
    // Drawn opaque without a compositor: it must stay where nobody sees it.
    const GdkRectangle hidden = frameOnScreen(window);
    // One of the four is enough: the window lies wholly to the left, above, to the right or below.
    // On a screen 1920 wide, x = 1920 is out of sight, while x = 1919 would still show a column.
    EXPECT_TRUE(hidden.x + hidden.width <= 0 || hidden.y + hidden.height <= 0 || hidden.x >= screenWidth ||
                hidden.y >= screenHeight)
        << "an invisible editor at " << hidden.x << "," << hidden.y;
  }
  controller_->present();
  // The load asked for 1200 x 615 centred on the monitor, 80 points above the middle.
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  // Worked out from the size the window really has. For 1200 x 615 on a 1920 x 1080 screen this
  // gives x = 360 and y = 232 - 80 = 152.
  const int expectedX = (screenWidth - width) / 2;
  const int expectedY = (screenHeight - height) / 2 - 80;
  EXPECT_TRUE(runMainLoopUntil(
      [&] {
        const GdkRectangle shown = frameOnScreen(window);
        // The size above is without the window manager's frame while the extents include it, so
        // the place can be off by the frame. The vertical limit is wider, which leaves room for a
        // title bar.
        return std::abs(shown.x - expectedX) <= 16 && std::abs(shown.y - expectedY) <= 40;
      },
      5.0))
      << "shown at " << frameOnScreen(window).x << "," << frameOnScreen(window).y << ", expected about " << expectedX
      << "," << expectedY;
}

}  // namespace
}  // namespace pictova::testing

namespace pictova::testing {
namespace {

// Where a point of a widget is on the screen.
std::pair<int, int> onScreen(GtkWidget* widget, int x, int y) {
  // Adds the point's place in its toplevel to the toplevel's place on the screen. The toplevel has
  // to be realised, so this is called after the window has been mapped.
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int wx = 0, wy = 0;
  gtk_widget_translate_coordinates(widget, top, x, y, &wx, &wy);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  return {ox + wx, oy + wy};
}

bool doubleClickAt(std::pair<int, int> point) {
  // Sends real pointer events through the X server, so the whole path through GTK and the page is
  // tested. The call blocks until xdotool has ended; the events are handled when the test runs the
  // main loop again.
  const std::string command = "xdotool mousemove " + std::to_string(point.first) + " " + std::to_string(point.second) +
                              " click --repeat 2 --delay 80 1";
  gint status = -1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
}

TEST_F(EditorWindowTest, ADoubleClickOnTheBackgroundCopiesAndCloses) {
  // In the page's padding (the page reports it), and beside the page in the canvas area.
  for (const bool besideThePage : {false, true}) {
    SCOPED_TRACE(besideThePage ? "beside the page" : "in the page's padding");
    // The first round ends with its editor closed, so the second one needs a new controller with a
    // shell of its own.
    if (besideThePage) {
      controller_ = create();
      ASSERT_TRUE(waitForShell(*controller_));
    }
    ASSERT_FALSE(loadCapture(*controller_));
    auto& view = controller_->viewController();
    int closed = 0;
    controller_->setClosedHandler([&] { ++closed; });
    controller_->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(controller_->window())); }));
    runMainLoopFor(0.5);
    // Without this the picture copied in the first round would satisfy the clipboard check of the
    // second.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "", 0);

    if (!besideThePage) {
      ASSERT_TRUE(doubleClickAt(onScreen(view.webView().widget(), 12, 12)));
    } else {
      // x is the width of the gap to the left of the page. The click goes to its middle, so a gap
      // of 300 is clicked at 150; the assertion keeps the point from landing on the page itself.
      int x = 0, y = 0;
      ASSERT_TRUE(gtk_widget_translate_coordinates(view.webView().widget(), view.widget(), 0, 0, &x, &y));
      ASSERT_GT(x, 20) << "the page is centred with room beside it";
      ASSERT_TRUE(doubleClickAt(onScreen(view.widget(), x / 2, 20)));
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return closed == 1; }, 20.0)) << "the editor did not close";
    EXPECT_TRUE(runMainLoopUntil([&] { return clipboardPicture() != nullptr; }, 10.0)) << "nothing copied";
  }
}

TEST_F(EditorWindowTest, TextRecognisedInAShownCaptureReachesThePage) {
  TextPicture picture;
  picture.lines = {"Please write to jane.doe@example.com before noon"};
  picture.fontPixels = 22;
  picture.width = 700;
  const RenderedText text = renderText(picture, {"jane.doe@example.com"});
  const auto png = encodeInterlacedPNG(text.bitmap);
  ASSERT_TRUE(png);
  capture_ = home_.home() / "text.png";
  // Written in binary, and the temporary stream is closed at the end of the statement, so the load
  // below finds the complete file.
  std::ofstream(capture_, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  // Redaction as a whole and the kind for e-mail addresses are both switched on, before the
  // capture is loaded and recognised.
  store_->set("settings.auto-redact", true);
  store_->set("settings.auto-redact.emails", true);

  ASSERT_FALSE(loadCapture(*controller_));
  auto& view = controller_->viewController();
  EXPECT_FALSE(view.textProcessor().textProcessed()) << "recognition waits until the editor is shown";
  controller_->present();
  // Text recognition takes far longer than a page load, hence the limit of two minutes.
  ASSERT_TRUE(runMainLoopUntil([&] { return view.session().automaticRedactionState() == AutomaticRedactionState::ready; },
                               120.0));
  ASSERT_EQ(view.textProcessor().redactRects().size(), 1u);
  // The page covers the address with a redaction box.
  std::optional<ScriptResult> state;
  // The script's answer comes through a callback, so it has to be waited for. The rectangle
  // counted above shows that the address was found; the annotation in this answer shows that the
  // page was told.
  view.webView().evaluateJavaScript("window.PictovaEditor.exportDocumentState()", [&](ScriptResult r) { state = r; });
  ASSERT_TRUE(runMainLoopUntil([&] { return state.has_value(); }));
  ASSERT_FALSE(state->failed());
  const auto& annotations = state->value["state"]["annotations"];
  ASSERT_EQ(annotations.size(), 1u) << state->value.dump();
  EXPECT_EQ(annotations[0]["type"], "redact");
}

}  // namespace
}  // namespace pictova::testing

namespace pictova::testing {
namespace {

TEST_F(EditorWindowTest, ARefreshRestylesThePageOnBothRoutes) {
  struct Route {
    const char* name;
    bool legacy;
    double padding;
  };
  // Each route gets its own padding, and neither is the 100 that the loop puts back, so the canvas
  // width has to change in both rounds.
  for (const Route route : {Route{"page shell", false, 40}, Route{"legacy document", true, 64}}) {
    SCOPED_TRACE(route.name);
    auto controller = create();
    ASSERT_TRUE(waitForShell(*controller));
    ASSERT_FALSE(route.legacy ? loadLegacy(*controller) : loadCapture(*controller));
    auto& view = controller->viewController();
    const auto before = layout(view);
    store_->set("settings.padding", route.padding);
    view.refresh(false);
    EXPECT_EQ(view.renderSettings().properties.paddingValue, route.padding);
    // Only the page shell route waits here, for the page to confirm the newest revision. On the
    // legacy route the checks follow directly.
    if (!route.legacy) {
      // The new style is a new revision, confirmed by the page.
      ASSERT_TRUE(runMainLoopUntil([&] {
        return view.session().latestReadyOutputRevision() == view.session().latestRequestedOutputRevision();
      }));
    }
    const auto after = layout(view);
    EXPECT_NE(after.size.bgWidth, before.size.bgWidth);
    EXPECT_EQ(view.webView().canvasWidth(), static_cast<int>(after.size.bgWidth));
    expectExactCanvas(view, "after the refresh");
    // The editor is gone before the padding is put back, so it does not react to that change, and
    // the next round starts from 100 again.
    controller.reset();
    store_->set("settings.padding", 100.0);
  }
}

TEST_F(EditorWindowTest, TheInspectorsControlsShapeThePicture) {
  ASSERT_FALSE(loadCapture(*controller_));
  controller_->present();
  auto& view = controller_->viewController();
  EditorInspector& inspector = controller_->inspector().inspector();
  // Each change asks for a new output revision, and the page confirms it later. Snapshots are
  // taken after the two numbers agree; before that they could still show the old style.
  auto settled = [&] {
    return runMainLoopUntil([&] {
      return view.session().latestReadyOutputRevision() == view.session().latestRequestedOutputRevision();
    });
  };

  // Typed values go through the numeric entry; text that is no whole number changes nothing.
  inspector.applyNumericEntry(InspectorSlider::padding, "40");
  inspector.applyNumericEntry(InspectorSlider::shadow, "0");
  // Must leave the 40 from above in place, both in the render settings and in the store, which the
  // checks below confirm.
  inspector.applyNumericEntry(InspectorSlider::padding, "forty");
  ASSERT_TRUE(settled());
  EXPECT_EQ(view.renderSettings().properties.paddingValue, 40);
  EXPECT_EQ(view.renderSettings().properties.shadowValue, 0);
  EXPECT_EQ(store_->readDouble("settings.padding", 0), 40.0);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(inspector.valueButton(InspectorSlider::padding))), "40");
  expectExactCanvas(view, "padding 40, no shadow");

  // No background: the padding is transparent.
  gtk_button_clicked(GTK_BUTTON(inspector.backgroundButton("transparent")));
  ASSERT_TRUE(settled());
  EXPECT_EQ(store_->readString("settings.background-id", ""), "transparent");
  EditorImage picture = snapshot(view);
  // The pixel (2, 2) is inside the padding of 40, far from the capture, so it shows the background
  // alone. An alpha of 0 means that nothing was painted there.
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixel(2, 2)[3], 0);

  // A plain custom colour fills the corners.
  store_->setMany({{"settings.bg-color.option", std::string("plain")}, {"settings.bg-color.plain", std::string("#123456")}});
  // The colour was written straight to the store, not through a control, so the inspector is told
  // of it here.
  controller_->inspector().inspectorCustomBackgroundChanged(false);
  ASSERT_TRUE(settled());
  picture = snapshot(view);
  ASSERT_TRUE(picture);
  const std::uint8_t* corner = picture->pixel(2, 2);
  EXPECT_EQ(std::vector<int>({corner[0], corner[1], corner[2], corner[3]}), std::vector<int>({0x12, 0x34, 0x56, 255}));

  // Ratio 1:1 makes the canvas square; the watermark line with a date variable shows the year.
  gtk_button_clicked(GTK_BUTTON(inspector.ratioButton("1:1")));
  ASSERT_TRUE(settled());
  picture = snapshot(view);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), picture->height());
  store_->set("settings.show-watermark", true);
  gtk_entry_set_text(GTK_ENTRY(inspector.watermarkEntry()), "Taken {date:yyyy}");
  ASSERT_TRUE(settled());
  const std::string shown = view.renderSettings().shownWatermark();
  // True when the text starts with "Taken 20", which shows that the variable was replaced by a
  // year and holds through 2099. The store must still have the variable itself, so that it is
  // worked out anew each time.
  EXPECT_EQ(shown.rfind("Taken 20", 0), 0u) << shown;
  EXPECT_EQ(store_->readString("settings.watermark-text", ""), "Taken {date:yyyy}");

  // The tilt stays neutral whatever its slider is moved to.
  inspector.applyNumericEntry(InspectorSlider::tiltX, "27");
  EXPECT_EQ(view.renderSettings().properties.tiltXValue, 15);
  EXPECT_EQ(store_->readDouble("settings.tilt-x", 0), 15.0);
  store_->setMany({{"settings.padding", 100.0}, {"settings.shadow", 25.0}, {"settings.ratio", std::string("auto")},
                   {"settings.background-id", std::string("rain")}});
}

}  // namespace
}  // namespace pictova::testing

namespace pictova::testing {
namespace {

// A press at one point of the screen, a few steps of movement and a release at another.
bool dragOnScreen(std::pair<int, int> from, std::pair<int, int> to) {
  const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  // The pointer passes through a small first step and the midpoint before the end, with short
  // pauses, so the page sees a drag and not a jump. From (30, 200) to (170, 60) the midpoint is
  // (100, 130).
  const int midX = (from.first + to.first) / 2;
  const int midY = (from.second + to.second) / 2;
  const std::string command = "xdotool mousemove " + at(from.first, from.second) + " mousedown 1 sleep 0.1 mousemove " +
                              at(from.first + 4, from.second + 3) + " sleep 0.05 mousemove " + at(midX, midY) +
                              " sleep 0.05 mousemove " + at(to.first, to.second) + " sleep 0.1 mouseup 1";
  gint status = -1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
}

TEST_F(EditorWindowTest, TheToolbarsToolsDrawIntoTheCopiedPicture) {
  // Keeps automatic redaction from adding boxes, so the annotations counted below are the two
  // drawn by hand.
  store_->set("settings.auto-redact", false);
  ASSERT_FALSE(loadCapture(*controller_));
  auto& view = controller_->viewController();
  controller_->present();
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(controller_->window())); }));
  runMainLoopFor(0.5);
  EditorToolbar& toolbar = controller_->toolbar();
  AnnotationInspector& groups = controller_->annotationInspector();
  auto mode = [&] { return view.session().pageEvents().currentEditorMode(); };
  auto active = [&](AnnotationColorType tool) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toolbar.toolButton(tool))) == TRUE;
  };

  // The first tool asks for the notice; once confirmed, the tips show and tools start.
  gtk_button_clicked(GTK_BUTTON(toolbar.toolButton(AnnotationColorType::Arrow)));
  ASSERT_TRUE(toolbar.betaDialog());
  EXPECT_FALSE(active(AnnotationColorType::Arrow));
  gtk_dialog_response(GTK_DIALOG(toolbar.betaDialog()), GTK_RESPONSE_ACCEPT);
  EXPECT_TRUE(store_->readBool("user-annotation-beta-enabled", false));
  ASSERT_TRUE(toolbar.tipsPopover());
  EXPECT_TRUE(gtk_widget_get_visible(toolbar.tipsPopover()));
  // Closed before the drags, so that the open popover cannot take the pointer's press.
  gtk_popover_popdown(GTK_POPOVER(toolbar.tipsPopover()));

  const Layout place = layout(view);
  // Runs a script and waits for its answer. A script that fails or does not answer gives a JSON
  // null, which the caller can test for.
  auto evaluate = [&](const std::string& script) {
    std::optional<ScriptResult> result;
    view.webView().evaluateJavaScript(script, [&](ScriptResult r) { result = std::move(r); });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    return result && !result->failed() ? result->value : nlohmann::json();
  };
  // Where the capture shows in the web view, in its own pixels, and how far the view is zoomed.
  const auto shown = evaluate(
      "(function() { const r = document.querySelector('.image img').getBoundingClientRect();"
      " return {x: r.left, y: r.top}; })()");
  ASSERT_TRUE(shown.is_object()) << shown.dump();
  const double zoom = view.zoomLevel();
  auto screenPoint = [&](int x, int y) {
    // The rectangle and the capture's pixels are both counted at 100%, so their sum is multiplied
    // by the zoom to get widget coordinates. A capture at 100 and x = 30 give 195 at a zoom of
    // 1.5.
    return onScreen(view.webView().widget(), static_cast<int>((shown["x"].get<double>() + x) * zoom),
                    static_cast<int>((shown["y"].get<double>() + y) * zoom));
  };
  auto annotations = [&] { return evaluate("window.PictovaEditor.exportDocumentState()")["state"]["annotations"]; };

  gtk_button_clicked(GTK_BUTTON(toolbar.toolButton(AnnotationColorType::Arrow)));
  ASSERT_TRUE(runMainLoopUntil([&] { return mode() == "add-arrow"; }));
  EXPECT_TRUE(active(AnnotationColorType::Arrow));
  EXPECT_TRUE(gtk_widget_get_visible(groups.group(AnnotationColorType::Arrow)));
  gtk_button_clicked(GTK_BUTTON(groups.arrowWeights()[2]));
  EXPECT_EQ(store_->readString("settings.annotation.arrow-weight", ""), "large");
  ASSERT_TRUE(dragOnScreen(screenPoint(30, 200), screenPoint(170, 60)));
  // The pointer's events reach the page while the loop runs; the arrow made on release is
  // selected, and the inspector shows its weight.
  ASSERT_TRUE(runMainLoopUntil([&] {
    const auto& selection = view.session().pageEvents().selection();
    return selection && selection->type == "arrow";
  }));
  EXPECT_EQ(view.session().pageEvents().selection()->arrowWeight, "large");

  gtk_button_clicked(GTK_BUTTON(toolbar.toolButton(AnnotationColorType::Redact)));
  ASSERT_TRUE(runMainLoopUntil([&] { return mode() == "redact"; }));
  EXPECT_FALSE(active(AnnotationColorType::Arrow));
  EXPECT_TRUE(gtk_widget_get_visible(groups.group(AnnotationColorType::Redact)));
  EXPECT_FALSE(gtk_widget_get_visible(groups.redactColorRow())) << "pixelated redactions have no colour";
  gtk_button_clicked(GTK_BUTTON(groups.redactModes()[1]));
  EXPECT_EQ(store_->readString("settings.annotation.redact-mode", ""), "solid");
  EXPECT_TRUE(gtk_widget_get_visible(groups.redactColorRow()));
  ASSERT_TRUE(dragOnScreen(screenPoint(220, 30), screenPoint(380, 120)));

  // Both are in the page's document.
  nlohmann::json drawn;
  // The page learns of the second drag as the main loop runs, so its document is asked again until
  // it holds both. The last answer is kept in "drawn" for the checks and the failure message.
  ASSERT_TRUE(runMainLoopUntil([&] { return (drawn = annotations()).size() == 2; })) << drawn.dump();
  std::set<std::string> types;
  for (const auto& a : drawn) types.insert(a.value("type", ""));
  EXPECT_EQ(types, (std::set<std::string>{"arrow", "redact"})) << drawn.dump();

  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "", 0);
  view.copyImage();
  EditorImage copied;
  ASSERT_TRUE(runMainLoopUntil([&] { return (copied = clipboardPicture()) != nullptr; }, 20.0)) << "nothing copied";
  ASSERT_EQ(copied->width(), static_cast<int>(place.size.bgWidth));
  // True only when all three channels are the capture's own, so a single changed channel counts as
  // covered.
  auto capturePixelShown = [&](int x, int y) {
    const std::uint8_t* p = copied->pixel(place.imageLeft + x, place.imageTop + y);
    const std::uint32_t expected = patternPixel(x, y);
    return p[0] == ((expected >> 16) & 0xff) && p[1] == ((expected >> 8) & 0xff) && p[2] == (expected & 0xff);
  };
  // The redaction box hides every pixel under it behind one colour.
  const std::uint8_t* first = copied->pixel(place.imageLeft + 230, place.imageTop + 40);
  int hidden = 0, total = 0;
  for (int y = 40; y < 110; ++y) {
    // The total is counted in the loop header, so it includes the pixels that fail the test. The
    // final comparison therefore demands all of them.
    for (int x = 230; x < 370; ++x, ++total) {
      const std::uint8_t* p = copied->pixel(place.imageLeft + x, place.imageTop + y);
      if (p[0] == first[0] && p[1] == first[1] && p[2] == first[2] && !capturePixelShown(x, y)) ++hidden;
    }
  }
  EXPECT_EQ(hidden, total);
  // The arrow covers its middle; the capture shows away from both.
  int covered = 0;
  // The 100 pixels around (100, 130), the midpoint of the arrow's drag from (30, 200) to (170,
  // 60). More than half must no longer show the capture.
  for (int y = 125; y < 135; ++y)
    for (int x = 95; x < 105; ++x) covered += capturePixelShown(x, y) ? 0 : 1;
  EXPECT_GT(covered, 50) << "the arrow's shaft crosses the middle of its drag";
  EXPECT_TRUE(capturePixelShown(10, 10));
  EXPECT_TRUE(capturePixelShown(390, 230));
}

}  // namespace
}  // namespace pictova::testing

namespace pictova::testing {
namespace {

TEST_F(EditorWindowTest, AWatermarkTemplateChosenShowsInEveryOpenEditor) {
  store_->set("settings.watermark-templates", std::vector<std::string>{"By Ann {date:yyyy}"});
  store_->set("settings.show-watermark", true);
  ASSERT_FALSE(loadCapture(*controller_));
  // A second editor with nothing loaded. It shares the settings store, and its entry must follow a
  // template chosen in the first one.
  auto other = create();
  ASSERT_TRUE(waitForShell(*other));
  EditorInspector& inspector = controller_->inspector().inspector();
  inspector.showWatermarkTemplates();
  WatermarkTemplateWindow* templates = inspector.watermarkTemplates();
  ASSERT_TRUE(templates);
  EXPECT_TRUE(gtk_widget_get_visible(templates->window()));
  // Starts with no row selected: the button is then insensitive, and choose() called directly must
  // not close the window either.
  templates->selectRow(std::nullopt);
  EXPECT_FALSE(gtk_widget_get_sensitive(templates->selectButton()));
  templates->choose();
  EXPECT_TRUE(gtk_widget_get_visible(templates->window())) << "nothing selected: nothing chosen";

  // A new row is edited at once; its text is saved when the edit ends.
  templates->add();
  GtkWidget* field = nullptr;
  // The template from the settings is row 0, so the new one is row 1. Its field need not exist or
  // have the focus at once, so both are waited for before text goes in.
  ASSERT_TRUE(runMainLoopUntil([&] { return (field = templates->rowField(1)) && gtk_widget_has_focus(field); }));
  gtk_entry_set_text(GTK_ENTRY(field), "Second");
  // The signal an entry sends when Enter is pressed, which ends the edit and saves the list. The
  // new row is added after the existing one.
  g_signal_emit_by_name(field, "activate");
  EXPECT_EQ(store_->readStringArray("settings.watermark-templates", {}),
            (std::vector<std::string>{"By Ann {date:yyyy}", "Second"}));

  templates->selectRow(0);
  EXPECT_TRUE(gtk_widget_get_sensitive(templates->selectButton()));
  templates->choose();
  EXPECT_FALSE(gtk_widget_get_visible(templates->window()));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(inspector.watermarkEntry())), "By Ann {date:yyyy}");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(other->inspector().inspector().watermarkEntry())), "By Ann {date:yyyy}")
      << "every open editor shows the chosen text";
  const std::string shown = controller_->viewController().renderSettings().shownWatermark();
  EXPECT_EQ(shown.rfind("By Ann 20", 0), 0u) << shown;
}

}  // namespace
}  // namespace pictova::testing

namespace pictova::testing {
namespace {

TEST_F(EditorWindowTest, TheShareMenuHandsTheFileManagerAPrivateFileOfThePicture) {
  FakeFileManager files;
  ASSERT_TRUE(files.waitUntilOwned());
  ASSERT_FALSE(loadCapture(*controller_));
  controller_->present();
  auto& view = controller_->viewController();
  ShareMenu& share = controller_->shareMenu();
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_sensitive(share.widget()); }))
      << "the share button waits for an up-to-date picture";

  share.showInFiles();
  ASSERT_TRUE(runMainLoopUntil([&] { return files.shownItems().size() == 1; }));
  // The file manager is given a URI, which is turned back into a path to open the file.
  GCharPtr path(g_filename_from_uri(files.shownItems()[0].c_str(), nullptr, nullptr));
  ASSERT_TRUE(path);
  struct stat info {};
  ASSERT_EQ(::stat(path.get(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a screenshot can hold secrets";
  const auto decoded = decodeImageFile(path.get());
  ASSERT_TRUE(decoded) << decoded.message;
  const EditorImage shown = snapshot(view);
  ASSERT_TRUE(shown);
  // Compares whole pictures pixel for pixel, which also means that the file must be stored without
  // loss.
  EXPECT_TRUE(decoded.image->pixels == *shown) << "the file is the picture as the editor shows it";
  // Looks at the command without running it. The path is an argument of its own, so spaces in it
  // do not split it.
  EXPECT_EQ(ShareMenu::emailCommand(path.get()), (std::vector<std::string>{"xdg-email", "--attach", path.get()}));
}

}  // namespace
}  // namespace pictova::testing

namespace pictova::testing {
namespace {

TEST_F(EditorWindowTest, SmartWrapLaysTheWordsOutOnANarrowCanvasThatThePageShows) {
  const auto rendered = renderText({{"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda"}, 24, false, 1200});
  const auto png = encodeInterlacedPNG(rendered.bitmap);
  ASSERT_TRUE(png);
  capture_ = home_.home() / "line.png";
  std::ofstream(capture_, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  ASSERT_FALSE(loadCapture(*controller_));
  auto& view = controller_->viewController();
  const int before = view.webView().canvasWidth();
  EXPECT_GT(before, 900) << "the one long line";

  view.activateSmartWrapText();
  // Recognition comes before the new layout, hence the long limit. The wait is on the width in
  // pixels, which becomes 600 once the wrapped picture has replaced the capture.
  ASSERT_TRUE(runMainLoopUntil([&] { return view.imageState().currentImage->pixels.width() == 600; }, 60.0));
  EXPECT_TRUE(view.imageState().smartWrapTextEnabled);
  EXPECT_FALSE(view.imageState().useYOffset) << "the first use lays the words out without their offsets";
  // Two lines of the 24 pixel font would need at least 48 pixels, so a greater height shows that
  // the words were spread over several lines.
  EXPECT_GT(view.imageState().currentImage->pixels.height(), 2 * 24) << "one line no longer fits";
  ASSERT_TRUE(view.imageState().activeEditorInputSnapshot);
  EXPECT_EQ(view.imageState().activeEditorInputSnapshot->kind, EditorInputSnapshot::Kind::smartWrapArtifact);
  // The page shows the wrapped picture: the canvas is the narrow image's, framed as before.
  const auto& wrapped = *view.imageState().currentImage;
  // The canvas is worked out from the picture's size in points, not from the pixel width tested
  // above. The page takes on the new size after the image state has changed, so this needs a wait
  // of its own.
  const int expected = static_cast<int>(view.renderSettings().imageSize(wrapped.pointWidth, wrapped.pointHeight).bgWidth);
  EXPECT_TRUE(runMainLoopUntil([&] { return view.webView().canvasWidth() == expected; }));
  const EditorImage shown = snapshot(view);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width(), expected);
}

}  // namespace
}  // namespace pictova::testing
