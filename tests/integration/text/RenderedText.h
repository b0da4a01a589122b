#pragma once

#include <map>
#include <string>
#include <vector>

#include "image/PixelBuffer.h"
#include "image/TextRect.h"
#include "text/TextObservation.h"

namespace pictova::testing {

struct TextPicture {
  std::vector<std::string> lines;
  int fontPixels = 18;
  bool dark = false;
  int width = 900;
  int height = 0;        // 0: as tall as the lines need
  int lineSpacing = 12;  // pixels between lines
  std::string family = "DejaVu Sans";
};

// Text drawn with Pango and Cairo the way a desktop draws it, and where each given substring ended
// up, in bitmap pixels with the origin at the bottom-left.
struct RenderedText {
  PixelBuffer bitmap;
  std::map<std::string, TextRect> boxes;
  std::vector<std::vector<TextRect>> characters;  // each line's characters (one a byte), as boxes are
};

RenderedText renderText(const TextPicture& picture, const std::vector<std::string>& findBoxesOf = {});

// A recogniser's reading of a rendered line: the words of `read` (parted by spaces), each placed
// over the drawn substring it names (which renderText must have been asked to find), its
// characters sharing the word's box evenly.
TextObservation readingOf(const std::string& read, const RenderedText& rendered);

// Intersection over union of two rectangles.
double overlapRatio(const TextRect& a, const TextRect& b);

}  // namespace pictova::testing
