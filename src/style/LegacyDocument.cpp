/*
 * Assembles the editor page as one HTML string, from the style sheet, the PNG as a data URL, and
 * settings passed as JavaScript globals. Settings are first reduced to known values, then the text
 * rectangles are sorted into redacted and plain ones, and finally the pieces are appended in
 * document order. That order matters: the globals come before the page scripts that are loaded
 * later, and the scripts come after the elements of the page body. The element ids written here
 * are also the ones legacyStyleScript looks up when it restyles a loaded page.
 */
#include "style/LegacyDocument.h"

#include <nlohmann/json.hpp>

#include "foundation/NumberText.h"
#include "style/PageText.h"

namespace pictova {
namespace {

// Rectangles arrive with a bottom-left origin while SVG measures y downwards, so y is flipped to
// the top edge: with H = 100, a rectangle at y = 10 of height 20 is written at y = 70. The zero
// fill opacity keeps the element invisible unless a style changes it.
std::string rectElement(const TextRect& r, bool redacted, double H) {
  return std::string("<rect\n  class=\"text-rects ocr-text-rect ") + (redacted ? "redacted" : "") +
         "\"\n  fill=\"black\"\n  fill-opacity=\"0\"\n  x=\"" + formatDouble(r.x) + "\"\n  y=\"" +
         formatDouble(H - r.y - r.height) + "\"\n  width=\"" + formatDouble(r.width) + "\"\n  height=\"" +
         formatDouble(r.height) + "\"\n/>";
}

// Returns the value only when it equals an allowed word exactly, case included; otherwise the
// fallback is used.
std::string oneOf(const std::string& value, std::initializer_list<const char*> allowed, const char* fallback) {
  for (const char* candidate : allowed)
    if (value == candidate) return value;
  return fallback;
}

// Compact JSON for a <script> element; "{}" when it cannot be serialised.
std::string scriptJSON(const nlohmann::json& value) {
  // dump() throws when a string is not valid UTF-8. Falling back to an empty object keeps the
  // assignment in the page valid JavaScript, so the rest of that script block still runs.
  try {
    return scriptSafeJSON(value.dump());
  } catch (const nlohmann::json::exception&) {
    return "{}";
  }
}

// The editor page's scripts in the order they load; viewer.html lists the same files in the same
// order (a page test checks that both lists name every script of the editor folder).
constexpr const char* kPageScripts[] = {
    "text.js",     "arrow.js",   "redact.js",  "shape.js", "shadow.js", "document.js",
    "bridge.js",   "pictures.js", "pump.js",   "editor.js", "view.js",  "tools.js",
    "input.js",    "commands.js", "capture.js", "legacy.js", "shell.js", "draw.js",
};

// Closes the watermark, wrapper and target elements, in that order, which buildLegacyDocument
// leaves open. A change to the nesting there has to be matched here.
constexpr const char* kBeforeScripts =
    "\n      </div>\n    </div>\n  </div>\n\n  <div id=\"draw-canvas\">\n  </div>\n\n";

// Reports double clicks to the hosting program through the "events" message handler. The test on
// the target element comes first, so a click on the padding is reported even while text is
// selected or redact mode is on.
constexpr const char* kAfterScripts =
    "\n  <script>\n    "
    "console.log(\"Loaded\")\n\n    function triggerDblClick() {\n      "
    "window.webkit.messageHandlers.events.postMessage({name: 'dblclick'});\n    }\n\n    "
    "document.addEventListener('dblclick', function (e) {\n      // Double click on the padding area should always "
    "trigger the dblclick event\n      if (e.target.id === 'target') {\n        triggerDblClick();\n        "
    "return;\n      }\n\n      // Double click on text in image should select the text.\n      // This is to cover "
    "the case of doubleclick to select text\n      if (window.getSelection().type === 'Range') {\n        "
    "return;\n      }\n\n      if (e.target.classList.contains('draggable')) {\n        return;\n      }\n\n      if "
    "(document.body.classList.contains('redact-mode')) {\n        return;\n      }\n\n      triggerDblClick();\n    "
    "});\n  </script>\n\n  <svg width=\"100%\" height=\"100%\" class=\"shape-svg\">\n    <defs>\n      <clipPath "
    "id=\"oval\"  clipPathUnits=\"objectBoundingBox\">\n        <path d=\"M0.5 0.2C0.420435 0.2 0.344129 0.231607 "
    "0.287868 0.287868C0.231607 0.344129 0.2 0.420435 0.2 0.5C0.2 0.579565 0.231607 0.655871 0.287868 "
    "0.712132C0.344129 0.768393 0.420435 0.8 0.5 0.8C0.579565 0.8 0.655871 0.768393 0.712132 0.712132C0.768393 "
    "0.655871 0.8 0.579565 0.8 0.5C0.8 0.420435 0.768393 0.344129 0.712132 0.287868C0.655871 0.231607 0.579565 0.2 "
    "0.5 0.2ZM0.146447 0.146447C0.240215 0.0526784 0.367392 0 0.5 0C0.632608 0 0.759785 0.0526784 0.853553 "
    "0.146447C0.947322 0.240215 1 0.367392 1 0.5C1 0.632608 0.947322 0.759785 0.853553 0.853553C0.759785 0.947322 "
    "0.632608 1 0.5 1C0.367392 1 0.240215 0.947322 0.146447 0.853553C0.0526784 0.759785 0 0.632608 0 0.5C0 0.367392 "
    "0.0526784 0.240215 0.146447 0.146447Z\" fill=\"currentColor\"/>\n      </clipPath>\n    </defs>\n  </svg>\n  "
    "</body>";

}  // namespace

std::string textRectBlock(const std::vector<TextRect>& redactionRects, const std::vector<TextRect>& textRects,
                          double W, double H) {
  if (redactionRects.empty() && textRects.empty()) return {};
  // The view box is the image size in points, so the rectangles can keep image coordinates and
  // scale with the picture as it is displayed.
  std::string block = "<div id=\"rects\" class=\"rects\">\n<svg style=\"width: 100%; height: 100%\" viewBox=\"0 0 " +
                      formatDouble(W) + " " + formatDouble(H) + "\" xmlns=\"http://www.w3.org/2000/svg\">\n  ";
  for (std::size_t i = 0; i < redactionRects.size(); ++i) {
    if (i > 0) block += "\n";
    block += rectElement(redactionRects[i], true, H);
  }
  // Written after the redactions, so where the two overlap the plain rectangle lies on top in SVG
  // painting order.
  for (std::size_t i = 0; i < textRects.size(); ++i) {
    if (i > 0) block += "\n";
    block += rectElement(textRects[i], false, H);
  }
  block += "\n</svg>\n</div>";
  return block;
}

std::string buildLegacyDocument(const std::string& styleSheet, const LegacyDocumentInputs& in) {
  nlohmann::json colors = nlohmann::json::object();
  // Walks a fixed list instead of the map, so the page receives a colour for each of the four
  // types even when the map lacks one, and other keys in the map are ignored.
  for (const char* type : {"text", "arrow", "shape", "redact"}) {
    const std::string fallback = std::string(type) == "redact" ? "#000000" : "#ff0000";
    auto found = in.annotationColors.find(type);
    colors[type] = found == in.annotationColors.end()
                       ? fallback
                       : checkedColor(found->second, fallback, std::string(type) + " annotation");
  }
  const nlohmann::json text = {{"size", in.textSize}};
  const nlohmann::json redact = {{"mode", oneOf(in.redactMode, {"pixelate", "solid"}, "pixelate")}};
  const nlohmann::json arrow = {{"style", oneOf(in.arrowStyle, {"normal", "right", "left"}, "normal")},
                                {"weight", oneOf(in.arrowWeight, {"small", "medium", "large"}, "medium")}};
  const nlohmann::json imageSize = {{"width", in.imageWidth}, {"height", in.imageHeight}};

  std::vector<TextRect> redactions;
  std::vector<TextRect> texts = in.recognisedTextRects;
  // Sensitive text is not dropped when automatic redaction is off: it joins the plain rectangles
  // and merely loses the "redacted" class.
  if (in.autoRedactEnabled) {
    redactions = in.sensitiveTextRects;
  } else {
    texts.insert(texts.end(), in.sensitiveTextRects.begin(), in.sensitiveTextRects.end());
  }

  std::string html;
  // The base64 image usually dominates the size, so reserving for it up front avoids copying it
  // again as the string grows; 8192 leaves room for the fixed markup.
  html.reserve(styleSheet.size() + in.pngBase64.size() + 8192);
  html += "  <html>\n  <head>\n  <style id=\"injected-style\">\n  ";
  html += styleSheet;
  html +=
      "\n  </style>\n  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n  <link "
      "rel=\"stylesheet\" href=\"draw.css\">\n  </head>\n\n  <body>\n  <script>\n    "
      "window.PICTOVA_DOCUMENT_GENERATION = ";
  html += "\"" + in.documentGeneration.string() + "\"";
  html += ";\n    window.PICTOVA_ANNOTATION_DEFAULTS = ";
  html += scriptJSON(colors);
  html += ";\n    window.PICTOVA_TEXT_ANNOTATION_DEFAULTS = ";
  html += scriptJSON(text);
  html += ";\n    window.PICTOVA_REDACT_DEFAULTS = ";
  html += scriptJSON(redact);
  html += ";\n    window.PICTOVA_ARROW_DEFAULTS = ";
  html += scriptJSON(arrow);
  html += ";\n    window.PICTOVA_IMAGE_SIZE = ";
  html += scriptJSON(imageSize);
  html +=
      ";\n  </script>\n  <div id=\"target\" class=\"background\">\n    <div class=\"wrapper\">\n      <div "
      "class=\"image\">\n        <img draggable=\"false\" src=\"data:image/png;base64,";
  html += in.pngBase64;
  html += "\" />\n        ";
  html += textRectBlock(redactions, texts, in.imageWidth, in.imageHeight);
  html += "\n      </div>\n      <div id=\"watermark\" class=\"watermark\">\n        ";
  // The element is written even for an empty watermark, because legacyStyleScript sets its text by
  // id later; the style sheet hides it meanwhile.
  html += escapeHTML(in.watermarkText);
  html += kBeforeScripts;
  for (const char* script : kPageScripts) {
    html += "  <script src=\"";
    html += script;
    html += "\"></script>\n";
  }
  html += kAfterScripts;
  return html;
}

}  // namespace pictova
