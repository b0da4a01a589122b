/*
 * Draws an invented desktop with cairo and returns it as opaque RGBA pixels for the image
 * benchmarks. The drawing works in logical units, which the scale turns into pixels, and the
 * finished cairo surface is then converted pixel by pixel. Nothing random goes in: the text comes
 * from fixed seeds, so the same size and scale give the same picture again. The framed variant
 * draws a smaller screenshot and pastes it onto a white ground.
 */
#include "ScreenshotContent.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace pictova::bench {
namespace {

// Adds the outline to the current path without painting it; the caller sets a colour and fills.
// cairo_arc joins each corner to the one before with a straight line, which makes the sides. The
// new sub-path keeps a stray line from the previous point away, and r should be at most half of
// the shorter side.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

const char* const kWords[] = {"screenshot", "editor", "capture", "window", "region", "pixels", "export", "the",
                              "of", "and", "background", "shadow", "preset", "clipboard", "image", "with", "to",
                              "a", "file", "settings", "inset", "padding", "watermark", "ratio", "text"};

// Picks words with a small generator, so equal seeds give equal text. Bits from 16 up are used
// because the lowest ones repeat quickly. Seed 1 becomes 1103527590, shifted 16838, and 16838 % 25
// = 13 gives "clipboard" as its first word. A count of zero or less gives an empty string.
std::string sentence(unsigned seed, int words) {
  std::string text;
  for (int i = 0; i < words; ++i) {
    seed = seed * 1103515245u + 12345u;
    if (i) text += ' ';
    text += kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
  }
  return text;
}

// Takes the size in logical units and paints back to front. The lower parts hang on each other:
// the code block starts where the text stopped, and the chart and buttons start below the block,
// so a change further up moves them all.
void draw(cairo_t* cr, double w, double h) {
  // Desktop behind the window.
  cairo_pattern_t* desktop = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgb(desktop, 0, 0.18, 0.32, 0.55);
  cairo_pattern_add_color_stop_rgb(desktop, 1, 0.45, 0.25, 0.5);
  cairo_set_source(cr, desktop);
  cairo_paint(cr);
  cairo_pattern_destroy(desktop);

  const double wx = 40, wy = 30, ww = w - 80, wh = h - 60;
  roundedRect(cr, wx, wy, ww, wh, 10);
  cairo_set_source_rgb(cr, 0.98, 0.98, 0.98);
  cairo_fill(cr);
  // Title bar.
  cairo_pattern_t* bar = cairo_pattern_create_linear(0, wy, 0, wy + 38);
  cairo_pattern_add_color_stop_rgb(bar, 0, 0.93, 0.93, 0.94);
  cairo_pattern_add_color_stop_rgb(bar, 1, 0.86, 0.86, 0.88);
  cairo_set_source(cr, bar);
  // Starts 10 below the window's top, which leaves the rounded corners free, and ends at 38, where
  // the sidebar begins.
  cairo_rectangle(cr, wx, wy + 10, ww, 28);
  cairo_fill(cr);
  cairo_pattern_destroy(bar);
  const double buttons[][3] = {{0.99, 0.37, 0.34}, {0.99, 0.74, 0.18}, {0.16, 0.78, 0.25}};
  for (int i = 0; i < 3; ++i) {
    cairo_arc(cr, wx + 20 + 22 * i, wy + 20, 6.5, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, buttons[i][0], buttons[i][1], buttons[i][2]);
    cairo_fill(cr);
  }
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 13);
  cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
  cairo_move_to(cr, wx + ww / 2 - 60, wy + 25);
  cairo_show_text(cr, "Pictova — Document.txt");

  // Sidebar.
  const double sx = wx, sy = wy + 38, sw = 240, sh = wh - 38;
  cairo_set_source_rgb(cr, 0.94, 0.95, 0.97);
  cairo_rectangle(cr, sx, sy, sw, sh);
  cairo_fill(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 13);
  // One row each 28 units, ending 10 above the sidebar's bottom. A height of 1080 gives a sidebar
  // of 982 and so 34 rows.
  for (int i = 0; sy + 30 + i * 28 < sy + sh - 10; ++i) {
    // The fourth row is shown as selected. The colour set here serves both the label and the small
    // icon, and as cairo keeps it, the other rows have to set theirs again.
    if (i == 3) {
      cairo_set_source_rgb(cr, 0.2, 0.47, 0.95);
      roundedRect(cr, sx + 8, sy + 12 + i * 28, sw - 16, 24, 5);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
    } else {
      cairo_set_source_rgb(cr, 0.2, 0.2, 0.22);
    }
    cairo_move_to(cr, sx + 36, sy + 29 + i * 28);
    cairo_show_text(cr, sentence(static_cast<unsigned>(i * 7 + 1), 2).c_str());
    cairo_rectangle(cr, sx + 16, sy + 19 + i * 28, 12, 10);
    cairo_fill(cr);
  }

