#pragma once

#include <cstdint>
#include <optional>

#include "editor/EditorSessionTypes.h"
#include "foundation/Uuid.h"

namespace pictova {

// Whether the page has applied the redaction rectangles of the latest text recognition: the one
// automatic-redaction state of an editor, with the revision that carries the rectangles and, on
// the legacy route, the document rebuilt to carry them. Each operation is named for what
// happened; the state changes only through them. Main thread.
class AutomaticRedaction {
 public:
  // The user's switch (the inspector's check box).
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  AutomaticRedactionState state() const { return state_; }
  std::optional<std::uint64_t> revision() const { return revision_; }
  const std::optional<Uuid>& legacyOCRDocumentGenerationID() const { return legacyOCRDocumentGenerationID_; }
  // Enabled and not yet applied: exports that require redaction wait, the ready image is held.
  bool isProcessing() const { return enabled_ && state_ == AutomaticRedactionState::processing; }

  // A new capture generation starts: nothing recognised for it yet.
  void captureGenerationReset();
  // The page shows the capture ("captureReady"): recognition is still to come when enabled.
  void captureShown();
  // The recognised text went to the page with this revision.
  void recognizedTextSent(std::uint64_t revision);
  // That page call could not be built or evaluated. Only an enabled redaction fails with it.
  void recognizedTextDeliveryFailed();
  // Text recognition itself failed.
  void recognitionFailed();
  // The detection rules changed; a new recognition follows.
  void rulesChanged();
  // Legacy route: recognition found nothing to show and redaction is off.
  void legacyRecognitionFoundNothing();
  // Legacy route: the document is rebuilt under a new identifier to carry the rectangles of this
  // revision. Returns the identifier the rebuilt document will name in its "windowload".
  Uuid beginLegacyOCRDocument(std::uint64_t revision);
  // A legacy document finished loading; true when it was the one carrying the rectangles.
  bool legacyDocumentShown(const Uuid& documentGenerationID);
  // The page confirmed a render; the redaction is applied once it covers its revision.
  void revisionRendered(std::uint64_t revision);

 private:
  bool enabled_ = false;
  AutomaticRedactionState state_ = AutomaticRedactionState::idle;
  std::optional<std::uint64_t> revision_;
  std::optional<Uuid> legacyOCRDocumentGenerationID_;
};

}  // namespace pictova
