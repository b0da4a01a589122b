// Loading an image into the editor page, with a scripted page and virtual time.

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "FakePageView.h"
#include "editor/CaptureImageSources.h"
#include "editor/EditorCaptureLoader.h"
#include "editor/EditorNotifier.h"
#include "editor/EditorPageScripts.h"
#include "editor/EditorRenderSettings.h"
#include "editor/EditorSession.h"
#include "editor/EditorStyleRefresh.h"
#include "editor/EditorWindowSizing.h"
#include "editor/ReopenHistory.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "image/EditorImageState.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// Canvas host with no frame, monitors or pointer position, so the sizing code runs without a
// desktop. It keeps the last canvas size it was given.
class NoWindow final : public EditorCanvasHost {
 public:
  void setCanvasSize(double width, double height) override { canvas = {width, height}; }
  std::optional<DesktopRect> windowFrame() const override { return std::nullopt; }
  void setWindowFrame(const DesktopRect&) override {}
  std::vector<MonitorArea> monitors() const override { return {}; }
  std::optional<DesktopPoint> pointerPosition() const override { return std::nullopt; }
  std::pair<double, double> canvas;
};

// Joins text and icon with a bar, so one string comparison checks both.
class Notes final : public EditorNotifier {
 public:
  void showBezel(const std::string& text, const std::string& icon) override { bezels.push_back(text + "|" + icon); }
  std::vector<std::string> bezels;
};

// The rest of the editor around the loader: forwards the session's hooks to it, records the rest.
class EditorAround final : public EditorSessionHost, public EditorCaptureLoaderHost {
 public:
  // Not owned. The loader takes this host as an argument and the host calls back into the loader,
  // so the pointer is filled in by the fixture's constructor once both exist.
  EditorCaptureLoader* loader = nullptr;
  EditorImageState* image = nullptr;
  // Decides what a lost web process leads to: a visible editor gets its image back, a hidden one
  // only its shell.
  bool visible = false;
  int fits = 0;
  int imagesLoaded = 0;
  int textCleared = 0;
  int legacyTextRuns = 0;
  RecognizedTextRects text;

  bool hasCurrentImage() const override { return image && image->currentImage; }
  // The session asks this when a capture is ready, and the loader's answer decides whether saved
  // annotations must be painted before the load may complete.
  bool restorePendingDocumentStateIfNeeded(const Uuid& generation) override {
    return loader->restorePendingDocumentStateIfNeeded(generation);
  }
  void fallbackToRawAfterRestorationFailure() override { loader->fallbackToRawAfterRestorationFailure(); }
  void pageReinitialized() override { loader->pageReinitialized(); }

  bool editorVisible() const override { return visible; }
  void zoomToFitWithoutScaleUp() override { ++fits; }
  void currentImageLoaded() override { ++imagesLoaded; }
  void clearTextState() override { ++textCleared; }
  RecognizedTextRects recognizedText() const override { return text; }
  // Calls done before returning, so a legacy load goes on without waiting for any text
  // recognition.
  void processLegacyText(std::function<void()> done) override {
    ++legacyTextRuns;
    done();
  }
};

