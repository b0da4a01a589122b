#include "editor/DocumentFlush.h"

#include "editor/EditorSession.h"
#include "editor/ExportWaiters.h"

namespace pictova {

const AuthoritativeEditorOutput* DocumentFlush::currentAuthoritativeOutput(const EditorSession& session) {
  const auto& output = session.output().authoritativeEditorOutput();
  const auto& generation = session.activeCaptureGenerationID();
  if (!output || !generation || output->generationID != *generation || !output->image) return nullptr;
  const std::uint64_t requested = session.latestRequestedOutputRevision();
  if (output->renderRevision != requested || session.latestReadyOutputRevision() != requested ||
      session.failedOutputRevision() == requested) {
    return nullptr;
  }
  if (output->documentSerial != session.latestDocumentSerial() ||
      output->documentSerial != session.latestReadyDocumentSerial()) {
    return nullptr;
  }
  // Without redaction applied the waiters decide: they wait for it, or tell the user.
  if (session.autoRedactEnabled() && session.automaticRedactionState() != AutomaticRedactionState::ready) {
    return nullptr;
  }
  return &*output;
}

void DocumentFlush::flushAndExport(bool allowUnredacted, Completion completion) {
  session_.flushDocumentState(
      true, guard_.wrap([this, allowUnredacted, completion = std::move(completion)](bool flushed) mutable {
        if (flushed) {
          if (const AuthoritativeEditorOutput* output = currentAuthoritativeOutput(session_)) {
            EditorImage image = output->image;
            session_.settleHistoryOnAuthoritativeOutput();
            completion(EditorExportResult::success(std::move(image)));
            return;
          }
        }
        // The flushed document is painted (or the flush failed): its picture comes through the
        // waiters, which take it only once the page shows everything it was asked for.
        exportImage(allowUnredacted, std::move(completion));
      }));
}

void DocumentFlush::exportImage(bool allowUnredacted, Completion completion) {
  auto answer = guard_.wrap([completion = std::move(completion)](EditorExportResult result) { completion(std::move(result)); });
  if (allowUnredacted) {
    policy_.exportWithFallback(true, exportSeconds_, std::move(answer));
  } else {
    session_.exportWaiters().waitForExport(true, exportSeconds_, std::move(answer));
  }
}

}  // namespace pictova
