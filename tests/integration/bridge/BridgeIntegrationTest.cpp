// The editor session driving the real editor page in WebKitGTK (offscreen window, under Xvfb).

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "editor/EditorPageScripts.h"
#include "editor/EditorSession.h"
#include "editor/ExportPolicy.h"
#include "editor/ExportWaiters.h"
#include "PageHarness.h"
#include "foundation/GLibMainQueue.h"
#include "support/TestEnvironment.h"
#include "ui/CustomWKWebView.h"
#include "ui/EditorResources.h"

namespace pictova::testing {
namespace {

// Drives an EditorSession against a live editor page, running the main loop by hand until the
// awaited callback arrives. The fixture joins view, page wrapper and session; the shell has to be
// loaded before a capture is sent, and the capture before its snapshot is judged. A capture is
// registered with the scheme handler under a generation ID, the page fetches it by URL, and the
// session's callback ends the load. Later fixtures swap in page folders that never answer or lack
// an injected script.
constexpr int kCaptureWidth = 200;
constexpr int kCaptureHeight = 120;

// A capture whose left half is pure red and right half pure blue, as PNG bytes.
std::shared_ptr<std::vector<std::uint8_t>> twoColourCapture() {
  // The halves meet at x = 100, so samples at a quarter and three quarters of the width, 50 and
  // 150, lie well inside one colour each.
  return std::make_shared<std::vector<std::uint8_t>>(makePng(kCaptureWidth, kCaptureHeight, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, kCaptureWidth / 2, kCaptureHeight);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, kCaptureWidth / 2, 0, kCaptureWidth / 2, kCaptureHeight);
    cairo_fill(cr);
  }));
}

// Passes everything to the real view, and lets a test act while a snapshot result is on its way.
class InterceptingPageView final : public EditorPageView {
 public:
  explicit InterceptingPageView(CustomWKWebView& view) : view_(view) {}
  void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override {
    view_.evaluateJavaScript(script, std::move(completion));
  }
  void getScreenshot(bool saveCache, ScreenshotCallback callback, std::string joinKey = {}) override {
    // Counted when asked for, not when answered, so a retake shows up even while its picture is
    // still on the way.
    ++hooks_->snapshotRequests;
    // The answer may come after this object is gone (the view cancels on destruction).
    view_.getScreenshot(saveCache, [hooks = hooks_, callback](EditorImage image, std::optional<ScreenshotFailure> failure) {
      if (hooks->beforeSnapshotDelivered) {
        // The hook is taken out before it runs, so it acts on one snapshot only. A retake that it
        // brings about is delivered undisturbed.
        auto hook = std::move(hooks->beforeSnapshotDelivered);
        hooks->beforeSnapshotDelivered = nullptr;
        hook();
      }
      callback(std::move(image), std::move(failure));
    }, std::move(joinKey));
  }
  void discardCachedScreenshot() override { view_.discardCachedScreenshot(); }
  void windowLoaded() override { view_.windowLoaded(); }
  void markPageNotLoaded() override { view_.markPageNotLoaded(); }
  bool isPageLoaded() const override { return view_.isPageLoaded(); }
  void cancelPendingScreenshots() override { view_.cancelPendingScreenshots(); }
  void loadShell(const std::filesystem::path& file, const std::string& fragment) override {
    view_.loadShell(file, fragment);
  }
  void loadDocument(const std::string& html, const std::string& baseURI) override {
    view_.loadDocument(html, baseURI);
  }

  // Held by shared pointer, because a snapshot callback can outlive the wrapper and still reads
  // these fields.
  struct Hooks {
    int snapshotRequests = 0;
    std::function<void()> beforeSnapshotDelivered;
  };
  Hooks& hooks() { return *hooks_; }

 private:
  // Borrowed: the view must outlive this wrapper, hence page_ is reset before view_ wherever the
  // fixture takes them down.
  CustomWKWebView& view_;
  std::shared_ptr<Hooks> hooks_ = std::make_shared<Hooks>();
};

class BridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void SetUp() override { build(editorResourceDirectory()); }

  // Can be called again within a test to get a new view. The old parts go in the reverse order of
  // their making, because the session refers to the page wrapper and the wrapper to the view.
  void build(const std::filesystem::path& resources) {
    session_.reset();
    page_.reset();
    view_.reset();
    // Null on the first call; on a rebuild it is the window of the previous view.
    if (window_) gtk_widget_destroy(window_);
    view_ = std::make_unique<CustomWKWebView>(queue_, resources);
    page_ = std::make_unique<InterceptingPageView>(*view_);
    session_ = std::make_shared<EditorSession>(EditorSession::Dependencies{
        queue_, *page_, view_->captureImageSchemeHandler(), notifier_, host_, resources});
    // The view must not keep the session alive through this: one test drops session_ and expects
    // later page events to find nobody.
    view_->setDelegate(session_);
    window_ = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 400);
    // Fixes the page at 640 x 400. The expected snapshot width and the sample point (635, 395)
    // depend on it.
    gtk_widget_set_size_request(view_->widget(), 640, 400);
    gtk_container_add(GTK_CONTAINER(window_), view_->widget());
    gtk_widget_show_all(window_);
  }

  void TearDown() override {
    session_.reset();
    page_.reset();
    view_.reset();
    if (window_) gtk_widget_destroy(window_);
    // Lets work that the tear-down queued run now rather than in the next test.
    runMainLoopFor(0.05);
  }

  bool loadShell(double timeout = 20.0) {
    std::optional<bool> ready;
    session_->loadEditorShell(timeout, false, [&](bool ok) { ready = ok; });
    // Waits 5 seconds longer than the session's own limit, so a page that stays silent is reported
    // by the session and not by this helper. Both cases return false.
    if (!runMainLoopUntil([&] { return ready.has_value(); }, timeout + 5)) return false;
    return *ready;
  }

  // Starts a capture generation the way the image loader does and sends it to the page.
  Uuid sendCapture(std::optional<EditorCaptureLoadError>* outcome, bool* done, double timeout = 5.0) {
    const Uuid generation = Uuid::generate();
    // The source has to be registered before the page learns its URL, and the session has to know
    // the generation before the page can answer for it. The callback writes through outcome and
    // done later, so both must live until the load ends.
    view_->captureImageSchemeHandler().registerSource(generation, twoColourCapture());
    session_->beginCaptureLoad(generation, timeout, [outcome, done](std::optional<EditorCaptureLoadError> error) {
      *outcome = error;
      *done = true;
    });
    // Clears any earlier loaded state first, so that isPageLoaded() afterwards speaks for this
    // capture.
    page_->markPageNotLoaded();
    nlohmann::json payload{
        {"generationID", generation.string()},
        {"outputRevision", session_->latestRequestedOutputRevision()},
        {"imageURL", EditorPageScripts::captureImageURL(generation)},
        {"width", kCaptureWidth},
        {"height", kCaptureHeight},
        {"scale", 1.0},
        {"style", style("#00ff00")},
    };
    // Merged last, so a default would win over a key of the same name set above.
    payload.update(defaultAnnotationSettings());
    // The script's own result is ignored; how the load went is learnt through the callback given
    // to beginCaptureLoad.
    page_->evaluateJavaScript(EditorPageScripts::loadCapture(payload), [](ScriptResult) {});
    return generation;
  }

  // With no margin and the image held at 200 x 120, the background shows on the rest of the page.
  // That is how a test can tell at (635, 395) which style a snapshot was taken with.
  static std::string style(const std::string& background) {
    return "html, body { margin: 0; background: " + background + "; } .image img { display: block; width: " +
           std::to_string(kCaptureWidth) + "px; height: " + std::to_string(kCaptureHeight) + "px; }";
  }

  Uuid loadCapture() {
    std::optional<EditorCaptureLoadError> outcome;
    bool done = false;
    const Uuid generation = sendCapture(&outcome, &done);
    // 15 seconds against the 5 that sendCapture gives the session, so a timeout arrives as an
    // outcome before this wait gives up.
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 15.0)) << "the capture load never ended";
    EXPECT_FALSE(outcome) << "capture load failed: " << (outcome ? toString(*outcome) : "");
    return generation;
  }

  // Makes the asynchronous call look synchronous by running the main loop until the answer comes.
  // A timeout, a script that failed and a script that yields null all return null, so polling
  // callers read null as "not yet" and scripts run for their effect end in "true".
  nlohmann::json evaluate(const std::string& script) {
    std::optional<ScriptResult> result;
    view_->evaluateJavaScript(script, [&](ScriptResult r) { result = std::move(r); });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 10.0));
    if (!result || result->failed()) return nullptr;
    return result->value;
  }

  // Hands back a "cancelled" failure when no answer came, after recording the test failure, so
  // callers can read the result either way.
  EditorExportResult waitForExport(bool requireRedaction, double timeout) {
    std::optional<EditorExportResult> result;
    session_->exportWaiters().waitForExport(requireRedaction, timeout, [&](EditorExportResult r) { result = r; });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, timeout + 5)) << "the waiter was never answered";
    return result.value_or(EditorExportResult::failure(EditorExportError::cancelled));
  }

  // The colour the snapshot shows at the page point (x, y) in CSS pixels.
  static std::array<int, 4> colourAt(const PixelBuffer& image, double x, double y) {
    const auto* p = image.pixel(static_cast<int>(x), static_cast<int>(y));
    return {p[0], p[1], p[2], p[3]};
  }

  ScopedHome home_;
  GLibMainQueue& queue_ = GLibMainQueue::shared();
  LoggingEditorNotifier notifier_;
  EditorSessionHost host_;
  // Members are destroyed from the last to the first, so even without TearDown the session would
  // go before the wrapper and the wrapper before the view.
  std::unique_ptr<CustomWKWebView> view_;
  std::unique_ptr<InterceptingPageView> page_;
  std::shared_ptr<EditorSession> session_;
  GtkWidget* window_ = nullptr;
};

