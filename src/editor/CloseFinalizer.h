#pragma once

#include "editor/EditorImage.h"
#include "editor/ExportPolicy.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class EditorExporter;
class EditorSession;
class EditorWindowControl;
class SettingsStore;

// What happens when the user closes an editor: the window vanishes at once, but the editor stays
// until it has archived its latest image (when "settings.save-screenshot" is on) and settled the
// document the reopen history records; then it closes the window itself. Main thread only.
class CloseFinalizer {
 public:
  struct Dependencies {
    EditorSession& session;
    const SettingsStore& settings;
    EditorWindowControl& window;
    EditorExporter& exporter;  // the archive writer and the file name
  };
  static constexpr double kExportSeconds = 3.0;
  static constexpr const char* kArchiveFailedText = "Unable to archive the latest screenshot.";

  explicit CloseFinalizer(Dependencies dependencies);
  CloseFinalizer(const CloseFinalizer&) = delete;
  CloseFinalizer& operator=(const CloseFinalizer&) = delete;

  // Asked by the window before it closes. False: the editor closes the window itself later
  // (EditorWindowControl::closeWindow), after the finalization. eligibleForReopenHistory: the
  // editor's image will be recorded in the reopen history.
  bool shouldAllowUserClose(bool eligibleForReopenHistory);
  // The editor's view is about to go: archives the last image of an editor closed without a
  // finalization.
  void viewWillDisappear();

  bool closeFinalizationInProgress() const { return closeFinalizationInProgress_; }

 private:
  void finalizeEligible(bool save);
  void flushed(bool flushSucceeded, bool save);
  void settleOnLastPair(bool archive, const char* usedMessage);
  void finalizeNotEligible();
  void archive(EditorImage image);
  void finish();

  EditorSession& session_;
  const SettingsStore& settings_;
  EditorWindowControl& window_;
  EditorExporter& exporter_;
  ExportPolicy policy_;
  bool closeFinalizationInProgress_ = false;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
