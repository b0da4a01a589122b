/*
 * Turns the current image into recognised text and rectangles, and passes them to the page. A
 * request is checked on the main thread, recognised through the worker pool, and its outcome is
 * posted back to the main queue, where the session decides whether it is still the current one.
 * Only a current, successful outcome replaces the stored result, which is then delivered either as
 * an updateOCR script for a capture generation or by reloading the legacy document. The stored
 * rectangles outlive the request, so they can be sent again without a new recognition.
 */
#include "editor/EditorTextProcessor.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "editor/EditorSession.h"
#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "foundation/NumberText.h"
#include "foundation/WorkerPool.h"

namespace pictova {

EditorTextProcessor::EditorTextProcessor(MainQueue& mainQueue, WorkerPool& workers, EditorSession& session,
                                         TextProcessingHost& host, RecognizedTextSink& sink,
                                         DetectedTextHistory* history, std::shared_ptr<TextObservationProvider> provider)
    : mainQueue_(mainQueue),
      workers_(workers),
      session_(session),
      host_(host),
      sink_(sink),
      history_(history),
      textObservationProvider_(std::move(provider)),
      mainThread_(std::this_thread::get_id()) {}

void EditorTextProcessor::processText(std::optional<Uuid> generationID, Completion completion) {
  if (std::this_thread::get_id() != mainThread_) {
    // Checked on the main thread, where the posted call runs; an editor gone by then hears nothing.
    guard_.onMainQueue(mainQueue_, [this](std::optional<Uuid> generation, Completion done) {
      processText(generation, std::move(done));
    })(generationID, std::move(completion));
    return;
  }
  // Lets every path below report its outcome without testing for an empty completion, which is the
  // default argument.
  auto complete = [completion](const std::optional<TextProcessingError>& error) {
    if (completion) completion(error);
  };
  auto image = host_.currentImage();
  if (!image || !image->bitmap || image->bitmap->empty()) {
    complete(TextProcessingError{TextProcessingError::Code::imageUnavailable, {}});
    return;
  }
  if (host_.isRecoveringVisibleEditor()) {
    complete(TextProcessingError{TextProcessingError::Code::webContentTerminated, {}});
    return;
  }
  if (!textObservationProvider_) {
    complete(TextProcessingError::recognitionFailed("no text recogniser"));
    return;
  }

  // The request begins only after the checks above, so a call refused there does not supersede a
  // recognition already running.
  const Uuid requestID = session_.beginTextProcessingRequest();
  // The rules are read here on the main thread and travel with the job, so one recognition applies
  // one set of switches throughout.
  DetectionRuleSwitches rules = host_.redactionRules();
  std::shared_ptr<const PixelBuffer> bitmap = image->bitmap;
  // Pixels per point: a bitmap 2880 pixels wide shown at 1440 points gives 2. The lower bound
  // avoids a division by zero, and a NaN or infinite point width ends in the fallback of 1.
  double scale = double(bitmap->width()) / std::max(image->pointWidth, 1e-9);
  if (!std::isfinite(scale) || scale <= 0) scale = 1;

  // Runs on the main queue with the outcome; dropped when the editor is gone.
  auto finish = guard_.wrap([this, requestID, generationID, complete](
                                std::variant<TextDetectionResult, TextProcessingError> outcome) {
    // Tested before the outcome is looked at, so a late result can neither overwrite newer
    // rectangles nor report its own error as that of the current request.
    if (!session_.isCurrentTextProcessingRequest(requestID, generationID)) {
      complete(TextProcessingError::superseded());
      return;
    }
    if (auto* error = std::get_if<TextProcessingError>(&outcome)) {
      complete(*error);
      return;
    }
    accept(generationID, std::move(std::get<TextDetectionResult>(outcome)));
    complete(std::nullopt);
  });

  // The job holds its own reference to the recogniser, because setTextObservationProvider may
  // replace the member while it runs. It reaches the editor only through the guarded finish; the
  // main queue is held as a plain pointer and must outlive the job.
  auto provider = textObservationProvider_;
  MainQueue* mainQueue = &mainQueue_;
  workers_.run([provider, bitmap, scale, rules, mainQueue, finish]() mutable {
    provider->observeAtScale(bitmap, scale, [bitmap, scale, rules, mainQueue, finish](TextObservationResult result) {
      std::variant<TextDetectionResult, TextProcessingError> outcome;
      if (auto* error = std::get_if<TextProcessingError>(&result)) {
        outcome = *error;
      } else {
        // Rules and rectangles run on the thread that delivered the observations.
        outcome = detectText(std::get<std::vector<TextObservation>>(result), rules, *bitmap, scale);
      }
      mainQueue->post([finish, outcome = std::move(outcome)]() mutable { finish(std::move(outcome)); });
    });
  }, [mainQueue, finish](const std::string& what) {
    // A failure reported by the pool takes the same way back as a normal outcome, so it too is
    // dropped as superseded when a newer request has begun.
    mainQueue->post([finish, what]() mutable { finish(TextProcessingError::recognitionFailed(what)); });
  });
}

// Stores the whole result before delivering it, since deliver and sendRecognizedText read the
// members rather than a parameter. The sensitive rectangles are taken before the words are moved
// out of the result.
void EditorTextProcessor::accept(const std::optional<Uuid>& generationID, TextDetectionResult result) {
  detectedText_ = std::move(result.detectedText);
  redactRects_ = result.sensitiveRects();
  allTextRects_ = std::move(result.words);
  std::string text = joinedDetectedText(detectedText_);
  if (!text.empty() && history_) history_->recordDetectedText(text);
  deliver(generationID);
}

void EditorTextProcessor::deliver(const std::optional<Uuid>& generationID) {
  textProcessed_ = true;
  sink_.showRedactStatus("(found " + std::to_string(redactRects_.size()) + ")");
  if (generationID) {
    sendRecognizedText(*generationID);
    return;
  }
  // With automatic redaction off and no rectangles, the legacy document would gain nothing from a
  // reload. With redaction on, it is reloaded even for an empty result.
  if (!session_.autoRedactEnabled() && redactRects_.empty() && allTextRects_.empty()) {
    session_.legacyRecognitionFoundNothing();
    return;
  }
  sink_.reloadLegacyDocument(session_.beginLegacyOCRDocument());
}

std::optional<std::string> EditorTextProcessor::updateOCRPayload(const Uuid& generationID,
                                                                 std::uint64_t outputRevision,
                                                                 const std::vector<TextRect>& redactRects,
                                                                 const std::vector<TextRect>& textRects) {
  // One rectangle with a NaN or infinite value rejects the whole payload, because JSON has no such
  // numbers. An empty list is valid and becomes an empty array.
  auto list = [](const std::vector<TextRect>& rects) -> std::optional<nlohmann::json> {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& rect : rects) {
      if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
          !std::isfinite(rect.height)) {
        return std::nullopt;
      }
      array.push_back({{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}});
    }
    return array;
  };
  auto redact = list(redactRects);
  auto text = list(textRects);
  if (!redact || !text) return std::nullopt;
  nlohmann::json object = {{"generationID", generationID.string()},
                           {"outputRevision", outputRevision},
                           {"redactRects", std::move(*redact)},
                           {"textRects", std::move(*text)}};
  return object.dump();
}

