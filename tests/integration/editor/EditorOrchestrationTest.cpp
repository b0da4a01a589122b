// The way from a capture to a shown editor with the program's real editor windows and pages on the
// test display: the window provider's prewarm, the slow route after a failed load, several files
// opened at once, and the copy workflow when automatic redaction cannot be had. Only the selection
// itself is left out: each test hands the orchestration a capture file as the capture service
// would.

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CopyWorkflowGate.h"
#include "app/Editor.h"
#include "app/EditorWindowAdapter.h"
#include "app/EditorWindowFactory.h"
#include "app/EditorWindowProvider.h"
#include "app/GtkApplicationWindows.h"
#include "app/ImageFileOpener.h"
#include "app/RawBackup.h"
#include "capture/UserNotifier.h"
#include "editor/AlertPresenter.h"
#include "editor/EditorNotifier.h"
#include "editor/EditorSession.h"
#include "editor/ReopenHistory.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "support/TestEnvironment.h"
#include "ui/ImageEditorWindowController.h"
#include "ui/SystemClipboard.h"

namespace pictova::testing {
namespace {

// The bezel messages of the orchestration and of the editors, which share the one notifier.
class RecordingNotifier final : public EditorNotifier, public UserNotifier {
 public:
  void showBezel(const std::string& text, const std::string&) override { texts.push_back(text); }
  bool shown(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
  std::vector<std::string> texts;
};

// The alerts the orchestration asks for, each closed at once with its first button.
class RecordingAlerts final : public AlertPresenter {
 public:
  void runAlert(const AlertRequest& request, OnceCallback<std::optional<std::size_t>> completion) override {
    messages.push_back(request.messageText + ": " + request.informativeText);
    completion(std::size_t{0});
  }
  std::vector<std::string> messages;
};

// A capture with a gradient and a few dark bars, written as PNG.
std::filesystem::path writeCapture(const std::filesystem::path& file, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0.9, 0.6, 0.2);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0.2, 0.5, 0.9);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_pattern_destroy(gradient);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  for (int i = 0; i < 4; ++i) cairo_rectangle(cr, 20, 20 + i * 30, width / 2.0, 12);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  return file;
}

// Where the window is on the screen now, frame included, as the X server has it.
GdkRectangle frameOnScreen(GtkWindow* window) {
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &frame);
  return frame;
}

// The PNG on the clipboard, if any.
bool clipboardHoldsPNG() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("image/png"));
  if (!data) return false;
  const bool some = gtk_selection_data_get_length(data) > 0;
  gtk_selection_data_free(data);
  return some;
}

// The test display shares a busy machine: the product's time limits for the pages, stretched so
// that a slow frame does not count as a failed load (the route a test expects is then taken for
// what the test does, not for the machine's load).
constexpr EditorLoadTimeouts kTimeouts{30.0, 20.0, 20.0, 30.0};
constexpr double kShellReadyTimeout = 30.0;

class EditorOrchestrationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    store_ = std::make_unique<SettingsStore>(home_.configHome() / "pictova" / "settings.json");
    registerDefaults(*store_);
    store_->set("settings.screenshot-path", (home_.home() / "archive").string());
    store_->set("settings.auto-redact", false);
  }

  // The program's parts, made once the test has set what it needs.
  void build() {
    auto make = makeEditorWindowFactory(EditorWindowContext{nullptr, store_.get(), &queue_, &workers_, kTimeouts, nullptr, {}});
    ASSERT_TRUE(make);
    auto factory = make(notifier_, std::make_shared<SystemClipboard>(queue_));
    ASSERT_TRUE(factory);
    // Every editor window the program makes, the prewarmed, the cold and the slow route's alike.
    auto counted = [this, factory]() -> std::shared_ptr<EditorController> {
      auto controller = factory();
      if (controller) made_.push_back(controller);
      return controller;
    };
    provider_ = std::make_unique<EditorWindowProvider>(queue_, failNextControllers_ ? failing(counted) : counted,
                                                       kShellReadyTimeout);
    rawBackup_ = std::make_unique<RawBackup>(*store_, queue_, workers_);
    editor_ = std::make_unique<Editor>(Editor::Dependencies{
        queue_, *store_, *provider_, gate_, *rawBackup_, windows_, *notifier_,
        [this](bool, std::function<void(const Uuid&)> willStart, Editor::CaptureCompletion completion) {
          // The selection is over at once: the capture is the file the test wrote.
          const CaptureArtifact artifact = nextCapture_.value();
          willStart(artifact.id);
          queue_.post([completion, artifact] { completion(artifact); });
        },
        [this](const std::filesystem::path& file, std::function<void(std::optional<PreparedCaptureImage>)> done) {
          prepareCaptureImage(workers_, file, [this, done](std::optional<PreparedCaptureImage> image) {
            if (beforeImageArrives_) std::exchange(beforeImageArrives_, nullptr)();
            done(std::move(image));
          });
        },
        [this, counted]() -> std::shared_ptr<EditorController> {
          if (failLegacy_ > 0) {
            --failLegacy_;
            return nullptr;
          }
          return counted();
        },
        &history_, &alerts_});
  }

  // Controllers from the provider fail (nothing is made) while failNextControllers_ is set.
  EditorControllerFactory failing(EditorControllerFactory factory) {
    return [this, factory]() -> std::shared_ptr<EditorController> {
      if (failNextControllers_ > 0) {
        --failNextControllers_;
        return nullptr;
      }
      return factory();
    };
  }

  void TearDown() override {
    if (editor_) editor_->closeAll();
    editor_.reset();
    provider_.reset();
    made_.clear();
    runMainLoopFor(0.1);
  }

  CaptureArtifact capture(int width, int height, Rect where) {
    CaptureArtifact artifact;
    artifact.id = Uuid::generate();
    artifact.fileURL = writeCapture(home_.home() / (artifact.id.string() + ".png"), width, height);
    artifact.pixelWidth = width;
    artifact.pixelHeight = height;
    artifact.rectInDisplaySpace = where;
    artifact.trace = std::make_shared<EditorPerformanceTrace>(artifact.id);
    return artifact;
  }

  // The editors presented to the user.
  std::vector<EditorWindowAdapter*> shownEditors() {
    std::vector<EditorWindowAdapter*> shown;
    for (const auto& controller : made_) {
      auto* adapter = dynamic_cast<EditorWindowAdapter*>(controller.get());
      if (adapter && adapter->window().isPresented()) shown.push_back(adapter);
    }
    return shown;
  }

  bool waitForWarmController() {
    provider_->resetFailures();
    provider_->schedulePrewarm(EditorWindowProvider::PREWARM_AT_LAUNCH_SECONDS);
    return runMainLoopUntil([&] { return provider_->hasWarmController(); }, 30.0);
  }

  ScopedHome home_;
  GLibMainQueue& queue_ = GLibMainQueue::shared();
  WorkerPool workers_{queue_, 2};
  std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
  std::unique_ptr<SettingsStore> store_;
  CopyWorkflowGate gate_;
  GtkApplicationWindows windows_;
  std::unique_ptr<RawBackup> rawBackup_;
  std::unique_ptr<EditorWindowProvider> provider_;
  std::unique_ptr<Editor> editor_;
  std::vector<std::shared_ptr<EditorController>> made_;
  std::optional<CaptureArtifact> nextCapture_;
  std::function<void()> beforeImageArrives_;
  int failNextControllers_ = 0;
  int failLegacy_ = 0;  // the slow route's editors fail while set
  ReopenHistoryStore history_;
  RecordingAlerts alerts_;
};

