#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/Uuid.h"
#include "image/TextRect.h"

namespace pictova {

// Everything the legacy page document carries besides the style sheet.
struct LegacyDocumentInputs {
  Uuid documentGeneration;
  std::map<std::string, std::string> annotationColors;  // "text", "arrow", "shape", "redact"
  long long textSize = 32;
  std::string redactMode = "pixelate";
  std::string arrowStyle = "normal";
  std::string arrowWeight = "medium";
  double imageWidth = 0;   // points
  double imageHeight = 0;  // points
  std::string pngBase64;
  bool autoRedactEnabled = true;
  std::vector<TextRect> recognisedTextRects;  // image points, origin at the bottom-left
  std::vector<TextRect> sensitiveTextRects;
  std::string watermarkText;  // as shown (empty when off)
};

// The text-rectangle block of the document (empty when there are no rectangles).
std::string textRectBlock(const std::vector<TextRect>& redactionRects, const std::vector<TextRect>& textRects,
                          double W, double H);

// The whole legacy HTML document around the style sheet. Values from settings are checked
// (colours as #RRGGBB, modes against their lists) and the watermark is escaped as HTML text.
std::string buildLegacyDocument(const std::string& styleSheet, const LegacyDocumentInputs& inputs);

}  // namespace pictova