std::filesystem::path writePng(const std::filesystem::path& file, int width, int height, bool framed) {
  auto pixels = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = pixels->pixel(x, y);
      // The frame is 40 pixels of one flat grey on each side, which the balance detection can
      // find. A 400 by 300 picture keeps a patterned middle of 320 by 220, whose colours change
      // from pixel to pixel and wrap at 256: x = 40 gives 280, stored as 24.
      const bool frame = framed && (x < 40 || y < 40 || x >= width - 40 || y >= height - 40);
      p[0] = frame ? 240 : static_cast<std::uint8_t>(x * 7);
      p[1] = frame ? 240 : static_cast<std::uint8_t>(y * 3);
      p[2] = frame ? 240 : static_cast<std::uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  const auto bytes = encodeInterlacedPNG(*pixels);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return file;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Joins a real session, loader, style refresh and sizing to a fake page and a manual queue. The
// usual course is readyShell, then loadCapture, then reading the payload the page was sent, then
// captureReady as the page's reply, after which the completion's outcome stands in results. Time
// limits run on the queue's virtual clock and pass only through queue.advance, while the worker is
// a real thread that needs runUntil.
class EditorCaptureLoaderTest : public ::testing::Test {
 protected:
  EditorCaptureLoaderTest() {
    std::filesystem::create_directories(home.home() / "editor");
    std::ofstream(home.home() / "editor" / "viewer.html") << "<!doctype html>";
    // The host is declared before the loader and the image, so it gets their addresses here, when
    // all members are built.
    around.loader = &loader;
    around.image = &image;
    // With balance on, a framed picture is cropped and encoded again, while an unframed one can be
    // served as its own file.
    store.set("settings.inset-balance", true);
  }

  void send(const std::string& name, const nlohmann::json& payload) { session.onWebViewUserEvents(name, payload); }

  void readyShell() {
    session.loadEditorShell(3.0, false);
    // The reply must carry the ID handed out with the newest shell load. Another ID with no load
    // in progress is taken as a page that restarted by itself.
    send("editorReady", {{"shellGenerationID", page.shellLoads.back().second}});
    // A failed ASSERT leaves only this helper; the calling test would carry on.
    ASSERT_TRUE(session.shellReady());
  }

  // The payload of the last loadCapture sent.
  nlohmann::json lastLoadCapture() const {
    // Searches from the end, because recoveries and repeated cases send several loadCapture calls
    // and the newest one counts.
    for (auto it = page.scripts.rbegin(); it != page.scripts.rend(); ++it) {
      const std::string prefix = "void window.PictovaEditor.loadCapture(";
      // Cuts the prefix and the closing two characters, the bracket and semicolon, which leaves
      // the JSON argument alone.
      if (it->rfind(prefix, 0) == 0) return nlohmann::json::parse(it->substr(prefix.size(), it->size() - prefix.size() - 2));
    }
    // Becomes a JSON null, so callers can wait for is_object() while nothing has been sent yet.
    return nullptr;
  }

  void captureReady(const nlohmann::json& payload) {
    // Echoes the payload's own generation and revision, as the session matches the reply to the
    // load by them. The serial is 0 because a newly loaded capture has no edits yet.
    send("captureReady", {{"generationID", payload["generationID"]},
                          {"outputRevision", payload["outputRevision"]},
                          {"documentSerial", 0}});
  }

  // Runs the queue until the condition holds; workers report through it.
  bool runUntil(const std::function<bool()>& condition) {
    // Uses the real clock, since a worker thread is being waited for. The virtual clock is not
    // advanced, so waiting here cannot set off the loader's time limits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (queue.runUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  EditorCaptureLoadRequest request(const std::filesystem::path& file) {
    EditorCaptureLoadRequest r;
    r.file = file;
    // Prepares the image on the calling thread, so loadCapture need not start a preparation and an
    // unchanged capture is sent to the page before it returns.
    r.prepared = prepareCaptureImageNow(file);
    return r;
  }

  // Keep this order: members are built from the ones above them and destroyed in reverse, so the
  // loader and the session go before the queue, page and stores they were given.
  ScopedHome home;
  ManualMainQueue queue;
  WorkerPool workers{queue, 1};
  FakePageView page;
  CaptureImageSources sources;
  Notes notes;
  EditorAround around;
  SettingsStore store{home.configHome() / "settings.json"};
  EditorImageState image;
  EditorRenderSettings settings;
  NoWindow window;
  EditorWindowSizing sizing{window};
  EditorSession session{{queue, page, sources, notes, around, home.home() / "editor"}};
  // The lambda reads the host's text when it is called, so a test may set the text after the
  // fixture is built.
  EditorStyleRefresh styleRefresh{{session, image, settings, store, sizing, home.home() / "editor",
                                   [this] { return around.text; }, [] {}}};
  EditorCaptureLoader loader{{queue, workers, session, sources, image, settings, store, sizing, styleRefresh, notes,
                              around}};
  std::vector<std::optional<EditorCaptureLoadError>> results;
  EditorCaptureLoader::Completion record = [this](std::optional<EditorCaptureLoadError> e) { results.push_back(e); };
};

TEST_F(EditorCaptureLoaderTest, WithoutAReadyShellTheLoadFailsAtOnce) {
  const auto file = writePng(home.home() / "a.png", 120, 80, false);
  EditorCaptureLoadRequest r;
  r.file = file;  // no prepared image: preparation would start, but must not
  // The shell is checked before anything else, so a refused load leaves no image, no script and no
  // queued work behind.
  loader.loadCapture(r, record);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], EditorCaptureLoadError::shellUnavailable);
  EXPECT_FALSE(image.originalImage);
  EXPECT_TRUE(page.scripts.empty());
  EXPECT_EQ(queue.runUntilIdle(), 0u);
}

