/*
 * Surrounds an EditorSession with test doubles: a recording notifier, a host with adjustable
 * answers, a fake page and a main queue run by hand. The helpers play the page's part by sending
 * its events to the session in the order a load needs: shell load, editorReady, capture load,
 * captureReady. Each capture load gets a new generation id, which the page's payloads carry back.
 * Load and export answers are collected in vectors, so tests can check how often they came.
 */
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakePageView.h"
#include "editor/CaptureImageSources.h"
#include "editor/EditorPageScripts.h"
#include "editor/EditorSession.h"
#include "editor/ExportPolicy.h"
#include "editor/ExportWaiters.h"
#include "foundation/ManualMainQueue.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {

class RecordingNotifier final : public EditorNotifier {
 public:
  void showBezel(const std::string& text, const std::string& icon) override { bezels.push_back({text, icon}); }
  std::vector<std::pair<std::string, std::string>> bezels;
};

class TestHost final : public EditorSessionHost {
 public:
  std::optional<EditorRenderContextSnapshot> currentRenderContext() const override { return context; }
  bool hasCurrentImage() const override { return currentImage; }
  void resendStyleForced() override {
    ++styleResends;
    // dispatchRevision() hands the callback the revision to put into the script. A capture
    // generation must be active by then, as its id goes into the script too.
    if (session) {
      session->dispatchRevision([this](std::uint64_t revision) {
        return EditorPageScripts::updateStyle(
            {{"generationID", session->activeCaptureGenerationID()->string()}, {"outputRevision", revision}});
      });
    }
  }
  // An unset restore means false. It is tested first because calling an empty std::function
  // throws.
  bool restorePendingDocumentStateIfNeeded(const Uuid& generation) override { return restore && restore(generation); }
  void fallbackToRawAfterRestorationFailure() override { ++rawFallbacks; }
  void pageReinitialized() override { ++pageReinitializations; }
  void setShareButtonEnabled(bool enabled) override { shareEnabled = enabled; }
  void setTipLabel(const std::string& text) override { tips.push_back(text); }
  void copyAndClose() override { ++copies; }
  void editorModeChanged(const std::string& mode) override { modes.push_back(mode); }

  EditorSession* session = nullptr;
  std::optional<EditorRenderContextSnapshot> context = EditorRenderContextSnapshot{{{"raw", nlohmann::json::object()}}, {}, {}};
  bool currentImage = true;
  // Runs on "captureReady"; true when it took over the completion of the load.
  std::function<bool(const Uuid&)> restore;
  int styleResends = 0;
  int rawFallbacks = 0;
  int pageReinitializations = 0;
  int copies = 0;
  std::optional<bool> shareEnabled;
  std::vector<std::string> tips;
  std::vector<std::string> modes;
};

// Records every export answer, so a test can check that each came exactly once.
struct ExportRecorder {
  std::vector<EditorExportResult> results;
  ExportWaiters::Completion callback() {
    // The callback holds this, so the recorder must stay in place and alive until the export is
    // answered.
    return [this](EditorExportResult result) { results.push_back(std::move(result)); };
  }
  bool answeredWithImage(const EditorImage& image) const {
    // Requiring exactly one result makes a repeated answer fail just as a missing one does.
    return results.size() == 1 && results[0].image == image && !results[0].error;
  }
  bool answeredWith(EditorExportError error) const {
    return results.size() == 1 && !results[0].image && results[0].error == error;
  }
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    // The session member already exists when this body runs. It was given only the path; the
    // folder and viewer.html are created here, before a test can load the shell.
    std::filesystem::create_directories(resources());
    std::ofstream(resources() / "viewer.html") << "<!doctype html>";
    host.session = &session;
  }

  std::filesystem::path resources() const { return home.home() / "editor"; }

  void send(const std::string& name, const nlohmann::json& payload) { session.onWebViewUserEvents(name, payload); }

  static EditorDocumentState savedState(std::uint64_t serial) { return *EditorDocumentState::fromJSON(documentState(serial)); }

  static nlohmann::json documentState(std::uint64_t serial) {
    // The 80 by 60 image sits in a 100 by 80 canvas with a margin of 10 on each side: 10 + 80 + 10
    // = 100 and 10 + 60 + 10 = 80. savedState() dereferences the parse result, so this must stay a
    // document that fromJSON() accepts.
    return {{"version", 1},
            {"documentSerial", serial},
            {"canvasRect", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 80}}},
            {"imageRect", {{"x", 10}, {"y", 10}, {"width", 80}, {"height", 60}}},
            {"imageSize", {{"width", 80}, {"height", 60}}},
            {"annotations", nlohmann::json::array()}};
  }

  // A shell load answered by the page.
  void readyShell() {
    if (session.shellReady()) return;
    session.loadEditorShell(0, true);
    // The answer has to carry the id of the latest shell load, which the fake page has recorded.
    send("editorReady", {{"shellGenerationID", page.shellLoads.back().second}});
    ASSERT_TRUE(session.shellReady());
  }

  // A capture load into the shell whose completion lands in loadResults.
  Uuid beginLoad(double timeout = 5.0) {
    const Uuid generation = Uuid::generate();
    session.beginCaptureLoad(generation, timeout,
                             [this](std::optional<EditorCaptureLoadError> error) { loadResults.push_back(error); });
    return generation;
  }

  // A ready shell and a capture generation whose "captureReady" arrived.
  Uuid startCapture(std::uint64_t revision = 0, std::uint64_t serial = 0) {
    readyShell();
    const Uuid generation = beginLoad();
    send("captureReady", {{"generationID", generation.string()}, {"outputRevision", revision}, {"documentSerial", serial}});
    return generation;
  }

  // The page's answer to exportDocumentState() for the generation.
  static ScriptResult exportedState(const Uuid& generation, std::uint64_t serial) {
    return ScriptResult::success({{"generationID", generation.string()}, {"serial", serial}, {"state", documentState(serial)}});
  }

  void renderReady(const Uuid& generation, std::uint64_t revision, std::optional<std::uint64_t> serial) {
    nlohmann::json payload{{"generationID", generation.string()}, {"outputRevision", revision}};
    // Without a serial the key is left out altogether, not sent as null.
    if (serial) payload["documentSerial"] = *serial;
    send("renderReady", payload);
  }

  static ScriptResult version(const Uuid& generation, std::uint64_t revision, std::uint64_t serial) {
    return ScriptResult::success(
        {{"generationID", generation.string()}, {"outputRevision", revision}, {"documentSerial", serial}});
  }

  // Members are built in this order and destroyed in reverse. home comes before session because
  // resources() reads it for the session's set-up, and session comes after the objects it is built
  // on.
  ScopedHome home;
  ManualMainQueue queue;
  FakePageView page;
  CaptureImageSources sources;
  RecordingNotifier notifier;
  TestHost host;
  EditorSession session{{queue, page, sources, notifier, host, resources()}};
  std::vector<std::optional<EditorCaptureLoadError>> loadResults;
};

}  // namespace pictova::testing