TEST_F(BridgeTest, TheCaptureIsServedByTheSchemeLoadedAndReleased) {
  ASSERT_TRUE(loadShell());
  const Uuid generation = loadCapture();
  EXPECT_TRUE(view_->isPageLoaded());
  EXPECT_EQ(session_->activeCaptureGenerationID(), generation);
  // "captureReady" took the image out of the scheme: a second fetch fails.
  EXPECT_EQ(view_->captureImageSchemeHandler().count(), 0u);
  // naturalWidth and naturalHeight are the size of the decoded picture, not the one set by the
  // style, so they prove that the bytes arrived.
  const auto shown = evaluate(
      "(function() { const img = document.querySelector('.image img');"
      " return img ? { w: img.naturalWidth, h: img.naturalHeight } : null; })()");
  EXPECT_EQ(shown, (nlohmann::json{{"w", kCaptureWidth}, {"h", kCaptureHeight}}));
}

TEST_F(BridgeTest, TheSchemeAnswersWithExactlyItsHeadersAndOnlyForRegisteredSources) {
  ASSERT_TRUE(loadShell());
  const Uuid generation = Uuid::generate();
  const auto bytes = twoColourCapture();
  view_->captureImageSchemeHandler().registerSource(generation, bytes);
  const std::string url = EditorPageScripts::captureImageURL(generation);
  auto probe = [&](const std::string& target) {
    // fetch answers after the script has returned, so its outcome is parked in window.__probe and
    // polled for. Setting it to null first keeps the answer of an earlier probe from being taken
    // for this one.
    evaluate("window.__probe = null; fetch('" + target +
             "').then(r => r.arrayBuffer().then(b => { window.__probe = { status: r.status, length: b.byteLength,"
             " contentLength: r.headers.get('Content-Length'), type: r.headers.get('Content-Type'),"
             " cache: r.headers.get('Cache-Control') }; })).catch(e => { window.__probe = { error: String(e) }; });"
             " true");
    nlohmann::json result;
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
          result = evaluate("window.__probe");
          return !result.is_null();
        },
        10.0));
    return result;
  };
  for (int round = 0; round < 2; ++round) {  // served more than once
    const auto served = probe(url);
    EXPECT_EQ(served.value("status", 0), 200);
    EXPECT_EQ(served.value("length", 0u), bytes->size());
    // Headers reach the page as text, so the length is compared as a string here and as a number
    // above.
    EXPECT_EQ(served.value("contentLength", ""), std::to_string(bytes->size()));
    EXPECT_EQ(served.value("type", ""), "image/png");
    EXPECT_EQ(served.value("cache", ""), "no-store");
  }
  // A generation nobody registered makes the fetch itself fail, which the catch branch records as
  // "error"; there is no status to look at.
  EXPECT_TRUE(probe(EditorPageScripts::captureImageURL(Uuid::generate())).contains("error"));
  // The URL worked twice above, so its failure now can only come from the removal.
  view_->captureImageSchemeHandler().removeSource(generation);
  EXPECT_TRUE(probe(url).contains("error"));
}

