/*
 * Decides whether a window may close right away or must first wait for asynchronous work. In the
 * second case the window is hidden, the document is flushed or an image is exported, and each path
 * ends in finish(), which closes the window. closeFinalizationInProgress_ lets one finalization
 * run at a time, and the session's disappeared mark keeps viewWillDisappear from archiving again
 * afterwards.
 */
#include "editor/CloseFinalizer.h"

#include "editor/EditorExporter.h"
#include "editor/EditorSession.h"
#include "editor/EditorWindowControl.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"

namespace pictova {

CloseFinalizer::CloseFinalizer(Dependencies d)
    : session_(d.session), settings_(d.settings), window_(d.window), exporter_(d.exporter), policy_(d.session) {}

bool CloseFinalizer::shouldAllowUserClose(bool eligibleForReopenHistory) {
  if (session_.disappeared()) return true;
  const bool save = settings_.readBool("settings.save-screenshot", true);
  if (eligibleForReopenHistory) {
    // A repeated close request is refused while a finalization runs, since finish() will close the
    // window. Without a window there is nothing to hide, so the close goes through.
    if (closeFinalizationInProgress_) return false;
    if (!window_.hasWindow()) return true;
    closeFinalizationInProgress_ = true;
    window_.hideForClosing();
    finalizeEligible(save);
    return false;
  }
  if (save && !session_.readyOutputImage()) {
    if (closeFinalizationInProgress_) return false;
    if (!window_.hasWindow()) return true;
    closeFinalizationInProgress_ = true;
    window_.hideForClosing();
    finalizeNotEligible();
    return false;
  }
  // The archive, when wanted, happens as the view disappears.
  return true;
}

void CloseFinalizer::finalizeEligible(bool save) {
  // The history needs the document either way; a rendered pair only when it is archived too.
  session_.flushDocumentState(save, guard_.wrap([this, save](bool flushSucceeded) { flushed(flushSucceeded, save); }));
}

void CloseFinalizer::flushed(bool flushSucceeded, bool save) {
  // After a failed flush no new export is tried; the history and the archive settle for what was
  // last known.
  if (!flushSucceeded) {
    settleOnLastPair(save, "close finalization used the last authoritative editor image/state pair");
    finish();
    return;
  }
  if (!save) {
    finish();
    return;
  }
  policy_.exportWithFallback(false, kExportSeconds, guard_.wrap([this](EditorExportResult result) {
    if (result.image) {
      archive(std::move(result.image));
    } else {
      settleOnLastPair(true, "archived the last authoritative editor image/state pair");
    }
    finish();
  }));
}

void CloseFinalizer::settleOnLastPair(bool archiveImage, const char* usedMessage) {
  // The archived image comes from the very pair the history was just settled on, so the two agree.
  if (auto pair = session_.settleHistoryOnAuthoritativeOutput()) {
    if (archiveImage) archive(pair->image);
    PLOG_INFO("{}", usedMessage);
    return;
  }
  // The history gets the plain screenshot; the archive gets what was last shown.
  if (archiveImage) {
    if (EditorImage last = session_.output().lastOutputImage()) archive(std::move(last));
  }
  PLOG_ERROR("close finalization fell back to raw-only reopen history");
}

void CloseFinalizer::finalizeNotEligible() {
  policy_.exportWithFallback(false, kExportSeconds, guard_.wrap([this](EditorExportResult result) {
    if (result.image) {
      archive(std::move(result.image));
    } else if (EditorImage last = session_.output().lastOutputImage()) {
      archive(std::move(last));
      PLOG_INFO("archived last ready editor output after close finalization timeout");
    } else {
      session_.notifier().showBezel(kArchiveFailedText, "no-image");
      PLOG_ERROR("close finalization failed without a ready editor output");
    }
    finish();
  }));
}

void CloseFinalizer::viewWillDisappear() {
  if (session_.disappeared() || !settings_.readBool("settings.save-screenshot", true)) return;
  if (EditorImage last = session_.output().lastOutputImage()) {
    archive(std::move(last));
    return;
  }
  // With no output image at hand the page is asked for a picture, and the session is marked only
  // when one arrives.
  session_.page().getScreenshot(true, guard_.wrap([this](EditorImage image, std::optional<ScreenshotFailure>) {
    if (!image) return;
    session_.markDisappeared();
    archive(std::move(image));
  }));
}

void CloseFinalizer::archive(EditorImage image) { exporter_.archiveImage(std::move(image)); }

void CloseFinalizer::finish() {
  // Marked before closeWindow: if the closing window asks again, shouldAllowUserClose answers
  // true, and viewWillDisappear returns without a second archive.
  session_.markDisappeared();
  closeFinalizationInProgress_ = false;
  window_.closeWindow();
}

}  // namespace pictova