TEST_F(EditorCaptureLoaderTest, AnUnchangedCaptureIsServedAsItsOwnFileAndShownOnCaptureReady) {
  readyShell();
  around.text.sensitive = {{1, 2, 3, 4}};
  around.text.all = {{5, 6, 7, 8}};
  store.set("settings.auto-redact", false);
  const auto file = writePng(home.home() / "a.png", 120, 80, false);
  auto r = request(file);
  ASSERT_TRUE(r.prepared->originalPNGData);
  // Kept to show later that the served bytes are the same object, since equal content alone would
  // also fit a copy.
  const auto* preparedBytes = r.prepared->originalPNGData->get();
  loader.loadCapture(r, record);
  EXPECT_EQ(around.textCleared, 1);
  const auto payload = lastLoadCapture();
  ASSERT_TRUE(payload.is_object());
  // Pins the whole payload: a key added or dropped fails here even if no check below names it.
  EXPECT_EQ(payload.size(), 14u);
  const Uuid generation = *session.activeCaptureGenerationID();
  EXPECT_EQ(payload["generationID"], generation.string());
  EXPECT_EQ(payload["imageURL"], EditorPageScripts::captureImageURL(generation));
  EXPECT_EQ(payload["width"], 120.0);
  EXPECT_EQ(payload["height"], 80.0);
  EXPECT_EQ(payload["scale"], 1.0);
  EXPECT_EQ(payload["outputRevision"], session.latestRequestedOutputRevision());
  EXPECT_FALSE(payload["style"].get<std::string>().empty());
  // Redaction off: nothing is covered, and the sensitive text joins the recognised text.
  EXPECT_EQ(payload["redactRects"], nlohmann::json::array());
  // One sensitive and one plain rectangle make two. With redaction on, the sensitive one would
  // belong to redactRects instead.
  EXPECT_EQ(payload["textRects"].size(), 2u);
  const auto served = sources.lookup(EditorPageScripts::captureImageURL(generation));
  ASSERT_TRUE(served);
  EXPECT_EQ(*served, fileBytes(file));
  EXPECT_EQ(served.get(), preparedBytes) << "the bytes read by the preparation, not a copy";
  EXPECT_FALSE(page.loaded) << "snapshots wait for the capture";
  EXPECT_TRUE(results.empty());

  captureReady(payload);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0]);
  EXPECT_TRUE(page.loaded);
}

TEST_F(EditorCaptureLoaderTest, ABalancedCaptureIsServedAsAFreshPngOfTheCrop) {
  readyShell();
  const auto file = writePng(home.home() / "framed.png", 400, 300, true);
  loader.loadCapture(request(file), record);
  ASSERT_TRUE(image.resolvedCropPixelRect) << "the frame was found and the balance crop applied";
  // The crop is known when loadCapture returns, but its PNG is encoded by a worker, so the script
  // follows only once the queue has run.
  ASSERT_TRUE(runUntil([&] { return lastLoadCapture().is_object(); }));
  const auto payload = lastLoadCapture();
  EXPECT_EQ(payload["width"], image.currentImage->pointWidth);
  EXPECT_LT(payload["width"].get<double>(), 400);
  const auto served = sources.lookup(payload["imageURL"]);
  ASSERT_TRUE(served);
  EXPECT_NE(*served, fileBytes(file));
  // The PNG was newly encoded, so its bytes cannot be compared with the file's; decoding it and
  // comparing pixels shows that the page gets exactly the crop.
  auto decoded = decodeImage(*served);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.image->pixels, image.currentImage->pixels);
}

TEST_F(EditorCaptureLoaderTest, APageThatCannotRunLoadCaptureFailsTheLoad) {
  readyShell();
  loader.loadCapture(request(writePng(home.home() / "a.png", 60, 40, false)), record);
  // A script error ends the load at once; neither captureReady nor the time limit is awaited.
  ASSERT_TRUE(page.answer("loadCapture", ScriptResult::failure("TypeError")));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], EditorCaptureLoadError::javaScriptFailed);
}