TEST_F(BridgeTest, AWaiterGetsASnapshotOfWhatThePageShows) {
  ASSERT_TRUE(loadShell());
  loadCapture();
  const auto result = waitForExport(true, 5.0);
  ASSERT_TRUE(result.image) << (result.error ? toString(*result.error) : "");
  // The image is measured in the page, so the sample points follow it wherever the layout puts it.
  // At x 0 with a width of 200 they are 50, in the red half, and 150, in the blue half.
  const auto rect = evaluate(
      "(function() { const r = document.querySelector('.image img').getBoundingClientRect();"
      " return { x: r.left, y: r.top, w: r.width, h: r.height }; })()");
  ASSERT_TRUE(rect.is_object());
  const double x = rect["x"], y = rect["y"], w = rect["w"], h = rect["h"];
  // A collapsed image would put both sample points at nearly the same pixel.
  ASSERT_GT(w, 10);
  EXPECT_EQ(result.image->width(), 640);
  EXPECT_EQ(colourAt(*result.image, x + w / 4, y + h / 2), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(colourAt(*result.image, x + 3 * w / 4, y + h / 2), (std::array<int, 4>{0, 0, 255, 255}));
  // The mode used for taking the picture must not linger on the page once the waiter has its
  // answer.
  EXPECT_EQ(evaluate("document.body.classList.contains('screenshot-mode')"), false);
}

TEST_F(BridgeTest, ASnapshotThatTurnsOutStaleIsRetaken) {
  ASSERT_TRUE(loadShell());
  const Uuid generation = loadCapture();
  // While the first snapshot is on its way back, the style changes and a new revision is asked
  // for; that snapshot no longer shows the latest revision and must not be used.
  page_->hooks().beforeSnapshotDelivered = [&] {
    // Runs before the session receives the first snapshot, so the new revision is already asked
    // for when that picture is judged. The builder gets the number it has to put into the script.
    session_->dispatchRevision([&](std::uint64_t revision) {
      return EditorPageScripts::updateStyle(
          {{"generationID", generation.string()}, {"outputRevision", revision}, {"style", style("#ff00ff")}, {"watermark", ""}});
    });
  };
  const auto result = waitForExport(false, 8.0);
  ASSERT_TRUE(result.image) << (result.error ? toString(*result.error) : "");
  // The stale picture and its replacement make two; a further retake is allowed, so the count is
  // only a lower bound.
  EXPECT_GE(page_->hooks().snapshotRequests, 2);
  EXPECT_EQ(session_->latestReadyOutputRevision(), 1u);
  // The exported picture shows the new background.
  EXPECT_EQ(colourAt(*result.image, 635, 395), (std::array<int, 4>{255, 0, 255, 255}));
}

TEST_F(BridgeTest, AnswersFromThePageReachTheLogAndNavigationAwayIsRefused) {
  LogCapture log;
  ASSERT_TRUE(loadShell());
  evaluate("console.log('a', 1, {k: [2]}); true");
  EXPECT_TRUE(runMainLoopUntil([&] { return !log.linesContaining("JS log: a, 1, {\"k\":[2]}").empty(); }, 5.0));
  // Copied into a string, since the pointer belongs to the view and may not survive a change of
  // address.
  const std::string before = webkit_web_view_get_uri(view_->webView());
  evaluate("window.location.href = 'file:///etc/hostname'; true");
  // A refused navigation changes nothing that could be waited for, so the loop runs for a fixed
  // time in which an allowed one could have shown itself.
  runMainLoopFor(0.5);
  EXPECT_EQ(webkit_web_view_get_uri(view_->webView()), before);
  EXPECT_FALSE(log.linesContaining("refused navigation away from the editor page").empty());
  // The pointer script is in place.
  EXPECT_EQ(evaluate("typeof window.resetDragState"), "function");
}

// The editor window's side of the view: it closes on an Escape the page did not use.
class ClosingEditor final : public CustomWKWebViewDelegate {
 public:
  void performClose() override { ++closes; }
  int closes = 0;
};

// An Escape press as the window system delivers it to the view.
void pressEscape(GtkWidget* widget) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // Takes a reference of its own, because gdk_event_free releases the window held in the event.
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->key.keyval = GDK_KEY_Escape;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

TEST_F(BridgeTest, EventsAndKeysThatArriveAfterTheEditorIsGoneAreDropped) {
  LogCapture log;
  // This pointer has to be the only owner. If the view held one too, the reset further down would
  // not make the editor go away.
  auto editor = std::make_shared<ClosingEditor>();
  view_->setUIDelegate(editor);
  ASSERT_TRUE(loadShell());
  // The page keeps posting while the session goes away.
  evaluate("setInterval(() => window.webkit.messageHandlers.events.postMessage({name: 'mouseup'}), 2); true");
  // Waits for one event to be handled normally, so the later "dropped" line is known to come from
  // the missing session and not from a page that never posted.
  ASSERT_TRUE(runMainLoopUntil([&] { return !log.linesContaining("user events message: mouseup").empty(); }, 5.0));
  session_.reset();
  EXPECT_TRUE(
      runMainLoopUntil([&] { return !log.linesContaining("page event mouseup dropped").empty(); }, 5.0));

  // Escape reaches the page first; the page has nothing to leave, so the editor closes.
  pressEscape(view_->widget());
  // The page is asked first and answers later, so the close cannot be checked right after the key
  // press.
  ASSERT_TRUE(runMainLoopUntil([&] { return editor->closes == 1; }, 5.0));
  // The same key once the editor is gone: the page's answer finds nobody to close.
  editor.reset();
  pressEscape(view_->widget());
  EXPECT_TRUE(runMainLoopUntil([&] { return !log.linesContaining("Escape dropped").empty(); }, 5.0));
}

TEST_F(BridgeTest, LongConsoleArgumentsAreCutBetweenCharacters) {
  LogCapture log;
  ASSERT_TRUE(loadShell());
  const auto repeat = [](const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
  };
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  struct Case {
    std::string argument;  // JavaScript
    std::string forwarded;
  };
  // The limit is 3000 UTF-16 units. 1500 pairs fill it exactly; with a leading "a", 1499 pairs
  // reach 2999 and the next would end at 3001, so it is left out whole.
  const Case cases[] = {
      {"'a'.repeat(3500)", repeat("a", 3000)},
      {"'\\uD83D\\uDE00'.repeat(2000)", repeat(grin, 1500)},       // the cut falls between two pairs
      {"'a' + '\\uD83D\\uDE00'.repeat(2000)", "a" + repeat(grin, 1499)},  // it would fall inside one
  };
  for (const auto& c : cases) {
    // The second argument marks where the first one ends in the log: ", end" directly after the
    // expected text shows that nothing more, and no half character, was forwarded.
    evaluate("console.log(" + c.argument + ", 'end'); true");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return !log.linesContaining("JS log: " + c.forwarded + ", end").empty(); }, 5.0))
        << c.argument;
  }
}