void EditorTextProcessor::sendRecognizedText(const Uuid& generationID) {
  const bool enabled = session_.autoRedactEnabled();
  // The session supplies the revision that goes into the script. The builder captures locals by
  // reference, so it may only run during this call.
  session_.deliverRecognizedText(generationID, [&](std::uint64_t revision) -> std::optional<std::string> {
    std::optional<std::string> payload;
    if (enabled) {
      payload = updateOCRPayload(generationID, revision, redactRects_, allTextRects_);
    } else {
      // Sensitive words stay selectable but are not covered.
      std::vector<TextRect> text = allTextRects_;
      // With 2 sensitive rectangles and 5 others, the page gets 0 to cover and 7 as text; with
      // redaction enabled it gets 2 and 5.
      text.insert(text.end(), redactRects_.begin(), redactRects_.end());
      payload = updateOCRPayload(generationID, revision, {}, text);
    }
    if (!payload) return std::nullopt;
    return "void window.PictovaEditor.updateOCR(" + *payload + ");";
  });
}

void EditorTextProcessor::clearTextState() {
  detectedText_.clear();
  redactRects_.clear();
  allTextRects_.clear();
  textProcessed_ = false;
}

void EditorTextProcessor::startDeferredCaptureProcessing(const Uuid& generationID) {
  const double started = mainQueue_.uptime();
  processText(generationID, guard_.wrap([this, generationID, started](const std::optional<TextProcessingError>& error) {
    // A superseded request stays silent, since the newer one reports its own outcome; marking
    // recognition as failed here would be wrong for it.
    if (error && error->code == TextProcessingError::Code::superseded) return;
    if (error) {
      PLOG_ERROR("editor deferred text processing failed: {}", error->description());
      session_.textRecognitionFailed(generationID);
    }
    PLOG_DEBUG("editor deferred text processing elapsed: {}", formatElapsed(mainQueue_.uptime() - started));
  }));
}

void EditorTextProcessor::onRedactSettingsChanged(bool rulesChanged) {
  if (!rulesChanged) {
    // A new colour leaves the rectangles as they are, so no recognition is needed.
    sink_.applyRedactColorChange();
    return;
  }
  session_.redactionRulesChanged();
  // The generation is fixed now, so that a later failure is reported for the one this recognition
  // was started for. Without an active generation the legacy route is taken.
  const auto generationID = session_.activeCaptureGenerationID();
  processText(generationID, guard_.wrap([this, generationID](const std::optional<TextProcessingError>& error) {
    if (!error || error->code == TextProcessingError::Code::superseded) return;
    PLOG_ERROR("editor text reprocessing failed: {}", error->description());
    session_.textRecognitionFailed(generationID);
  }));
}

}  // namespace pictova