TEST_F(EditorCaptureLoaderTest, APageThatNeverAnswersTimesOut) {
  readyShell();
  loader.loadCapture(request(writePng(home.home() / "a.png", 60, 40, false)), record);
  // The advances add up to 1.6 seconds, so the limit must lie after 1.4 and no later than 1.6.
  queue.advance(1.4);
  EXPECT_TRUE(results.empty());
  queue.advance(0.2);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], EditorCaptureLoadError::timedOut);
}

TEST_F(EditorCaptureLoaderTest, ALostWebProcessFailsAPendingLoadAndReloadsTheShell) {
  readyShell();
  loader.loadCapture(request(writePng(home.home() / "a.png", 60, 40, false)), record);
  const auto shellLoads = page.shellLoads.size();
  // The host is not visible here, so no recovery starts: the pending load fails, its generation
  // and served picture are dropped, and the shell is loaded again.
  loader.webContentTerminated();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], EditorCaptureLoadError::webContentTerminated);
  EXPECT_FALSE(session.activeCaptureGenerationID());
  EXPECT_EQ(page.shellLoads.size(), shellLoads + 1);
  EXPECT_FALSE(session.shellReady());
  EXPECT_EQ(sources.count(), 0u);
}

TEST_F(EditorCaptureLoaderTest, AVisibleEditorWhosePageDiedShowsItsImageAgain) {
  readyShell();
  loader.loadCapture(request(writePng(home.home() / "a.png", 60, 40, false)), record);
  captureReady(lastLoadCapture());
  const Uuid before = *session.activeCaptureGenerationID();
  around.visible = true;

  loader.webContentTerminated();
  EXPECT_TRUE(loader.isRecoveringVisibleEditor());
  // A second report while the recovery runs changes nothing.
  const auto shellLoads = page.shellLoads.size();
  // Returning early matters here, because a second recovery would load the shell again and abandon
  // the one in progress.
  loader.recoverVisibleEditor(EditorCaptureLoadError::timedOut, std::nullopt, {});
  EXPECT_EQ(page.shellLoads.size(), shellLoads);

  // Once the shell is back, the recovery loads the image by itself under a new generation, so late
  // messages for the dead page's generation no longer match.
  send("editorReady", {{"shellGenerationID", page.shellLoads.back().second}});
  const auto payload = lastLoadCapture();
  ASSERT_NE(payload["generationID"], before.string());
  captureReady(payload);
  EXPECT_FALSE(loader.isRecoveringVisibleEditor());
  EXPECT_EQ(session.activeCaptureGenerationID()->string(), payload["generationID"]);
  EXPECT_TRUE(page.loaded);
  // A recovery that works is silent; only a failed one shows a notice.
  EXPECT_TRUE(notes.bezels.empty());
}

TEST_F(EditorCaptureLoaderTest, WhenTheShellDoesNotComeBackTheRecoveryFallsBackToALegacyDocument) {
  readyShell();
  loader.loadCapture(request(writePng(home.home() / "a.png", 60, 40, false)), record);
  captureReady(lastLoadCapture());
  around.visible = true;
  loader.webContentTerminated();
  // The two limits run one after the other. After 3.1 seconds the shell is given up and the legacy
  // document is tried, and 8.1 seconds later that is given up too. The recovery stays marked as
  // running through both, and the notice appears only at the end.
  queue.advance(3.1);  // the shell reload's time limit
  ASSERT_EQ(page.documents.size(), 1u);
  // The document carries the picture inside itself as a data URI, so it does not depend on the
  // editor shell that failed to load.
  EXPECT_NE(page.documents[0].find("data:image/png;base64,"), std::string::npos);
  EXPECT_TRUE(loader.isRecoveringVisibleEditor());
  queue.advance(8.1);  // no "windowload" either
  EXPECT_FALSE(loader.isRecoveringVisibleEditor());
  EXPECT_EQ(notes.bezels, (std::vector<std::string>{std::string(EditorCaptureLoader::kRecoveryFailedText) + "|no-image"}));
}

