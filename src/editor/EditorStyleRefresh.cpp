/*
 * Carries a changed look to the page by one of two routes. With an active capture generation in a
 * ready shell, the style goes out as a script tied to a new output revision. Otherwise it is
 * injected into the legacy document, or that document is rebuilt from the PNG text kept in
 * strBase64_. The canvas is resized before either route, and the cached screenshot is discarded
 * before a style script is sent.
 */
#include "editor/EditorStyleRefresh.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "editor/EditorPageScripts.h"
#include "editor/EditorRenderSettings.h"
#include "editor/EditorSession.h"
#include "editor/EditorWindowSizing.h"
#include "foundation/Log.h"
#include "foundation/NumberText.h"
#include "image/EditorImageState.h"
#include "style/LegacyDocument.h"
#include "style/PageStyle.h"

namespace pictova {

EditorStyleRefresh::EditorStyleRefresh(Dependencies dependencies) : d_(std::move(dependencies)) {}

std::optional<std::string> EditorStyleRefresh::updateStylePayload(const std::string& generationID,
                                                                  std::uint64_t revision, const std::string& style,
                                                                  const std::string& watermark) {
  // The JSON object accepts strings unchecked and throws only when it is turned into text, so it
  // can be built outside the try.
  const nlohmann::json payload{
      {"generationID", generationID}, {"outputRevision", revision}, {"style", style}, {"watermark", watermark}};
  try {
    return EditorPageScripts::updateStyle(payload);
  } catch (const nlohmann::json::exception& error) {
    // Text that is not UTF-8 (a watermark typed in another encoding) cannot go into JSON.
    PLOG_ERROR("unable to serialise the style update: {}", error.what());
    return std::nullopt;
  }
}

bool EditorStyleRefresh::pageAPIRoute() const {
  return d_.session.activeCaptureGenerationID().has_value() && d_.session.shellReady();
}

// Callers must have checked that there is a current image and that pageAPIRoute() holds, because
// both optionals are dereferenced here without a test.
void EditorStyleRefresh::sendStyle() {
  const auto& image = *d_.image.currentImage;
  const std::string style = d_.settings.styleSheet(image.pointWidth, image.pointHeight);
  const std::string generation = d_.session.activeCaptureGenerationID()->string();
  const std::string watermark = d_.settings.shownWatermark();
  d_.session.page().discardCachedScreenshot();
  // The revision is known only inside this callback, so the script is built there. It captures
  // locals by reference and therefore has to run before sendStyle returns. A payload that cannot
  // be serialised becomes an empty script.
  d_.session.dispatchRevision([&](std::uint64_t revision) {
    return updateStylePayload(generation, revision, style, watermark).value_or(std::string());
  });
}

void EditorStyleRefresh::refresh(bool reload) {
  if (!d_.image.currentImage) return;
  d_.sizing.updateWebViewSize(d_.settings, d_.image);
  PLOG_DEBUG("viewer loaded: {}", d_.image.currentPath.value_or("?"));
  if (pageAPIRoute()) {
    sendStyle();
    if (reload && d_.resendRecognizedText) d_.resendRecognizedText();
  } else if (reload) {
    // Rebuilds from the PNG text of the last legacy document; if none was ever loaded, this logs
    // an error and loads nothing.
    loadLegacyDocument(strBase64_);
  } else {
    const auto& image = *d_.image.currentImage;
    const std::string style = d_.settings.styleSheet(image.pointWidth, image.pointHeight);
    d_.session.page().discardCachedScreenshot();
    d_.session.page().evaluateJavaScript(legacyStyleScript(style, d_.settings.shownWatermark()), [](ScriptResult) {});
    // This route carries no revision number, so the session is asked for a debounced output update
    // instead.
    d_.session.scheduleDebouncedOutputUpdate();
  }
  PLOG_DEBUG("rendered");
}

void EditorStyleRefresh::resendStyleForced() {
  if (!d_.image.currentImage || !pageAPIRoute()) return;
  sendStyle();
}

bool EditorStyleRefresh::loadLegacyDocument(const std::optional<std::string>& pngBase64) {
  if (!d_.image.currentImage) return false;
  if (!pngBase64) {
    PLOG_ERROR("the legacy editor document has no image to show");
    return false;
  }
  // Kept for a later refresh(true), which has no PNG text of its own to pass.
  strBase64_ = pngBase64;
  const auto& image = *d_.image.currentImage;
  LegacyDocumentInputs inputs;
  inputs.documentGeneration = d_.session.legacyDocumentGenerationForReload();
  d_.settings.fillLegacyDocumentDefaults(inputs, d_.store);
  inputs.imageWidth = image.pointWidth;
  inputs.imageHeight = image.pointHeight;
  inputs.pngBase64 = *pngBase64;
  if (d_.recognizedText) {
    RecognizedTextRects rects = d_.recognizedText();
    inputs.sensitiveTextRects = std::move(rects.sensitive);
    inputs.recognisedTextRects = std::move(rects.all);
  }
  const std::string html =
      buildLegacyDocument(d_.settings.styleSheet(image.pointWidth, image.pointHeight), inputs);
  // Appending an empty path gives the folder a trailing slash, so relative links in the document
  // resolve inside it and not beside it. GLib returns null for a path that is not absolute.
  gchar* base = g_filename_to_uri((d_.resourceDirectory / "").c_str(), nullptr, nullptr);
  if (!base) {
    PLOG_ERROR("the editor resources folder has no URI: {}", d_.resourceDirectory.string());
    return false;
  }
  const std::string baseURI = base;
  // The URI is GLib's allocation; it is copied into a string first and then freed here.
  g_free(base);
  d_.session.page().loadDocument(html, baseURI);
  return true;
}

}  // namespace pictova