TEST_F(EditorOrchestrationTest, APrewarmedEditorTakesTheNextCaptureAndANewOneWarmsAfterIt) {
  build();
  ASSERT_TRUE(waitForWarmController()) << "no editor was prewarmed";
  ASSERT_EQ(made_.size(), 1u);
  const auto warm = made_.front();

  nextCapture_ = capture(640, 360, Rect{100, 100, 640, 360});
  editor_->activate(false, false);
  ASSERT_TRUE(runMainLoopUntil([&] { return !shownEditors().empty(); }, 30.0)) << "no editor was shown";
  // The warm editor shows the capture; the capture made no window of its own.
  ASSERT_EQ(shownEditors().size(), 1u);
  EXPECT_EQ(shownEditors().front(), warm.get());
  EXPECT_EQ(nextCapture_->trace->metadata("editorPath"), "prewarmed");
  EXPECT_TRUE(nextCapture_->trace->event("editorPresented"));
  EXPECT_EQ(editor_->registry().size(), 1u);
  EXPECT_EQ(made_.size(), 1u) << "a capture with a warm editor made another window before it was shown";

  // Once the capture is over, the next editor warms, for the capture after it.
  ASSERT_TRUE(runMainLoopUntil([&] { return provider_->hasWarmController(); }, 30.0));
  EXPECT_EQ(made_.size(), 2u);
  EXPECT_NE(made_.back(), warm);
}

TEST_F(EditorOrchestrationTest, ALoadThatFailsInTheWarmEditorOpensTheCaptureOnTheSlowRouteCentredOnItsMonitor) {
  build();
  ASSERT_TRUE(waitForWarmController());
  auto* warm = dynamic_cast<EditorWindowAdapter*>(made_.front().get());
  ASSERT_TRUE(warm);
  // The warm editor's web process dies as the capture arrives: its load fails.
  beforeImageArrives_ = [warm] { webkit_web_view_terminate_web_process(warm->window().viewController().webView().webView()); };
  LogCapture log;
  // A capture small enough for the window as it is made: nothing asks the window to grow.
  nextCapture_ = capture(300, 150, Rect{1500, 800, 300, 150});
  editor_->activate(false, false);
  ASSERT_TRUE(runMainLoopUntil([&] { return !shownEditors().empty(); }, 40.0)) << "no editor was shown";
  ASSERT_EQ(shownEditors().size(), 1u);
  auto* shown = shownEditors().front();
  EXPECT_NE(shown, warm);
  EXPECT_EQ(nextCapture_->trace->metadata("editorPath"), "legacy");
  EXPECT_FALSE(log.linesContaining("persistent editor load failed").empty());
  EXPECT_FALSE(notifier_->shown("Unable to open the screenshot editor."));

  // The slow editor sits in the middle of the capture's monitor, a little above the centre, not
  // where a new window starts.
  GtkWindow* window = shown->window().window();
  const int screenWidth = gdk_window_get_width(gdk_get_default_root_window());
  const int screenHeight = gdk_window_get_height(gdk_get_default_root_window());
  EXPECT_TRUE(runMainLoopUntil(
      [&] {
        const GdkRectangle frame = frameOnScreen(window);
        const int middleX = frame.x + frame.width / 2;
        const int middleY = frame.y + frame.height / 2;
        return std::abs(middleX - screenWidth / 2) <= 16 && std::abs(middleY - (screenHeight / 2 - 80)) <= 40;
      },
      5.0))
      << "shown at " << frameOnScreen(window).x << "," << frameOnScreen(window).y << " size "
      << frameOnScreen(window).width << "x" << frameOnScreen(window).height;

  // The slow route shows a page of its own: the page shell that the new editor started to load
  // is given up, not waited for until its time runs out.
  EXPECT_FALSE(shown->window().viewController().session().shellReady());
  runMainLoopFor(ImageEditorViewController::kShellLoadTimeout + 1.0);
  EXPECT_TRUE(log.linesContaining("editor page shell did not report ready in time").empty());
}

TEST_F(EditorOrchestrationTest, WithoutAnyWarmOrColdEditorTheSlowRouteOpensTheCapture) {
  // Every editor the provider makes fails: the capture goes to the slow route at once.
  failNextControllers_ = 100;
  build();
  nextCapture_ = capture(800, 500, Rect{300, 200, 800, 500});
  editor_->activate(false, false);
  ASSERT_TRUE(runMainLoopUntil([&] { return !shownEditors().empty(); }, 40.0)) << "no editor was shown";
  EXPECT_EQ(nextCapture_->trace->metadata("editorPath"), "legacy");
  EXPECT_EQ(shownEditors().size(), 1u);
}