TEST_F(EditorCaptureLoaderTest, AnEditorOutOfSightOnlyGetsItsShellBack) {
  readyShell();
  loader.loadCapture(request(writePng(home.home() / "a.png", 60, 40, false)), record);
  captureReady(lastLoadCapture());
  around.visible = false;
  // Counted before the crash, so a loadCapture sent at any point of the reload would show up.
  const auto scripts = page.scripts.size();
  loader.webContentTerminated();
  EXPECT_FALSE(loader.isRecoveringVisibleEditor());
  EXPECT_FALSE(session.activeCaptureGenerationID());
  send("editorReady", {{"shellGenerationID", page.shellLoads.back().second}});
  EXPECT_TRUE(session.shellReady());
  EXPECT_EQ(page.scripts.size(), scripts) << "nothing is loaded into it";
}

TEST_F(EditorCaptureLoaderTest, APageThatStartedAgainByItselfGetsTheCaptureBackUnderANewGeneration) {
  readyShell();
  loader.loadCapture(request(writePng(home.home() / "a.png", 60, 40, false)), record);
  captureReady(lastLoadCapture());
  const Uuid before = *session.activeCaptureGenerationID();
  // "editorReady" with no shell load of ours in progress: the page reloaded under us.
  send("editorReady", {{"shellGenerationID", Uuid::generate().string()}});
  const auto payload = lastLoadCapture();
  EXPECT_NE(payload["generationID"], before.string());
  EXPECT_EQ(session.activeCaptureGenerationID()->string(), payload["generationID"]);
  // The picture has to be registered again, because its URL is built from the generation and the
  // old one no longer applies.
  EXPECT_TRUE(sources.lookup(payload["imageURL"]));
  EXPECT_EQ(results.size(), 1u) << "the finished load is not answered again";
}

TEST_F(EditorCaptureLoaderTest, TheLegacyRouteBuildsADocumentFromTheFileAndFailsOnANonImage) {
  const auto file = writePng(home.home() / "a.png", 60, 40, false);
  loader.loadLegacy(file, record);
  ASSERT_EQ(page.documents.size(), 1u);
  EXPECT_EQ(around.legacyTextRuns, 1);
  const auto bytes = fileBytes(file);
  gchar* base64 = g_base64_encode(bytes.data(), bytes.size());
  EXPECT_NE(page.documents[0].find(base64), std::string::npos) << "the file's own bytes";
  g_free(base64);
  EXPECT_TRUE(results.empty());
  // Skips the 31 characters of the marker, counting the spaces and the opening quote, to reach the
  // generation. A UUID in text form is 36 characters long. The page must send this ID back for
  // windowload to count.
  const auto start = page.documents[0].find("PICTOVA_DOCUMENT_GENERATION = \"") + 31;
  send("windowload", {{"documentGenerationID", page.documents[0].substr(start, 36)}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0]);
  EXPECT_EQ(around.fits, 1);

  const auto broken = home.home() / "broken.png";
  std::ofstream(broken) << "not an image";
  // A file that cannot be decoded fails before loadLegacy returns, with no document to wait for.
  loader.loadLegacy(broken, record);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1], EditorCaptureLoadError::imageUnavailable);
}

// Reopening -----------------------------------------------------------------------------------------

nlohmann::json documentOfSize(double width, double height) {
  // The image lies 100 in from each edge of a canvas 200 larger, so 120 by 80 gives a canvas of
  // 320 by 280. Serial 4 is the one the page must report after painting the restored annotations.
  return {{"version", 1},
          {"documentSerial", 4},
          {"canvasRect", {{"x", 0}, {"y", 0}, {"width", width + 200}, {"height", height + 200}}},
          {"imageRect", {{"x", 100}, {"y", 100}, {"width", width}, {"height", height}}},
          {"imageSize", {{"width", width}, {"height", height}}},
          {"annotations",
           {{{"id", "a"}, {"type", "arrow"}, {"zIndex", 1}, {"startX", 2}, {"startY", 2}, {"endX", 30}, {"endY", 20},
             {"arrowStyle", "normal"}, {"arrowWeight", "large"}}}}};
}

