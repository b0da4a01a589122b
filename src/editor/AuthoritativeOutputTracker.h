#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/EditorImage.h"
#include "editor/EditorSessionTypes.h"
#include "foundation/Uuid.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class EditorInputArtifacts;
class EditorPageView;
class EditorSessionHost;
struct ScriptResult;

// What the page was asked to show and what it confirmed: output revisions, document serials,
// the serial and render context in force for each revision, the newest document state, and
// from these the images that belong to a known page state (the last output, the ready output
// image and the authoritative image/state pair). The latest document serial only grows, except
// when a restoration puts a saved document in place; revisions grow by one per request.
// Main thread.
class AuthoritativeOutputTracker {
 public:
  // What the tracker asks of the session it belongs to.
  class Context {
   public:
    virtual ~Context() = default;
    virtual const std::optional<Uuid>& activeCaptureGenerationID() const = 0;
    virtual bool disappeared() const = 0;
    // A capture load is pending, or the page's pointer, tool or selection holds the output back.
    virtual bool outputRefreshHeld() const = 0;
    virtual bool automaticRedactionProcessing() const = 0;
    // Revisions other parts still wait for (render barriers, the redaction's revision).
    virtual std::vector<std::uint64_t> revisionsInUse() const = 0;
  };

  AuthoritativeOutputTracker(Context& context, EditorPageView& page, EditorSessionHost& host,
                             EditorInputArtifacts& artifacts);
  AuthoritativeOutputTracker(const AuthoritativeOutputTracker&) = delete;
  AuthoritativeOutputTracker& operator=(const AuthoritativeOutputTracker&) = delete;

  // Revisions and serials -----------------------------------------------------------------------
  // A new capture generation: everything back to 0 and empty.
  void reset();
  // "captureReady": the page shows revision and serial, both as requested and as painted.
  void captureShown(std::uint64_t revision, std::uint64_t serial);
  std::uint64_t beginOutputRevision();
  // "renderReady": the serial the page painted, then the revision (ignored unless it is the
  // latest requested one; false then).
  void renderedSerial(std::uint64_t serial) { latestReadyDocumentSerial_ = serial; }
  bool acceptRenderedRevision(std::uint64_t revision);
  // False (and nothing logged) unless the revision is the latest requested one.
  bool markOutputRevisionFailed(std::uint64_t revision, const std::optional<std::string>& error);
  void raiseLatestDocumentSerial(std::uint64_t serial);
  // Legacy route: the rebuilt document shows everything requested so far.
  void legacyDocumentShown() { latestReadyOutputRevision_ = latestRequestedOutputRevision_; }
  // The serial a "renderReady" for the revision stands for: the reported one, else the one
  // recorded for the revision, else the latest.
  std::uint64_t renderedSerialFor(std::uint64_t revision, std::optional<std::uint64_t> reported) const;
  bool isCurrentPair(std::uint64_t revision, std::uint64_t serial) const;
  // The page shows exactly this document: everything requested is painted, with this serial.
  bool showsDocument(std::uint64_t serial) const;
  void pruneRevisionBookkeeping();

  // Document states and what the reopen history records --------------------------------------
  // "documentStateSnapshot": taken unless older than the cached state.
  bool offerDocumentState(EditorDocumentState state);
  // A restoration puts a saved document in place: the page takes its serial, whatever it was.
  void rebaseOnRestoredDocument(EditorDocumentState state);
  // A flush read this document with this render context; refused (false) when it is older than
  // the latest serial or the cached state.
  bool takeFlushedDocumentState(EditorDocumentState state, std::optional<EditorRenderContextSnapshot> context);
  // The history records this pair's document and context.
  void settleHistoryOn(const AuthoritativeEditorOutput& output);
  void settleHistoryContext(std::optional<EditorRenderContextSnapshot> context) { finalizedHistoryContext_ = std::move(context); }
  // No document (and, with clearContext, no context) for the history.
  void dropHistoryDocument(bool clearContext);

  // Outputs -------------------------------------------------------------------------------------
  void refreshAuthoritativeOutputIfPossible();
  EditorImage readyOutputImage() const;
  // A drag starts: the authoritative pair is recorded when it shows what is current.
  bool recordDraggedOutputIfCurrent();
  std::optional<AuthoritativeEditorOutput> takeDraggedOutput();

  std::uint64_t latestRequestedOutputRevision() const { return latestRequestedOutputRevision_; }
  std::uint64_t latestReadyOutputRevision() const { return latestReadyOutputRevision_; }
  std::optional<std::uint64_t> failedOutputRevision() const { return failedOutputRevision_; }
  std::uint64_t latestDocumentSerial() const { return latestDocumentSerial_; }
  std::uint64_t latestReadyDocumentSerial() const { return latestReadyDocumentSerial_; }
  std::optional<std::uint64_t> serialForRevision(std::uint64_t revision) const;
  std::optional<EditorRenderContextSnapshot> renderContextForRevision(std::uint64_t revision) const;
  const std::map<std::uint64_t, std::uint64_t>& outputRevisionDocumentSerials() const {
    return outputRevisionDocumentSerials_;
  }
  const std::map<std::uint64_t, EditorRenderContextSnapshot>& renderContextsByRevision() const {
    return renderContextsByRevision_;
  }
  const std::optional<EditorDocumentState>& cachedDocumentState() const { return cachedDocumentState_; }
  const std::optional<EditorRenderContextSnapshot>& finalizedHistoryContext() const { return finalizedHistoryContext_; }
  EditorImage lastOutputImage() const { return lastOutputImage_; }
  std::optional<std::uint64_t> lastOutputRevision() const { return lastOutputRevision_; }
  const std::optional<AuthoritativeEditorOutput>& authoritativeEditorOutput() const { return authoritativeEditorOutput_; }
  const std::optional<AuthoritativeEditorOutput>& draggedAuthoritativeOutput() const { return draggedAuthoritativeOutput_; }

 private:
  void snapshotArrived(const std::optional<Uuid>& generationID, std::uint64_t revision, std::uint64_t serial,
                       EditorImage image);
  void versionArrived(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial, const EditorImage& image,
                      const ScriptResult& reply);
  void takeOutput(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial, const EditorImage& image);
  bool stillCurrent(const std::optional<Uuid>& generationID, std::uint64_t revision, std::uint64_t serial) const;

  Context& context_;
  EditorPageView& page_;
  EditorSessionHost& host_;
  EditorInputArtifacts& artifacts_;

  std::uint64_t latestRequestedOutputRevision_ = 0;
  std::uint64_t latestReadyOutputRevision_ = 0;
  std::optional<std::uint64_t> failedOutputRevision_;
  std::uint64_t latestDocumentSerial_ = 0;
  std::uint64_t latestReadyDocumentSerial_ = 0;
  std::map<std::uint64_t, std::uint64_t> outputRevisionDocumentSerials_;
  std::map<std::uint64_t, EditorRenderContextSnapshot> renderContextsByRevision_;

  std::optional<EditorDocumentState> cachedDocumentState_;
  std::optional<EditorRenderContextSnapshot> finalizedHistoryContext_;
  EditorImage lastOutputImage_;
  std::optional<std::uint64_t> lastOutputRevision_;
  std::optional<AuthoritativeEditorOutput> authoritativeEditorOutput_;
  std::optional<AuthoritativeEditorOutput> draggedAuthoritativeOutput_;

  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
