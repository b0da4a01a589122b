#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor/DetectedTextHistory.h"
#include "editor/RecognizedTextSink.h"
#include "foundation/Uuid.h"
#include "foundation/WeakGuard.h"
#include "image/TextRect.h"
#include "text/TextObservationProvider.h"
#include "text/TextProcessingError.h"

namespace pictova {

class EditorSession;
class MainQueue;
class WorkerPool;

// An editor's text recognition: runs recognition on the current image, applies the rules, keeps
// the last accepted result and hands it to the page through the session (which owns the request
// identifier and the automatic-redaction state) and to the detected-text history. Main thread
// only (calls from another thread are moved to the main queue).
class EditorTextProcessor {
 public:
  using Completion = std::function<void(const std::optional<TextProcessingError>& error)>;

  EditorTextProcessor(MainQueue& mainQueue, WorkerPool& workers, EditorSession& session, TextProcessingHost& host,
                      RecognizedTextSink& sink, DetectedTextHistory* history,
                      std::shared_ptr<TextObservationProvider> provider);
  EditorTextProcessor(const EditorTextProcessor&) = delete;
  EditorTextProcessor& operator=(const EditorTextProcessor&) = delete;

  // Recognises the current image and delivers the result. generationID absent: the legacy page.
  void processText(std::optional<Uuid> generationID, Completion completion = {});
  // Starts recognition for a capture generation once the editor is shown.
  void startDeferredCaptureProcessing(const Uuid& generationID);
  // Forgets the last result (a new image is loaded).
  void clearTextState();
  // Sends the rectangles of the last result to the page for the generation.
  void sendRecognizedText(const Uuid& generationID);
  // The redaction settings popover changed the rules (true) or only the colour (false).
  void onRedactSettingsChanged(bool rulesChanged);

  // The recogniser in use; replaceable.
  void setTextObservationProvider(std::shared_ptr<TextObservationProvider> provider) {
    textObservationProvider_ = std::move(provider);
  }

  const std::vector<std::string>& detectedText() const { return detectedText_; }
  const std::vector<TextRect>& redactRects() const { return redactRects_; }
  const std::vector<TextRect>& allTextRects() const { return allTextRects_; }
  bool textProcessed() const { return textProcessed_; }

  // The updateOCR payload for the page; nothing when it cannot be serialised (a rectangle with a
  // value that is not a finite number).
  static std::optional<std::string> updateOCRPayload(const Uuid& generationID, std::uint64_t outputRevision,
                                                     const std::vector<TextRect>& redactRects,
                                                     const std::vector<TextRect>& textRects);

 private:
  void accept(const std::optional<Uuid>& generationID, TextDetectionResult result);
  void deliver(const std::optional<Uuid>& generationID);

  MainQueue& mainQueue_;
  WorkerPool& workers_;
  EditorSession& session_;
  TextProcessingHost& host_;
  RecognizedTextSink& sink_;
  DetectedTextHistory* history_;
  std::shared_ptr<TextObservationProvider> textObservationProvider_;
  const std::thread::id mainThread_;

  std::vector<std::string> detectedText_;
  std::vector<TextRect> redactRects_;
  std::vector<TextRect> allTextRects_;
  bool textProcessed_ = false;

  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
