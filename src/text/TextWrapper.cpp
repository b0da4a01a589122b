/*
 * Cuts the recognised words out of a bitmap and pastes them, in the order given, into lines on a
 * narrow canvas. wrapIt asks the provider for the text, has findPattern turn it into word
 * rectangles and passes those to layOut. layOut first measures the words, then assigns positions,
 * and only then creates, fills and draws the canvas, because its height depends on the lowest word
 * placed. Word rectangles arrive with the origin at the bottom-left, while pixel rows count from
 * the top, so heights are flipped before cutting.
 */
#include "text/TextWrapper.h"

#include <algorithm>
#include <cmath>

#include "foundation/Color.h"
#include "foundation/Log.h"
#include "foundation/NumberText.h"
#include "text/TextDetection.h"

namespace pictova {

namespace {

struct PixelRect {
  int x = 0;
  int y = 0;  // top-down
  int width = 0;
  int height = 0;
};

// The whole pixels a word covers, top-down, inside the bitmap; nothing when none are left.
std::optional<PixelRect> cutRect(const PixelBuffer& bitmap, double x, double topY, double width, double height) {
  // Edges round outwards so that partly covered pixels are kept: x 10.4 with width 5.2 spans
  // pixels 10 to 16, six columns.
  int left = std::max(0, int(std::floor(x)));
  int top = std::max(0, int(std::floor(topY)));
  int right = std::min(bitmap.width(), int(std::ceil(x + width)));
  int bottom = std::min(bitmap.height(), int(std::ceil(topY + height)));
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

// Source-over of straight-alpha pixels onto an opaque canvas, clipped to the canvas.
void drawCut(PixelBuffer& canvas, const PixelBuffer& source, const PixelRect& cut, int targetX, int targetY) {
  for (int row = 0; row < cut.height; ++row) {
    int y = targetY + row;
    // The row can be negative: with useYOffset, a word standing higher than its predecessor may
    // start above the canvas.
    if (y < 0 || y >= canvas.height()) continue;
    for (int column = 0; column < cut.width; ++column) {
      int x = targetX + column;
      if (x < 0 || x >= canvas.width()) continue;
      const std::uint8_t* from = source.pixel(cut.x + column, cut.y + row);
      std::uint8_t* to = canvas.pixel(x, y);
      unsigned alpha = from[3];
      for (int channel = 0; channel < 3; ++channel) {
        // Adding 127 rounds the division to nearest. Source 200 at alpha 128 over 100 gives 38427
        // / 255 = 150; alpha 0 leaves the canvas as it was.
        to[channel] = std::uint8_t((from[channel] * alpha + to[channel] * (255u - alpha) + 127u) / 255u);
      }
      to[3] = 255;
    }
  }
}

}  // namespace

std::optional<PixelBuffer> TextWrapper::layOut(const PixelBuffer& bitmap, const std::vector<TextRect>& words,
                                               bool useYOffset, double imageScale, const std::string& borderColor) {
  if (words.empty()) return std::nullopt;
  (void)imageScale;  // the layout is made in pixels; the caller sizes the image in points
  const double height = bitmap.height();

  // Top-down positions and the vertical offset of each word against the one before it on the
  // same source line (a word to the left of its predecessor starts a new line).
  std::vector<double> topY(words.size());
  std::vector<double> offset(words.size(), 0);
  double totalWidth = 0;
  double totalHeight = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // In a bitmap 100 high, a word at y 70 with height 20 has its top at row 10.
    topY[i] = height - words[i].y - words[i].height;
    if (i > 0 && words[i - 1].x <= words[i].x) offset[i] = topY[i] - topY[i - 1];
    totalWidth += words[i].width;
    totalHeight += words[i].height;
  }
  double averageHeight = totalHeight / double(words.size());
  // Estimates the number of lines from the summed widths: 1300 pixels of words averaging 20 high
  // give 3 lines of 40, plus 100, so 220.
  double estimatedHeight =
      std::ceil((LINE_SPACING + averageHeight) * std::ceil(totalWidth / ESTIMATE_DIVISOR)) + ESTIMATE_MARGIN;
  PLOG_DEBUG("totalWidth: {}, avgHeight: {}, estimatedHeight: {}", formatDouble(totalWidth),
             formatDouble(averageHeight), formatDouble(estimatedHeight));