// Width and height go only into the document, not into the input, so a test can make the two
// disagree.
ReopenEditorEntry reopenEntry(const std::filesystem::path& raw, EditorInputSnapshot input, double width, double height) {
  ReopenEditorEntry entry;
  entry.id = Uuid::generate();
  entry.sequence = 1;
  entry.rawSourceURL = raw;
  entry.editorInput = std::move(input);
  entry.documentState = EditorDocumentState::fromJSON(documentOfSize(width, height));
  return entry;
}

std::string uriOf(const std::filesystem::path& file) {
  // The path must be absolute, as GLib returns null for a relative one. The returned string
  // belongs to the caller and is freed after the copy.
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  std::string text = uri;
  g_free(uri);
  return text;
}

// The revision the last restoreDocumentState call was made for; none when there was none since `from`.
std::optional<std::uint64_t> restoredRevision(const std::vector<std::string>& scripts, std::size_t from) {
  // Walks back to the newest call. The index is one above the element read, so the unsigned
  // counter can stop at zero without wrapping. With from set to an earlier script count, only
  // scripts sent since then are looked at.
  for (std::size_t i = scripts.size(); i > from; --i) {
    std::smatch m;
    // The pattern uses [\s\S] because a dot would stop at a line break inside the script's
    // arguments.
    static const std::regex call(R"(^void window\.PictovaEditor\.restoreDocumentState\([\s\S]*?outputRevision: (\d+))");
    if (std::regex_search(scripts[i - 1], m, call)) return std::stoull(m[1]);
  }
  return std::nullopt;
}

