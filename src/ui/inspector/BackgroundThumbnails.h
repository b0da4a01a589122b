#pragma once

#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkColorChooser GtkColorChooser;
typedef struct _GdkPixbuf GdkPixbuf;

namespace pictova {

// Edge of a background button's picture, in points.
inline constexpr int kThumbnail = 40;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// The colours of a gradient rule, in order: "#RRGGBB" and "hsla(h, s%, l%, a)" stops of its last
// linear-gradient, enough to draw a swatch of a built-in gradient.
std::vector<Rgb> gradientStops(const std::string& rule);

// A square picture for a background button, corners rounded by a tenth of the side; `paint`
// fills a square of the given size.
GtkWidget* thumbnailImage(const std::function<void(cairo_t*, double)>& paint);
// Painters for it: a picture file scaled to cover the square, a gradient, a checkerboard.
void paintFile(cairo_t* cr, double size, const std::string& file);
void paintGradient(cairo_t* cr, double size, const std::vector<Rgb>& stops);
void paintCheckerboard(cairo_t* cr, double size);
// A picture already made small (see loadThumbnailPixbuf), scaled to cover the square.
void paintPixbuf(cairo_t* cr, double size, GdkPixbuf* pixbuf);

// Reads a picture file at just the size that covers a square of `pixels`: on any thread (the
// desktop picture can be large). None, with the reason in `error`, when it cannot be read.
GdkPixbuf* loadThumbnailPixbuf(const std::string& file, int pixels, std::string* error);

// A colour chooser's colour as "#rrggbb", and a colour string shown in one.
std::string colorString(GtkColorChooser* chooser);
void showColor(GtkWidget* button, const std::string& color);

}  // namespace pictova
