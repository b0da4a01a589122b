/*
 * Stands in for the editor's page by queueing each script and snapshot request with its callback
 * until the test answers it. Requests wait in pending lists, which answer() and answerScreenshot()
 * shorten from the oldest end, while separate logs and counters keep the history. Nothing is
 * called back from inside a request.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "editor/EditorPageView.h"
#include "image/PixelBuffer.h"

namespace pictova::testing {

// A page that answers nothing by itself: the test sees every script and snapshot request and
// answers them, in any order, whenever it likes.
class FakePageView final : public EditorPageView {
 public:
  struct Evaluation {
    std::string script;
    ScriptCompletion completion;
  };

  void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override {
    scripts.push_back(script);
    pendingEvaluations.push_back({script, std::move(completion)});
  }
  void getScreenshot(bool saveCache, ScreenshotCallback callback, std::string joinKey = {}) override {
    // This log is not shortened when a snapshot is answered, so back() is the newest request's
    // flag even after earlier ones are gone.
    screenshotSaveCache.push_back(saveCache);
    screenshotJoinKeys.push_back(std::move(joinKey));
    pendingScreenshots.push_back(std::move(callback));
  }
  void discardCachedScreenshot() override { ++discards; }
  void windowLoaded() override { loaded = true; }
  void markPageNotLoaded() override { loaded = false; }
  bool isPageLoaded() const override { return loaded; }
  // Only counted: the callbacks stay pending, so a test can still deliver a snapshot after its
  // cancellation.
  void cancelPendingScreenshots() override { ++cancellations; }
  void loadShell(const std::filesystem::path& file, const std::string& fragment) override {
    shellLoads.push_back({file, fragment});
  }
  void loadDocument(const std::string& html, const std::string&) override { documents.push_back(html); }

  // Answers the oldest pending evaluation whose script contains the text; false when none.
  bool answer(const std::string& containing, ScriptResult result) {
    auto found = std::find_if(pendingEvaluations.begin(), pendingEvaluations.end(),
                              [&](const Evaluation& e) { return e.script.find(containing) != std::string::npos; });
    if (found == pendingEvaluations.end()) return false;
    // The completion is moved out and its entry erased before it runs, because it may evaluate
    // another script and so change the vector, which would invalidate the iterator.
    auto completion = std::move(found->completion);
    pendingEvaluations.erase(found);
    completion(std::move(result));
    return true;
  }
  std::size_t pendingCount(const std::string& containing) const {
    return std::count_if(pendingEvaluations.begin(), pendingEvaluations.end(),
                         [&](const Evaluation& e) { return e.script.find(containing) != std::string::npos; });
  }
  // Answers the oldest pending snapshot.
  bool answerScreenshot(EditorImage image, std::optional<ScreenshotFailure> failure = std::nullopt) {
    if (pendingScreenshots.empty()) return false;
    // Taken off the list before the call, since the callback may request the next snapshot
    // straight away.
    auto callback = std::move(pendingScreenshots.front());
    pendingScreenshots.erase(pendingScreenshots.begin());
    callback(std::move(image), std::move(failure));
    return true;
  }

  std::vector<std::string> scripts;
  std::vector<Evaluation> pendingEvaluations;
  std::vector<ScreenshotCallback> pendingScreenshots;
  std::vector<bool> screenshotSaveCache;
  std::vector<std::string> screenshotJoinKeys;
  std::vector<std::pair<std::filesystem::path, std::string>> shellLoads;
  std::vector<std::string> documents;
  int discards = 0;
  int cancellations = 0;
  bool loaded = false;
};

// Different red values make images that can be told apart; the other channels are fixed, with the
// fourth byte at 255.
inline EditorImage solidImage(std::uint8_t red, int width = 4, int height = 3) {
  auto buffer = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = buffer->pixel(x, y);
      p[0] = red;
      p[1] = 0;
      p[2] = 0;
      p[3] = 255;
    }
  }
  return std::make_shared<const PixelBuffer>(std::move(*buffer));
}

}  // namespace pictova::testing
