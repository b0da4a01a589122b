#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Uuid.h"
#include "image/PixelBuffer.h"
#include "text/TextDetection.h"

namespace pictova {

// The automatic-redaction progress this side moves the editor session to.
enum class TextRedactionState { processing, ready, failed };

// The current image of an editor, as text processing reads it.
struct TextProcessingImage {
  std::shared_ptr<const PixelBuffer> bitmap;
  double pointWidth = 0;  // the image's width in points
};

// What text processing reads from the editor. Main thread only.
class TextProcessingHost {
 public:
  virtual ~TextProcessingHost() = default;
  virtual std::optional<TextProcessingImage> currentImage() const = 0;
  virtual bool isRecoveringVisibleEditor() const = 0;
  virtual std::optional<Uuid> activeCaptureGenerationID() const = 0;
  virtual bool autoRedactEnabled() const = 0;
  // The four "settings.auto-redact.*" switches as they stand now.
  virtual DetectionRuleSwitches redactionRules() const = 0;
};

// Where recognised text and the redaction progress go: the editor session, its page and its
// window. Main thread only.
class RecognizedTextSink {
 public:
  virtual ~RecognizedTextSink() = default;

  // The status label: "(found N)".
  virtual void showRedactStatus(const std::string& label) = 0;

  // Output revisions and the automatic-redaction state of the session.
  virtual std::uint64_t beginOutputRevision() = 0;
  virtual void setAutomaticRedactionRevision(std::uint64_t revision) = 0;
  virtual void setAutomaticRedactionState(TextRedactionState state) = 0;
  // error absent: the payload could not be serialised.
  virtual void markOutputRevisionFailed(std::uint64_t revision, const std::optional<std::string>& error) = 0;
  virtual void drainExportWaiters() = 0;
  virtual void refreshAuthoritativeOutputIfPossible() = 0;

  // The page: drop the cached snapshot, run a script (done gets the error, or nothing on success).
  virtual void discardCachedSnapshot() = 0;
  virtual void evaluatePageScript(const std::string& script,
                                  std::function<void(const std::optional<std::string>& error)> done) = 0;
  // Legacy page: reload the document so that it carries the rectangles and this identifier.
  virtual void reloadLegacyDocument(const Uuid& legacyOCRDocumentGenerationID) = 0;

  // The redaction settings popover's effects outside text processing.
  virtual void setShareButtonEnabled(bool enabled) = 0;
  // Only the redaction colour changed: re-read the inspector, recolour the page's redaction
  // annotations, refresh the preset popup, schedule the debounced output update.
  virtual void applyRedactColorChange() = 0;
};

}  // namespace pictova
