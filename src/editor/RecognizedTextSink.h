#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/Uuid.h"
#include "image/PixelBuffer.h"
#include "text/TextDetection.h"

namespace pictova {

// The current image of an editor, as text processing reads it.
struct TextProcessingImage {
  std::shared_ptr<const PixelBuffer> bitmap;
  double pointWidth = 0;  // the image's width in points
};

// What text processing reads from the editor window. Main thread only.
class TextProcessingHost {
 public:
  virtual ~TextProcessingHost() = default;
  virtual std::optional<TextProcessingImage> currentImage() const = 0;
  virtual bool isRecoveringVisibleEditor() const = 0;
  // The four "settings.auto-redact.*" switches as they stand now.
  virtual DetectionRuleSwitches redactionRules() const = 0;
};

// Where recognised text shows in the editor window, outside the session's page bookkeeping.
// Main thread only.
class RecognizedTextSink {
 public:
  virtual ~RecognizedTextSink() = default;

  // The status label: "(found N)".
  virtual void showRedactStatus(const std::string& label) = 0;
  // Legacy page: reload the document so that it carries the rectangles and this identifier.
  virtual void reloadLegacyDocument(const Uuid& legacyOCRDocumentGenerationID) = 0;
  // Only the redaction colour changed: re-read the inspector, recolour the page's redaction
  // annotations, refresh the preset popup, schedule the debounced output update.
  virtual void applyRedactColorChange() = 0;
};

}  // namespace pictova
