#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/EditorDocumentState.h"
#include "editor/EditorSessionTypes.h"
#include "foundation/Uuid.h"
#include "image/EditorInputSnapshot.h"

namespace pictova {

// The editor input's JSON form: an object with exactly one key, the case name ("raw", "crop",
// "smartWrapArtifact"), whose value holds the case's values by label.
nlohmann::json editorInputToJSON(const EditorInputSnapshot& input);
// None, with the reason in *error, when the object is not such a form; an object with another
// number of keys than one gives "Invalid number of keys found, expected one.".
std::optional<EditorInputSnapshot> editorInputFromJSON(const nlohmann::json& value, std::string* error = nullptr);

// Whether a page document may be kept and put back into a page: version 1, at most 1000
// annotations with unique ids, finite positive rectangles and image size, every annotation within
// its type's rules, and at most 5 MiB of JSON.
bool isValidDocumentState(const nlohmann::json& state);
bool isValidDocumentState(const EditorDocumentState& state);

// One closed editor: the capture file, how its image was derived, its look (the render settings'
// JSON form) and its annotations when they were settled.
struct ReopenEditorEntry {
  Uuid id;
  std::uint64_t sequence = 0;
  std::filesystem::path rawSourceURL;
  EditorInputSnapshot editorInput;
  nlohmann::json renderSettings;
  std::optional<EditorDocumentState> documentState;

  // The smart-wrap file the entry owns, when its input is one.
  std::optional<std::filesystem::path> artifactFile() const;
  // The same look on the plain capture: input raw, no annotations.
  ReopenEditorEntry rawOnly() const;
};

// The screenshots closed last, oldest first, in memory only. While one of them is being reopened
// it stays in the list and is never evicted, so the list may then hold one more. Main thread.
class ReopenHistoryStore {
 public:
  static constexpr std::size_t maximumCount = 10;

  // Appends the entry; returns the entries evicted to keep the limit.
  std::vector<ReopenEditorEntry> add(ReopenEditorEntry entry);
  // The newest entry, now in progress; none when one is in progress already or the list is empty.
  std::optional<ReopenEditorEntry> beginReopen();
  // The reopened editor was shown: the entry leaves the list (returned). None and no change for
  // an id that is not in progress.
  std::optional<ReopenEditorEntry> finishReopen(const Uuid& id);
  // The reopened editor could not be shown: the entry stays; returns what the limit evicts now.
  std::vector<ReopenEditorEntry> cancelReopen(const Uuid& id);
  bool clearReopenInProgress(const Uuid& id);

  // 1 for the first entry of the process, then 2, 3 and so on.
  std::uint64_t nextSequence() { return ++lastSequence_; }

  const std::vector<ReopenEditorEntry>& entries() const { return entries_; }
  const std::optional<Uuid>& reopenInProgressID() const { return reopenInProgressID_; }

 private:
  std::vector<ReopenEditorEntry> trimTo(std::size_t limit);

  std::vector<ReopenEditorEntry> entries_;
  std::optional<Uuid> reopenInProgressID_;
  std::uint64_t lastSequence_ = 0;
};

// Deletes what evicted entries leave on disk: their smart-wrap files, and their capture files
// when those are ours (inside privateRoot). Errors are ignored.
void deleteEvictedFiles(const std::vector<ReopenEditorEntry>& evicted, const std::filesystem::path& privateRoot);

// What an editor knows about itself when its window closes.
struct ClosedEditorState {
  std::filesystem::path rawFile;
  std::optional<EditorDocumentState> cachedDocumentState;
  // The context the close finalization settled on, else the active input with the settings shown.
  std::optional<EditorRenderContextSnapshot> finalizedHistoryContext;
  std::optional<EditorRenderContextSnapshot> currentContext;
  // The settings shown at close, for an entry without a usable context or document.
  nlohmann::json currentRenderSettings;
};

// The entry a closed editor leaves: with a valid document and a context, that context and the
// document; otherwise the plain capture with the settings shown at close.
ReopenEditorEntry makeReopenEntry(ReopenHistoryStore& store, const ClosedEditorState& closed);

}  // namespace pictova
