/*
 * Paints the small square pictures for background choices and translates between colour text and
 * GTK colours. thumbnailImage() prepares a clipped surface and hands its context to a callback,
 * for which the paint functions here do the drawing: each takes the context and the side of the
 * square and fills all of it. gradientStops() turns a CSS rule into the colours that
 * paintGradient() spreads out. A picture or gradient that gives nothing to draw becomes plain
 * grey.
 */
#include "ui/inspector/BackgroundThumbnails.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "foundation/Log.h"
#include "ui/GObjectPtr.h"

namespace pictova {

namespace {

// Gives one colour channel for a hue t in turns, between the low value p and the high value q. It
// rises over the first sixth, holds q up to a half, falls until two thirds and then stays at p; t
// = 1/12 lies halfway between p and q. One turn is added or taken off at most, enough for a hue
// shifted by a third.
double hueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

// Cairo joins each arc to the one before with a straight line, so the four corners draw the sides
// too. A side of 50 gives corners of radius 5.
void roundedSquare(cairo_t* cr, double size) {
  const double r = size / 10;
  cairo_new_sub_path(cr);
  cairo_arc(cr, size - r, r, r, -M_PI / 2, 0);
  cairo_arc(cr, size - r, size - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, size - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

// Reads the last linear-gradient of the rule, or the whole text when it has none, and returns the
// colours in the order written. Angles, stop positions and alpha are not kept; no match gives an
// empty list.
std::vector<Rgb> gradientStops(const std::string& rule) {
  const auto at = rule.rfind("linear-gradient(");
  const std::string text = at == std::string::npos ? rule : rule.substr(at);
  static const std::regex stop(R"(#([0-9a-fA-F]{6})|hsla\(\s*([0-9.]+)\s*,\s*([0-9.]+)%\s*,\s*([0-9.]+)%)");
  std::vector<Rgb> colors;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), stop); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      // "#ff8000" becomes 0xff8000, whose bytes 255, 128 and 0 give 1, about 0.5 and 0.
      const unsigned value = std::stoul(m[1].str(), nullptr, 16);
      colors.push_back({((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0});
    } else {
      // For hsla(120, 100%, 50%, …) h is 1/3, q is 1 and p is 0; green, at the hue itself, gets 1,
      // while red and blue, a third of a turn to each side, get 0.
      const double h = std::stod(m[2].str()) / 360, s = std::stod(m[3].str()) / 100, l = std::stod(m[4].str()) / 100;
      const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
      const double p = 2 * l - q;
      colors.push_back({hueToChannel(p, q, h + 1.0 / 3), hueToChannel(p, q, h), hueToChannel(p, q, h - 1.0 / 3)});
    }
  }
  return colors;
}

GtkWidget* thumbnailImage(const std::function<void(cairo_t*, double)>& paint) {
  const int scale = 2;  // drawn at twice the size so that it stays sharp on HiDPI screens
  const int pixels = kThumbnail * scale;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
  // With the device scale set, painters work in units of kThumbnail and need not know about the
  // doubled pixels.
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_t* cr = cairo_create(surface);
  roundedSquare(cr, kThumbnail);
  cairo_clip(cr);
  paint(cr, kThumbnail);
  cairo_destroy(cr);
  GtkWidget* image = gtk_image_new_from_surface(surface);
  cairo_surface_destroy(surface);
  return image;
}

// A file that cannot be read is logged, and the null pixbuf then makes paintPixbuf() draw its grey
// square.
void paintFile(cairo_t* cr, double size, const std::string& file) {
  GError* error = nullptr;
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(file.c_str(), &error));
  if (!pixbuf) {
    PLOG_WARNING("background thumbnail {} could not be read: {}", file, error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
  paintPixbuf(cr, size, pixbuf.get());
}

void paintPixbuf(cairo_t* cr, double size, GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_paint(cr);
    return;
  }
  const double w = gdk_pixbuf_get_width(pixbuf);
  const double h = gdk_pixbuf_get_height(pixbuf);
  // The larger ratio covers the square and the overflow is cut evenly. For a side of 50 and a 200
  // by 100 picture the ratios are 0.25 and 0.5; at 0.5 it is 100 wide and starts at -25.
  const double s = std::max(size / w, size / h);
  cairo_save(cr);
  cairo_translate(cr, (size - w * s) / 2, (size - h * s) / 2);
  cairo_scale(cr, s, s);
  gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The caller owns the pixbuf returned. On null the reason is in *error, which therefore must point
// to a string.
GdkPixbuf* loadThumbnailPixbuf(const std::string& file, int pixels, std::string* error) {
  int width = 0, height = 0;
  if (!gdk_pixbuf_get_file_info(file.c_str(), &width, &height) || width <= 0 || height <= 0) {
    *error = "not a picture gdk-pixbuf reads";
    return nullptr;
  }
  // The shorter side becomes `pixels` long (never enlarged).
  const double scale = std::min(1.0, double(pixels) / std::min(width, height));
  GError* raw = nullptr;
  // Both sides are already in proportion, so gdk-pixbuf is told not to fit them again: 4000 by
  // 3000 with 100 pixels asked for loads as 133 by 100.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(
      file.c_str(), std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))), FALSE, &raw);
  GErrorPtr failure(raw);
  if (!pixbuf) *error = failure ? failure->message : "unknown error";
  return pixbuf;
}

void paintGradient(cairo_t* cr, double size, const std::vector<Rgb>& stops) {
  if (stops.empty()) {
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    return;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, size, size);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    // Stops are spaced evenly: three lie at 0, 0.5 and 1. A single stop would divide by zero, so
    // it sits at 0 and colours the whole square.
    const double offset = stops.size() == 1 ? 0 : static_cast<double>(i) / (stops.size() - 1);
    cairo_pattern_add_color_stop_rgb(pattern, offset, stops[i].r, stops[i].g, stops[i].b);
  }
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
}

void paintCheckerboard(cairo_t* cr, double size) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  const double cell = size / 5;
  for (int y = 0; y < 5; ++y) {
    // Odd rows start one cell later, so grey falls on cells 0, 2 and 4, then on 1 and 3. The
    // rectangles gather in one path for a single fill.
    for (int x = y % 2; x < 5; x += 2) cairo_rectangle(cr, x * cell, y * cell, cell, cell);
  }
  cairo_fill(cr);
}

std::string colorString(GtkColorChooser* chooser) {
  GdkRGBA rgba;
  gtk_color_chooser_get_rgba(chooser, &rgba);
  // Clamping keeps each channel to two hex digits, so the text fits its eight bytes with the
  // terminator; 0.5 gives 128, written as 80.
  auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(rgba.red), channel(rgba.green), channel(rgba.blue));
  return text;
}

// Text that GDK cannot parse leaves the button's colour unchanged.
void showColor(GtkWidget* button, const std::string& color) {
  GdkRGBA rgba;
  if (gdk_rgba_parse(&rgba, color.c_str())) gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(button), &rgba);
}

}  // namespace pictova