class SilentPageTest : public BridgeTest {
 protected:
  // A shell that loads but never speaks the page protocol.
  void SetUp() override {
    const auto resources = home_.home() / "silent";
    std::filesystem::create_directories(resources / "inject");
    std::ofstream(resources / "viewer.html") << "<!doctype html><body>quiet</body>";
    // The real injected scripts are copied, so the silence comes from the page alone and not from
    // a script that could not be read.
    for (const char* script : {"console-shim.js", "pointer.js", "load.js"}) {
      std::filesystem::copy_file(editorResourceDirectory() / "inject" / script, resources / "inject" / script);
    }
    // Stands in for the base SetUp, so the only view ever made uses the silent folder.
    build(resources);
  }
};

TEST_F(SilentPageTest, APageThatNeverAnswersEndsInTimeoutsNotInAHang) {
  const double start = queue_.uptime();
  EXPECT_FALSE(loadShell(3.0));
  // Ending 2 to 4 seconds after the start shows that the session's own limit fired, since
  // loadShell would have waited 8.
  EXPECT_NEAR(queue_.uptime() - start, 3.0, 1.0);

  // Capture load: the page has no editor object, nothing answers; the 1.5-second limit ends it.
  std::optional<EditorCaptureLoadError> outcome;
  bool done = false;
  const double loadStart = queue_.uptime();
  sendCapture(&outcome, &done, 1.5);
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 10.0));
  EXPECT_EQ(outcome, EditorCaptureLoadError::timedOut);
  EXPECT_NEAR(queue_.uptime() - loadStart, 1.5, 1.0);

  // An export waits for a page that was never loaded, then times out; its snapshot request
  // waiting on the screenshot queue is released by the tear-down.
  const auto result = waitForExport(false, 1.0);
  EXPECT_EQ(result.error, EditorExportError::renderTimedOut);
  // The outer optional tells whether the callback has come, the inner one whether it carried a
  // failure.
  std::optional<std::optional<ScreenshotFailure>> snapshot;
  view_->getScreenshot(false, [&](EditorImage, std::optional<ScreenshotFailure> failure) { snapshot = failure; });
  runMainLoopFor(0.3);
  // Still unanswered: a snapshot request waits for the page to load instead of failing at once.
  EXPECT_FALSE(snapshot);
  session_->tearDownEditorSession();
  ASSERT_TRUE(runMainLoopUntil([&] { return snapshot.has_value(); }, 5.0));
  // The outer value is known to be there, so this checks the inner one: the request must end with
  // a failure, not with a picture.
  ASSERT_TRUE(*snapshot);
  EXPECT_EQ((*snapshot)->code, CustomWKWebViewError::screenshotCancelled);
}

