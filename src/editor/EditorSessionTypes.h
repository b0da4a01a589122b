#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/EditorDocumentState.h"
#include "editor/EditorImage.h"
#include "foundation/Uuid.h"

namespace pictova {

enum class AutomaticRedactionState { idle, processing, ready, failed };

enum class EditorCaptureLoadError {
  shellUnavailable,
  imageUnavailable,
  imageEncodingFailed,
  javaScriptFailed,
  timedOut,
  webContentTerminated,
};

enum class EditorExportError {
  automaticRedactionFailed,
  automaticRedactionTimedOut,
  renderTimedOut,
  cancelled,
  snapshotFailed,
};

const char* toString(AutomaticRedactionState state);
const char* toString(EditorCaptureLoadError error);
const char* toString(EditorExportError error);

// How the editor's current image was derived and styled when a revision was requested. The
// editor input and render settings are kept in their JSON form; artifactFile names the
// smart-wrap file the input refers to, when it does.
struct EditorRenderContextSnapshot {
  nlohmann::json editorInput;
  nlohmann::json renderSettings;
  std::optional<std::filesystem::path> artifactFile;

  bool operator==(const EditorRenderContextSnapshot&) const = default;
};

// A "renderReady" that meets all three values releases whoever waits on the barrier.
struct EditorRenderBarrier {
  Uuid generationID;
  std::uint64_t renderRevision = 0;
  std::uint64_t documentSerial = 0;

  bool operator==(const EditorRenderBarrier&) const = default;
};

// A snapshot taken while the page showed exactly renderRevision and documentSerial of
// generationID, together with the document of that serial and the context of that revision.
// Names one painted page state (capture generation, output revision, document serial), so that
// snapshot requests for the same state can share a snapshot.
std::string snapshotJoinKey(const std::optional<Uuid>& generationID, std::uint64_t revision, std::uint64_t serial);

struct AuthoritativeEditorOutput {
  Uuid generationID;
  EditorImage image;
  std::uint64_t renderRevision = 0;
  std::uint64_t documentSerial = 0;
  EditorDocumentState documentState;
  EditorRenderContextSnapshot renderContext;
};

// Either an image or the reason there is none.
struct EditorExportResult {
  EditorImage image;
  std::optional<EditorExportError> error;

  static EditorExportResult success(EditorImage i) { return {std::move(i), std::nullopt}; }
  static EditorExportResult failure(EditorExportError e) { return {nullptr, e}; }
};

}  // namespace pictova
