/*
 * Tracks one state through idle, processing, ready and failed as events arrive, with an optional
 * pending revision that decides when the wait ends. A render that reaches the pending revision, or
 * the load of the expected legacy document, sets ready and clears it.
 */
#include "editor/AutomaticRedaction.h"

namespace pictova {

void AutomaticRedaction::captureGenerationReset() {
  state_ = AutomaticRedactionState::idle;
  revision_.reset();
}

void AutomaticRedaction::captureShown() {
  state_ = enabled_ ? AutomaticRedactionState::processing : AutomaticRedactionState::ready;
}

void AutomaticRedaction::recognizedTextSent(std::uint64_t revision) {
  if (enabled_) {
    state_ = AutomaticRedactionState::processing;
    revision_ = revision;
  } else {
    state_ = AutomaticRedactionState::ready;
  }
}

void AutomaticRedaction::recognizedTextDeliveryFailed() {
  // With redaction off nothing was to be covered: the text rectangles are lost, not the export's
  // safety, so exports go on as before.
  if (enabled_) state_ = AutomaticRedactionState::failed;
}

void AutomaticRedaction::recognitionFailed() { state_ = AutomaticRedactionState::failed; }

void AutomaticRedaction::rulesChanged() {
  state_ = enabled_ ? AutomaticRedactionState::processing : AutomaticRedactionState::ready;
}

void AutomaticRedaction::legacyRecognitionFoundNothing() { state_ = AutomaticRedactionState::ready; }

Uuid AutomaticRedaction::beginLegacyOCRDocument(std::uint64_t revision) {
  revision_ = revision;
  legacyOCRDocumentGenerationID_ = Uuid::generate();
  return *legacyOCRDocumentGenerationID_;
}

bool AutomaticRedaction::legacyDocumentShown(const Uuid& documentGenerationID) {
  // An empty optional compares unequal to a value, so a load nobody awaits, or a second report of
  // the same one, changes nothing.
  if (legacyOCRDocumentGenerationID_ != documentGenerationID) return false;
  legacyOCRDocumentGenerationID_.reset();
  state_ = AutomaticRedactionState::ready;
  revision_.reset();
  return true;
}

void AutomaticRedaction::revisionRendered(std::uint64_t revision) {
  // Order counts, not equality: with revision 7 pending, a render of 6 is ignored, while 7 or 9
  // ends the wait.
  if (!revision_ || revision < *revision_) return;
  state_ = AutomaticRedactionState::ready;
  revision_.reset();
}

}  // namespace pictova
