#pragma once

#include <functional>

#include "editor/EditorSessionTypes.h"
#include "editor/ExportPolicy.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class EditorSession;

// The image of an export whose document the reopen history records (copy and close, save): the
// page's document is read and painted first, so that the image and the document belong
// together. The last authoritative pair is taken only while it shows exactly what the page was
// last asked for, redaction included; otherwise the export waits for that picture, so that
// neither a late annotation nor a redaction the page was asked to draw can be missing from it.
class DocumentFlush {
 public:
  using Completion = std::function<void(EditorExportResult)>;
  static constexpr double kExportSeconds = 3.0;

  // exportSeconds: how long the export may wait for the picture (a command without a user
  // waiting on the window may give a large canvas more time).
  explicit DocumentFlush(EditorSession& session, double exportSeconds = kExportSeconds)
      : session_(session), policy_(session), exportSeconds_(exportSeconds) {}
  DocumentFlush(const DocumentFlush&) = delete;
  DocumentFlush& operator=(const DocumentFlush&) = delete;

  // allowUnredacted: when automatic redaction is unavailable the export may go on with what is
  // shown (and says so with a bezel); otherwise it fails. The completion runs once, on the main
  // thread, unless this object is destroyed first.
  void flushAndExport(bool allowUnredacted, Completion completion);

  // The export image without a flush: through the export policy when an unredacted image is
  // allowed, else through a waiter that requires automatic redaction.
  void exportImage(bool allowUnredacted, Completion completion);

  // The authoritative pair when it is the picture of the latest requested revision and document
  // serial of the active generation, with automatic redaction applied when it is on; else none.
  static const AuthoritativeEditorOutput* currentAuthoritativeOutput(const EditorSession& session);

 private:
  EditorSession& session_;
  ExportPolicy policy_;
  double exportSeconds_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
