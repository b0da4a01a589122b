#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/TextRect.h"

namespace pictova {

class EditorRenderSettings;
class EditorSession;
class EditorWindowSizing;
class SettingsStore;
struct EditorImageState;

// Recognised text of the current image, as the page documents carry it.
struct RecognizedTextRects {
  std::vector<TextRect> sensitive;  // what automatic redaction covers
  std::vector<TextRect> all;        // every recognised line
};

// Brings the page's look up to date after a render-setting change: resizes the canvas and sends
// the new style sheet and watermark, through the page API (a new output revision) when a capture
// generation is shown in the page shell, else into the legacy document (or by rebuilding it).
// Main thread.
class EditorStyleRefresh {
 public:
  struct Dependencies {
    EditorSession& session;
    EditorImageState& image;
    EditorRenderSettings& settings;
    SettingsStore& store;
    EditorWindowSizing& sizing;
    // Folder of the page resources; the legacy document's base.
    std::filesystem::path resourceDirectory;
    // The recognised text of the current image.
    std::function<RecognizedTextRects()> recognizedText;
    // Sends the recognised text to the generation's page again.
    std::function<void()> resendRecognizedText;
  };

  explicit EditorStyleRefresh(Dependencies dependencies);

  // reload: a full reload (the legacy document is rebuilt; the page API also gets the text again).
  void refresh(bool reload);
  // The page API call with a new revision, also when nothing changed (a retry).
  void resendStyleForced();
  // Builds the whole legacy document for the current image and loads it; false when there is no
  // image or no page encoding of it.
  bool loadLegacyDocument(const std::optional<std::string>& pngBase64);
  // The base64 PNG the last legacy document was built with.
  const std::optional<std::string>& strBase64() const { return strBase64_; }

  // The updateStyle payload for a revision; none when it cannot be serialised.
  static std::optional<std::string> updateStylePayload(const std::string& generationID, std::uint64_t revision,
                                                       const std::string& style, const std::string& watermark);

 private:
  bool pageAPIRoute() const;
  void sendStyle();

  Dependencies d_;
  std::optional<std::string> strBase64_;
};

}  // namespace pictova