TEST_F(SilentPageTest, TheExportPolicyGivesUpWithTheStillRenderingMessage) {
  LogCapture log;
  EXPECT_FALSE(loadShell(1.0));
  ExportPolicy policy(*session_);
  std::optional<EditorExportResult> result;
  // The outer wait of 6 seconds leaves the policy room for more than its 1-second limit before the
  // test gives up on it.
  policy.exportWithFallback(false, 1.0, [&](EditorExportResult r) { result = r; });
  ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 6.0));
  EXPECT_EQ(result->error, EditorExportError::renderTimedOut);
  // The fixture's notifier writes to the log, so a message meant for the user is looked for there.
  EXPECT_FALSE(log.linesContaining("The screenshot is still rendering. Please try again.").empty());
}

class InjectedScriptsTest : public BridgeTest {
 protected:
  // A page folder whose inject folder lacks the pointer script.
  void SetUp() override {
    resources_ = home_.home() / "resources";
    std::filesystem::create_directories(resources_ / "inject");
    std::ofstream(resources_ / "viewer.html") << "<!doctype html><body>quiet</body>";
    for (const char* script : {"console-shim.js", "load.js"}) copyScript(script);
    build(resources_);
  }

  void copyScript(const char* name) {
    // Overwriting is allowed, so a script may be copied into the folder again without an error.
    std::filesystem::copy_file(editorResourceDirectory() / "inject" / name, resources_ / "inject" / name,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // What the pointer script defines, in a document loaded into a new view.
  nlohmann::json pointerScriptInNewView() {
    // A new view each time, since the question is what a view made from the folder's present state
    // gets to run.
    build(resources_);
    view_->loadDocument("<!doctype html><body id=\"probe\"></body>", "file://" + (resources_ / "doc.html").string());
    nlohmann::json kind;
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
          // Null means that the probe document is not there yet. Once it is, typeof gives a string
          // even for a missing function, so "undefined" is a real answer and ends the wait.
          kind = evaluate("document.body && document.body.id === 'probe' ? typeof window.resetDragState : null");
          return !kind.is_null();
        },
        10.0));
    return kind;
  }

  std::filesystem::path resources_;
};

TEST_F(InjectedScriptsTest, AScriptThatCouldNotBeReadIsReadAgainAndOneThatWasReadIsKept) {
  LogCapture log;
  // The script is missing here, so the failed read must be logged and must not be remembered, or
  // the copy made below would go unnoticed.
  EXPECT_EQ(pointerScriptInNewView(), "undefined");
  EXPECT_FALSE(log.linesContaining("unable to read the injected page script " +
                                   (resources_ / "inject" / "pointer.js").string())
                   .empty());
  copyScript("pointer.js");
  EXPECT_EQ(pointerScriptInNewView(), "function");
  // Read once per process: a later change of the file reaches no view.
  std::ofstream(resources_ / "inject" / "pointer.js") << "window.resetDragState = 'changed';";
  EXPECT_EQ(pointerScriptInNewView(), "function");
}

}  // namespace
}  // namespace pictova::testing