  // Document text.
  const double tx = sx + sw + 30, tw = ww - sw - 60;
  cairo_set_font_size(cr, 14);
  double y = sy + 40;
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 24);
  cairo_move_to(cr, tx, y);
  cairo_show_text(cr, "Capture notes");
  y += 40;
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  // Text fills the upper 55 percent of the space below the title bar.
  const double textBottom = sy + sh * 0.55;
  for (int line = 0; y < textBottom; ++line) {
    cairo_move_to(cr, tx, y);
    // Allows about 75 units per word: at a width of 1920 the column is 1540 wide and gets 20 words
    // a line.
    cairo_show_text(cr, sentence(static_cast<unsigned>(line * 31 + 5), static_cast<int>(tw / 75)).c_str());
    // Each sixth line is followed by a wider gap, like the end of a paragraph.
    y += (line % 6 == 5) ? 34 : 21;
  }

  // Code block.
  const double cy = y + 10, ch = sh * 0.22;
  // The block takes 60 percent of the column; the photo starts at 63 percent and takes the
  // remaining 37.
  roundedRect(cr, tx, cy, tw * 0.6, ch, 6);
  cairo_set_source_rgb(cr, 0.16, 0.17, 0.2);
  cairo_fill(cr);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 13);
  const double colours[][3] = {{0.8, 0.47, 0.87}, {0.6, 0.8, 0.5}, {0.55, 0.75, 0.95}, {0.85, 0.85, 0.85}};
  for (int line = 0; cy + 24 + line * 19 < cy + ch - 8; ++line) {
    cairo_set_source_rgb(cr, colours[line % 4][0], colours[line % 4][1], colours[line % 4][2]);
    // Indents by 0, 24 or 48 in turn. With four colours against three indents, the look repeats
    // only after twelve lines.
    cairo_move_to(cr, tx + 16 + (line % 3) * 24, cy + 24 + line * 19);
    cairo_show_text(cr, ("auto " + sentence(static_cast<unsigned>(line + 99), 4) + "();").c_str());
  }

  // Chart and photo beside the code.
  const double px = tx + tw * 0.63, pw = tw * 0.37;
  cairo_pattern_t* photo = cairo_pattern_create_radial(px + pw * 0.3, cy + ch * 0.3, 5, px + pw / 2, cy + ch / 2, pw);
  cairo_pattern_add_color_stop_rgb(photo, 0, 1.0, 0.85, 0.55);
  cairo_pattern_add_color_stop_rgb(photo, 0.5, 0.9, 0.45, 0.35);
  cairo_pattern_add_color_stop_rgb(photo, 1, 0.2, 0.25, 0.45);
  cairo_set_source(cr, photo);
  roundedRect(cr, px, cy, pw, ch, 6);
  cairo_fill(cr);
  cairo_pattern_destroy(photo);

  const double by = cy + ch + 20;
  for (int i = 0; i < 12; ++i) {
    // Bar heights swing between 30 and 90.
    const double bh = 30 + 60 * (0.5 + 0.5 * std::sin(i * 1.3));
    cairo_set_source_rgb(cr, 0.2 + 0.05 * (i % 3), 0.5, 0.85 - 0.04 * i);
    // y grows downwards, so the top is the common base line at by + 100 less the height: the first
    // bar, 60 high, starts at by + 40.
    cairo_rectangle(cr, tx + i * 34, by + 100 - bh, 24, bh);
    cairo_fill(cr);
  }
  const char* labels[] = {"Copy", "Save", "Share", "Cancel"};
  for (int i = 0; i < 4; ++i) {
    // Counts from the right edge of the column: the last button starts 110 before it and ends 14
    // before it. The first button gets the accent colour.
    roundedRect(cr, tx + tw - 110 * (4 - i), by + 70, 96, 30, 6);
    cairo_set_source_rgb(cr, i == 0 ? 0.2 : 0.9, i == 0 ? 0.47 : 0.9, i == 0 ? 0.95 : 0.92);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, i == 0 ? 1 : 0.15, i == 0 ? 1 : 0.15, i == 0 ? 1 : 0.15);
    cairo_move_to(cr, tx + tw - 110 * (4 - i) + 28, by + 90);
    cairo_show_text(cr, labels[i]);
  }
}

// Converts cairo's RGB24 to RGBA bytes. Each source pixel is a 32-bit number with red in bits 16
// to 23, so shifting gives the right channels on either byte order. The top byte is unused in that
// format, which is why alpha is set to 255 and not copied.
PixelBuffer toPixels(cairo_surface_t* surface) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  PixelBuffer pixels = *PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(row[x] >> 16);
      p[1] = static_cast<std::uint8_t>(row[x] >> 8);
      p[2] = static_cast<std::uint8_t>(row[x]);
      p[3] = 255;
    }
  }
  return pixels;
}

}  // namespace

PixelBuffer screenshotContent(int width, int height, double scale) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  // Divides by the scale that cairo will multiply by, so the drawing fills the surface exactly:
  // 3840 x 2160 at scale 2 is laid out as 1920 x 1080.
  draw(cr, width / scale, height / scale);
  cairo_destroy(cr);
  // Pending drawing must have reached the memory before toPixels reads it directly. The surface
  // owns that memory, so it is destroyed only after the copy.
  cairo_surface_flush(surface);
  PixelBuffer pixels = toPixels(surface);
  cairo_surface_destroy(surface);
  return pixels;
}

// The frame is taken off on both sides, so width and height must each be more than twice the
// frame: 954 with a frame of 40 leaves 874.
PixelBuffer framedScreenshot(int width, int height, int frame) {
  PixelBuffer inner = screenshotContent(width - 2 * frame, height - 2 * frame, 1.0);
  PixelBuffer pixels = *PixelBuffer::create(width, height);
  // Setting all bytes to 0xff gives opaque white, alpha included; the rows copied next leave only
  // the frame showing.
  std::memset(pixels.data(), 0xff, pixels.byteSize());
  for (int y = 0; y < inner.height(); ++y)
    std::memcpy(pixels.pixel(frame, y + frame), inner.row(y), inner.stride());
  return pixels;
}

}  // namespace pictova::bench
