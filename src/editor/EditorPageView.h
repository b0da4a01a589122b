#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/EditorImage.h"

namespace pictova {

// The outcome of evaluating a script in the page: its value as JSON (null for undefined) or the
// error the page or the web process reported.
struct ScriptResult {
  nlohmann::json value;
  std::optional<std::string> error;

  bool failed() const { return error.has_value(); }
  static ScriptResult success(nlohmann::json v) { return {std::move(v), std::nullopt}; }
  static ScriptResult failure(std::string message) { return {nullptr, std::move(message)}; }
};
using ScriptCompletion = std::function<void(ScriptResult)>;

// Why a snapshot request ended without an image.
enum class CustomWKWebViewError {
  screenshotCancelled,
  screenshotCompositionFailed,
  snapshotFailed,  // the web view's own snapshot reported an error (message carries it)
};

struct ScreenshotFailure {
  CustomWKWebViewError code = CustomWKWebViewError::snapshotFailed;
  std::string message;
};

std::string describe(const ScreenshotFailure& failure);

// Receives the image, or no image and possibly a failure; called once, on the main thread.
using ScreenshotCallback = std::function<void(EditorImage, std::optional<ScreenshotFailure>)>;

// Receives the page's events (the "events" message handler, decoded).
class EditorPageViewDelegate {
 public:
  virtual ~EditorPageViewDelegate() = default;
  virtual void onWebViewUserEvents(const std::string& name, const std::optional<nlohmann::json>& payload) = 0;
};

// What the editor session needs of the web view that shows its page. The program implements it
// on WebKitGTK; state-machine tests implement it with a scripted fake.
class EditorPageView {
 public:
  virtual ~EditorPageView() = default;

  // Evaluates the script in the page's main frame; the completion runs once, on the main thread.
  virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion) = 0;
  // A pixel snapshot of the page once it is loaded (see ScreenshotQueue). Requests with the same
  // non-empty joinKey (the page state they want) may share one snapshot.
  virtual void getScreenshot(bool saveCache, ScreenshotCallback callback, std::string joinKey = {}) = 0;
  // Forgets the cached snapshot; callers do this before anything that may change the page.
  virtual void discardCachedScreenshot() = 0;
  // The page finished loading; releases waiting snapshot requests.
  virtual void windowLoaded() = 0;
  // The page is about to show something new; snapshot requests wait until windowLoaded().
  virtual void markPageNotLoaded() = 0;
  virtual bool isPageLoaded() const = 0;
  // Cancels every snapshot request made so far (queued, waiting or in flight).
  virtual void cancelPendingScreenshots() = 0;
  // Loads the page shell from a file, with the given URL fragment.
  virtual void loadShell(const std::filesystem::path& file, const std::string& fragment) = 0;
  // Loads a generated document with the given base URI (the legacy route).
  virtual void loadDocument(const std::string& html, const std::string& baseURI) = 0;
};

}  // namespace pictova
