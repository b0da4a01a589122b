#pragma once

#include <functional>

#include "editor/EditorSessionTypes.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class EditorSession;

// The export road of copy, save and close: first wait for an output with automatic redaction
// applied; when redaction is unavailable, tell the user and export what is shown; when the
// render fails, retry it once. Each way out that the user should know about shows a bezel.
class ExportPolicy {
 public:
  using Completion = std::function<void(EditorExportResult)>;

  static constexpr const char* kStillRenderingText = "The screenshot is still rendering. Please try again.";
  static constexpr const char* kRedactionUnavailableText = "Automatic redaction was unavailable. Exporting what is shown.";
  static constexpr const char* kPixelsResistingText =
      "The pixels are resisting, but your screenshot is safe. Make a tiny adjustment and try again.";
  static constexpr double kRedactionFallbackSeconds = 2.0;

  explicit ExportPolicy(EditorSession& session) : session_(session) {}

  // Completion once, on the main thread, with the image or the error. From another thread the
  // call moves to the main queue first, and its time starts there.
  void exportWithFallback(bool retryRender, double timeout, Completion completion);

 private:
  struct ExportAttempt {
    bool requireAutomaticRedaction = true;
    double deadline = 0;
    bool retryRender = false;
    bool retriedRender = false;
  };

  void start(ExportAttempt attempt, Completion completion);
  void registerAttempt(ExportAttempt attempt, Completion completion);
  void handleResult(ExportAttempt attempt, EditorExportResult result, Completion completion);
  void failStillRendering(EditorExportError error, const Completion& completion);

  EditorSession& session_;
  WeakGuard guard_;
};

}  // namespace pictova
