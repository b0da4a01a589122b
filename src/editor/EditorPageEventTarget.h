#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "foundation/Uuid.h"

namespace pictova {

// The page's protocol events, decoded and checked for shape by EditorPageEventRouter, as the
// editor session takes them. An optional identifier is absent when the page's text does not
// parse; it then matches only a field of the session that is absent too.
class EditorPageEventTarget {
 public:
  virtual ~EditorPageEventTarget() = default;

  virtual void editorReady(const std::optional<Uuid>& shellGenerationID) = 0;
  virtual void webImageDecoded(const std::optional<Uuid>& generationID) = 0;
  virtual void captureReady(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial) = 0;
  virtual void captureFailed(const std::optional<Uuid>& generationID) = 0;
  virtual void renderReady(const Uuid& generationID, std::uint64_t revision, std::optional<std::uint64_t> serial) = 0;
  virtual void restorationFailed(const Uuid& generationID, std::uint64_t revision) = 0;
  virtual void outputChanged(const std::optional<Uuid>& generationID, std::uint64_t serial) = 0;
  virtual void documentChanged(const std::optional<Uuid>& generationID, std::uint64_t serial) = 0;
  // The whole payload: it is parsed against the active generation.
  virtual void documentStateSnapshot(const nlohmann::json& payload) = 0;
  virtual void outputReady(const std::optional<Uuid>& generationID) = 0;
  virtual void windowLoaded(const Uuid& documentGenerationID) = 0;
  // The pointer, tool or selection that held the output back let go of it.
  virtual void pageInteractionEnded() = 0;
};

}  // namespace pictova
