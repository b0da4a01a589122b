#include "RenderedText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace pictova::testing {

namespace {
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct ObjectDeleter {
  void operator()(void* o) const { g_object_unref(o); }
};
struct FontDeleter {
  void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};
}  // namespace

RenderedText renderText(const TextPicture& picture, const std::vector<std::string>& findBoxesOf) {
  int lineHeight = picture.fontPixels * 3 / 2 + picture.lineSpacing;
  int height = picture.height > 0 ? picture.height : int(picture.lines.size()) * lineHeight + 40;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, height));
  std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
  double background = picture.dark ? 0.12 : 0.98;
  double ink = picture.dark ? 0.9 : 0.1;
  cairo_set_source_rgb(cr.get(), background, background, background + 0.01);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), ink, ink, ink);

  std::unique_ptr<PangoLayout, ObjectDeleter> layout(pango_cairo_create_layout(cr.get()));
  std::unique_ptr<PangoFontDescription, FontDeleter> font(pango_font_description_from_string(picture.family.c_str()));
  pango_font_description_set_absolute_size(font.get(), picture.fontPixels * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());

  RenderedText result;
  int y = 20;
  for (const auto& line : picture.lines) {
    pango_layout_set_text(layout.get(), line.c_str(), -1);
    cairo_move_to(cr.get(), 24, y);
    pango_cairo_show_layout(cr.get(), layout.get());
    PangoRectangle lineInk, lineLogical;
    pango_layout_get_pixel_extents(layout.get(), &lineInk, &lineLogical);
    result.characters.emplace_back();
    for (std::size_t i = 0; i < line.size(); ++i) {
      PangoRectangle at;
      pango_layout_index_to_pos(layout.get(), int(i), &at);
      const double top = y + lineInk.y, bottom = y + lineInk.y + lineInk.height;
      result.characters.back().push_back(
          {24 + double(at.x) / PANGO_SCALE, height - bottom, double(at.width) / PANGO_SCALE, bottom - top});
    }
    for (const auto& wanted : findBoxesOf) {
      auto at = line.find(wanted);
      if (at == std::string::npos || result.boxes.count(wanted)) continue;
      PangoRectangle first, last;
      pango_layout_index_to_pos(layout.get(), int(at), &first);
      pango_layout_index_to_pos(layout.get(), int(at + wanted.size() - 1), &last);
      PangoRectangle ink, logical;
      pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
      double left = 24 + double(first.x) / PANGO_SCALE;
      double right = 24 + double(last.x + last.width) / PANGO_SCALE;
      double top = y + ink.y;
      double bottom = y + ink.y + ink.height;
      result.boxes[wanted] = TextRect{left, height - bottom, right - left, bottom - top};
    }
    y += lineHeight;
  }
  cairo_surface_flush(surface.get());

  result.bitmap = *PixelBuffer::create(picture.width, height);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int row = 0; row < height; ++row) {
    const auto* source = reinterpret_cast<const std::uint32_t*>(data + row * stride);
    std::uint8_t* target = result.bitmap.row(row);
    for (int x = 0; x < picture.width; ++x) {
      std::uint32_t pixel = source[x];  // opaque, so premultiplied equals straight
      target[4 * x + 0] = std::uint8_t(pixel >> 16);
      target[4 * x + 1] = std::uint8_t(pixel >> 8);
      target[4 * x + 2] = std::uint8_t(pixel);
      target[4 * x + 3] = 255;
    }
  }
  return result;
}

TextObservation readingOf(const std::string& read, const RenderedText& rendered) {
  const int width = rendered.bitmap.width(), height = rendered.bitmap.height();
  std::string text;
  std::vector<RecognizedCharacter> characters;
  std::istringstream words(read);
  for (std::string word; words >> word;) {
    if (!text.empty()) text += ' ';
    TextRect box = rendered.boxes.at(word);
    // A recogniser's boxes hug the ink: the rows the word's own glyphs reach (a capital word's
    // end at its baseline, however deep the line's descenders go).
    int inkTop = height, inkBottom = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = std::max(0, int(box.x)); x < std::min(width, int(box.maxX())); ++x) {
        const std::uint8_t* p = rendered.bitmap.pixel(x, y);
        const bool dark = rendered.bitmap.pixel(0, y)[0] < 128;  // the paper at the row's start
        if (dark ? p[0] < 128 : p[0] >= 128) continue;
        inkTop = std::min(inkTop, y);
        inkBottom = std::max(inkBottom, y + 1);
      }
    }
    if (inkBottom > inkTop) box = {box.x, double(height - inkBottom), box.width, double(inkBottom - inkTop)};
    const double step = box.width / double(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
      const TextRect character{box.x + step * double(i), box.y, step, box.height};
      characters.push_back({text.size() + i, text.size() + i + 1,
                            {character.x / width, character.y / height, character.width / width, character.height / height}});
    }
    text += word;
  }
  TextObservation observation;
  observation.candidates.emplace_back(text, std::move(characters));
  return observation;
}

double overlapRatio(const TextRect& a, const TextRect& b) {
  double left = std::max(a.x, b.x);
  double right = std::min(a.maxX(), b.maxX());
  double bottom = std::max(a.y, b.y);
  double top = std::min(a.maxY(), b.maxY());
  if (right <= left || top <= bottom) return 0;
  double intersection = (right - left) * (top - bottom);
  return intersection / (a.area() + b.area() - intersection);
}

}  // namespace pictova::testing

// Fontconfig keeps its configuration for the life of the process once Pango has drawn with it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