  struct Placement {
    PixelRect cut;
    int x = 0;
    int y = 0;  // top-down on the canvas
  };
  std::vector<Placement> placements;
  double cx = MARGIN;
  int line = 1;
  for (std::size_t j = 0; j < words.size(); ++j) {
    auto cut = cutRect(bitmap, words[j].x, topY[j], words[j].width, words[j].height);
    // Skipped words leave no gap, since cx has not moved; offset and topY stay indexed by the
    // original word.
    if (!cut) continue;
    // At cx 500 a word 90 wide would end at 590, past 580, so it opens the next line.
    if (cx + cut->width > WRAP_LIMIT) {
      line += 1;
      cx = MARGIN;
    }
    // Bottom edge in canvas coordinates (origin bottom-left), as laid out from the top.
    double h = cut->height;
    double cy = estimatedHeight - line * h - LINE_SPACING * (line - 1) - (useYOffset ? offset[j] : 0);
    double top = estimatedHeight - cy - h;
    placements.push_back({*cut, int(std::lround(cx)), int(std::lround(top))});
    cx += cut->width + MARGIN;
  }
  if (placements.empty()) return std::nullopt;

  // Rows that fall below the estimate grow the canvas instead of being cut off.
  int canvasHeight = int(estimatedHeight);
  for (const auto& placement : placements) canvasHeight = std::max(canvasHeight, placement.y + placement.cut.height);
  auto canvas = PixelBuffer::create(CANVAS_WIDTH, canvasHeight);
  if (!canvas) return std::nullopt;

  // An unreadable colour falls back to white. The colour's own alpha is ignored, as drawCut blends
  // onto an opaque canvas.
  Color fill = parseHexColor(borderColor).value_or(Color{1, 1, 1, 1});
  const std::uint8_t rgba[4] = {std::uint8_t(std::lround(std::clamp(fill.red, 0.0, 1.0) * 255)),
                                std::uint8_t(std::lround(std::clamp(fill.green, 0.0, 1.0) * 255)),
                                std::uint8_t(std::lround(std::clamp(fill.blue, 0.0, 1.0) * 255)), 255};
  for (int y = 0; y < canvas->height(); ++y) {
    std::uint8_t* row = canvas->row(y);
    for (int x = 0; x < canvas->width(); ++x) std::copy(rgba, rgba + 4, row + 4 * x);
  }
  for (const auto& placement : placements) drawCut(*canvas, bitmap, placement.cut, placement.x, placement.y);
  return canvas;
}

void TextWrapper::wrapIt(std::shared_ptr<const PixelBuffer> bitmap, bool useYOffset, double imageScale,
                         const std::string& borderColor, TextObservationProvider& observationProvider,
                         Callback callback) {
  if (!bitmap || bitmap->empty()) {
    callback(bitmap);
    return;
  }
  // The completion may run after wrapIt has returned, so it captures by value: the bitmap stays
  // alive and borderColor is a copy.
  observationProvider.observeAtScale(
      bitmap, imageScale, [bitmap, useYOffset, imageScale, borderColor, callback](TextObservationResult result) {
        if (auto* error = std::get_if<TextProcessingError>(&result)) {
          PLOG_WARNING("smart wrap recognition failed: {}", error->description());
          callback(bitmap);
          return;
        }
        auto words = findPattern(std::get<std::vector<TextObservation>>(result), kWordPattern, bitmap->width(),
                                 bitmap->height());
        auto wrapped = layOut(*bitmap, words, useYOffset, imageScale, borderColor);
        // Reached when there are no words, when none of them lies inside the bitmap, or when the
        // canvas could not be created.
        if (!wrapped) {
          callback(bitmap);
          return;
        }
        callback(std::make_shared<const PixelBuffer>(std::move(*wrapped)));
      });
}

}  // namespace pictova