TEST_F(EditorCaptureLoaderTest, AReopenedScreenshotShowsItsSavedInputAndItsAnnotationsBeforeTheLoadCompletes) {
  readyShell();
  const auto file = writePng(home.home() / "a.png", 120, 80, false);
  struct Case {
    const char* what;
    EditorInputSnapshot input;
    double width, height;
  };
  const std::vector<Case> cases{{"the capture as it was", EditorInputSnapshot::raw(), 120, 80},
                                {"a crop of it", EditorInputSnapshot::crop({10, 20, 60, 40}), 60, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    results.clear();
    // Must be set before loadCapture, which takes the saved input from this entry to choose the
    // picture.
    loader.setPendingReopenEntry(reopenEntry(file, c.input, c.width, c.height));
    const auto before = page.scripts.size();
    loader.loadCapture(request(file), record);
    // The plain capture is sent at once, but the crop waits for a worker. Comparing the script
    // count keeps the previous case's payload from being taken for this one.
    ASSERT_TRUE(runUntil([&] { return page.scripts.size() > before && lastLoadCapture().is_object(); }));
    const auto payload = lastLoadCapture();
    EXPECT_EQ(payload["width"], c.width);
    EXPECT_EQ(payload["height"], c.height);
    EXPECT_EQ(image.activeEditorInputSnapshot, c.input);

    const auto scriptsAtReady = page.scripts.size();
    captureReady(payload);
    const auto revision = restoredRevision(page.scripts, scriptsAtReady);
    ASSERT_TRUE(revision) << "the annotations go back into the page";
    EXPECT_TRUE(results.empty()) << "the load waits until the page painted them";
    // The load completes only when the page reports the revision of the restore call together with
    // the document's serial 4; captureReady alone was not enough.
    send("renderReady", {{"generationID", payload["generationID"]}, {"outputRevision", *revision}, {"documentSerial", 4}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
  }
}

TEST_F(EditorCaptureLoaderTest, ASavedInputThatNoLongerFitsReopensThePlainCaptureWithoutAnnotations) {
  readyShell();
  const auto file = writePng(home.home() / "a.png", 120, 80, false);
  struct Case {
    const char* what;
    EditorInputSnapshot input;
    std::optional<std::filesystem::path> artifact;
  };
  const auto wrapped = writePng(home.home() / "wrapped.png", 30, 20, false);
  // The crop starts at 61 and is 60 wide, so it ends at 121 in a capture of 120. The wrapped file
  // is 30 by 20 but was saved as 40 by 20. The last file does not exist.
  const std::vector<Case> cases{
      {"a crop one pixel past the capture", EditorInputSnapshot::crop({61, 0, 60, 80}), std::nullopt},
      {"a wrapped image of another size than saved", EditorInputSnapshot::smartWrapArtifact(uriOf(wrapped), 40, 20),
       wrapped},
      {"a wrapped image that is gone",
       EditorInputSnapshot::smartWrapArtifact(uriOf(home.home() / "gone.png"), 30, 20), std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    results.clear();
    loader.setPendingReopenEntry(reopenEntry(file, c.input, 60, 80));
    loader.loadCapture(request(file), record);
    const auto payload = lastLoadCapture();
    EXPECT_EQ(payload["width"], 120.0);
    EXPECT_EQ(image.activeEditorInputSnapshot, EditorInputSnapshot::raw());
    // The entry is kept but reduced to the raw input without a document, because annotations
    // placed on the lost picture would not fit the full capture.
    ASSERT_TRUE(loader.pendingReopenEntry());
    EXPECT_EQ(loader.pendingReopenEntry()->editorInput, EditorInputSnapshot::raw());
    EXPECT_FALSE(loader.pendingReopenEntry()->documentState);
    if (c.artifact) {
      EXPECT_FALSE(std::filesystem::exists(*c.artifact)) << "the unusable file is deleted";
    }

    const auto scriptsAtReady = page.scripts.size();
    captureReady(payload);
    // With no document left to restore, captureReady completes the load directly.
    EXPECT_FALSE(restoredRevision(page.scripts, scriptsAtReady));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
  }
}

TEST_F(EditorCaptureLoaderTest, ARestorationThatGoesWrongShowsThePlainCaptureInsteadOfAHalfRestoredOne) {
  readyShell();
  const auto file = writePng(home.home() / "a.png", 120, 80, false);
  enum class Trouble { invalidDocument, documentOfAnotherSize, pageReportsFailure, pageSilentForTwoSeconds };
  for (const Trouble trouble : {Trouble::invalidDocument, Trouble::documentOfAnotherSize, Trouble::pageReportsFailure,
                                Trouble::pageSilentForTwoSeconds}) {
    SCOPED_TRACE(static_cast<int>(trouble));
    results.clear();
    // One pixel less than the capture's 120 is enough for the document to be refused.
    const double width = trouble == Trouble::documentOfAnotherSize ? 119 : 120;
    auto entry = reopenEntry(file, EditorInputSnapshot::raw(), width, 80);
    if (trouble == Trouble::invalidDocument) {
      // Two annotations with one id.
      auto& annotations = entry.documentState->state["annotations"];
      annotations.push_back(annotations[0]);
    }
    loader.setPendingReopenEntry(entry);
    loader.loadCapture(request(file), record);
    const auto first = lastLoadCapture();
    const auto scriptsAtReady = page.scripts.size();
    captureReady(first);
    // These two are found out by checking the document before any restore script is sent. The
    // other two get as far as the page and fail there.
    const bool refusedAtOnce = trouble == Trouble::documentOfAnotherSize || trouble == Trouble::invalidDocument;
    if (refusedAtOnce) {
      EXPECT_FALSE(restoredRevision(page.scripts, scriptsAtReady)) << "nothing half-restored";
    } else {
      const auto revision = restoredRevision(page.scripts, scriptsAtReady);
      ASSERT_TRUE(revision);
      if (trouble == Trouble::pageReportsFailure) {
        send("restorationFailed", {{"generationID", first["generationID"]}, {"outputRevision", *revision}});
      } else {
        // The wait is still on at 1.9 seconds and over at 2.1.
        queue.advance(1.9);
        EXPECT_EQ(lastLoadCapture()["generationID"], first["generationID"]) << "still waiting";
        queue.advance(0.2);
      }
    }
    EXPECT_TRUE(results.empty()) << "the load is not over yet";
    const auto second = lastLoadCapture();
    // A new generation gives a page without any partly restored annotations, and late replies to
    // the first load no longer match it.
    ASSERT_NE(second["generationID"], first["generationID"]) << "the plain capture is loaded anew";
    EXPECT_FALSE(loader.pendingReopenEntry()->documentState);
    captureReady(second);
    // The completion passed to the first load is carried over to the plain one and is called once,
    // without an error, because the user does get an image.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
    // The flag must be down again, or the next capture would still be treated as the fallback.
    EXPECT_FALSE(session.rawFallbackInProgress());
  }
}

}  // namespace
}  // namespace pictova::testing