TEST_F(EditorOrchestrationTest, AReopenWhoseEditorCannotBeShownGoesBackInLineForTheNextOne) {
  // No editor can be made at first, not even on the slow route.
  failNextControllers_ = 100;
  failLegacy_ = 1;
  build();
  ReopenEditorEntry entry;
  entry.id = Uuid::generate();
  entry.sequence = history_.nextSequence();
  entry.rawSourceURL = capture(600, 400, Rect{}).fileURL;
  history_.add(entry);

  editor_->reopenLastClosed();
  ASSERT_TRUE(runMainLoopUntil([&] { return notifier_->shown("Unable to open the screenshot editor."); }, 30.0));
  runMainLoopFor(0.2);
  EXPECT_FALSE(history_.reopenInProgressID());
  ASSERT_EQ(history_.entries().size(), 1u) << "the entry is back in line";

  // Editors can be made again: the same entry opens, and leaves the history.
  failNextControllers_ = 0;
  editor_->reopenLastClosed();
  ASSERT_TRUE(runMainLoopUntil([&] { return !shownEditors().empty(); }, 40.0)) << "the reopen showed nothing";
  EXPECT_TRUE(history_.entries().empty());
  EXPECT_FALSE(history_.reopenInProgressID());

  // Pressed again at once: nothing left, but no alert right after a reopen; a second later there is.
  editor_->reopenLastClosed();
  EXPECT_TRUE(alerts_.messages.empty());
  runMainLoopFor(1.1);
  editor_->reopenLastClosed();
  EXPECT_EQ(alerts_.messages, std::vector<std::string>{"No more: No recently closed screenshot found."});
}

TEST_F(EditorOrchestrationTest, ThreeOpenedFilesGiveThreeEditors) {
  build();
  ImageFileOpener opener(queue_, workers_, *rawBackup_, [this](const CaptureArtifact& artifact) {
    editor_->openArtifact(artifact);
  });
  std::vector<std::optional<std::string>> answers;
  for (int i = 0; i < 3; ++i) {
    const auto file = writeCapture(home_.home() / ("opened-" + std::to_string(i) + ".png"), 300 + 40 * i, 200);
    opener.openFile(file, [&](std::optional<std::string> message) { answers.push_back(message); });
  }
  ASSERT_TRUE(runMainLoopUntil([&] { return shownEditors().size() == 3; }, 60.0))
      << shownEditors().size() << " editors shown";
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>(3, std::nullopt)));
  EXPECT_EQ(editor_->registry().size(), 3u);
  // Each shows its own file.
  std::vector<double> widths;
  for (auto* shown : shownEditors()) widths.push_back(shown->window().viewController().imageState().currentImage->pointWidth);
  std::sort(widths.begin(), widths.end());
  EXPECT_EQ(widths, (std::vector<double>{300, 340, 380}));
}

TEST_F(EditorOrchestrationTest, ACopyWhoseAutomaticRedactionFailsCopiesNothingAndShowsTheEditorForReview) {
  // The recogniser finds no data: the redaction that the user asked for cannot be made.
  ::setenv("TESSDATA_PREFIX", (home_.home() / "no-tessdata").c_str(), 1);
  store_->set("settings.auto-redact", true);
  build();
  // Owned by us with no picture: clearing alone leaves the clipboard to an earlier test's xclip.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "", 0);
  nextCapture_ = capture(640, 360, Rect{100, 100, 640, 360});
  editor_->activate(true, false);
  ASSERT_TRUE(runMainLoopUntil([&] { return !shownEditors().empty(); }, 40.0)) << "no editor was shown for review";
  EXPECT_TRUE(notifier_->shown("Processing..."));
  EXPECT_TRUE(notifier_->shown("Automatic redaction was unavailable. Review before copying."));
  EXPECT_EQ(nextCapture_->trace->metadata("outcome"), "clipboard-export-gated");
  EXPECT_EQ(nextCapture_->trace->metadata("error"), "automaticRedactionFailed");
  EXPECT_FALSE(clipboardHoldsPNG()) << "the unredacted picture was copied";
  // The workflow is over: the next copy starts.
  const auto workflow = gate_.begin();
  EXPECT_TRUE(workflow);
  ::unsetenv("TESSDATA_PREFIX");
}

}  // namespace
}  // namespace pictova::testing
