// Draws the built-in background artwork and its thumbnails:
//   pictova-artwork OUTPUT_FOLDER [WIDTH HEIGHT]
// writes <name>.jpg (progressive, quality 90) and the 48-point thumbnails <name>-thumb.png and
// <name>-thumb@2x.png with rounded corners. Everything is drawn with cairo from the numbers
// below, so the pictures can be made again at any size.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/ImageEncoders.h"
#include "image/PixelBuffer.h"

namespace {

using pictova::PixelBuffer;

// Components run from 0 to 1, as cairo expects them.
struct Rgb {
  double r, g, b;
};

// Takes 0xRRGGBB: 0xff6f61 gives 255/255 = 1, 111/255 = 0.435 and 97/255 = 0.380.
Rgb hex(std::uint32_t value) {
  return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

// The drawing context, borrowed from main, with the picture size in pixels. The helpers take
// positions as fractions of w and h, but radii, petal and heart sizes as fractions of h alone, so
// those shapes keep their proportions when the aspect changes.
struct Canvas {
  cairo_t* cr;
  double w;
  double h;
};

// A linear gradient across the whole canvas at `degrees` (0 = left to right, 90 = top to bottom).
void fillGradient(const Canvas& c, double degrees, const std::vector<std::pair<double, Rgb>>& stops) {
  const double angle = degrees * M_PI / 180;
  const double dx = std::cos(angle), dy = std::sin(angle);
  // Half the canvas's extent along the gradient direction, so the first and last stops fall on the
  // edges or corners. For 2560 x 1600, 0 degrees gives 1280 and the line runs from x = 0 to 2560;
  // 90 degrees gives 800 and it runs from y = 0 to 1600.
  const double half = (std::fabs(dx) * c.w + std::fabs(dy) * c.h) / 2;
  cairo_pattern_t* pattern = cairo_pattern_create_linear(c.w / 2 - dx * half, c.h / 2 - dy * half,
                                                         c.w / 2 + dx * half, c.h / 2 + dy * half);
  for (const auto& [offset, color] : stops) cairo_pattern_add_color_stop_rgb(pattern, offset, color.r, color.g, color.b);
  cairo_set_source(c.cr, pattern);
  cairo_paint(c.cr);
  // The context holds its own reference to the source pattern, so this releases only ours.
  cairo_pattern_destroy(pattern);
}

// A soft round glow: full `alpha` in the middle fading smoothly to nothing at radius r.
void glow(const Canvas& c, double x, double y, double r, Rgb color, double alpha, double xScale = 1) {
  cairo_save(c.cr);
  cairo_translate(c.cr, x * c.w, y * c.h);
  // Stretches the circle sideways only, about its own centre, because the translation came first.
  cairo_scale(c.cr, xScale, 1);
  const double radius = r * c.h;
  cairo_pattern_t* pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, radius);
  // cairo blends linearly between stops, so nine of them approximate the curve. The fall-off is 1
  // at t = 0, 0.5 at t = 0.5 and 0 at t = 1.
  for (int i = 0; i <= 8; ++i) {
    const double t = i / 8.0;
    // Smoothstep fall-off looks like a blurred disc rather than a cone.
    const double falloff = 1 - t * t * (3 - 2 * t);
    cairo_pattern_add_color_stop_rgba(pattern, t, color.r, color.g, color.b, alpha * falloff);
  }
  cairo_set_source(c.cr, pattern);
  cairo_arc(c.cr, 0, 0, radius, 0, 2 * M_PI);
  cairo_fill(c.cr);
  cairo_pattern_destroy(pattern);
  cairo_restore(c.cr);
}

// A band below a sine wave, filled with a vertical fade from `top` to `bottom` colour.
void wave(const Canvas& c, double baseY, double amplitude, double periods, double phase, Rgb top, double topAlpha,
          Rgb bottom, double bottomAlpha, double tilt = 0) {
  cairo_new_path(c.cr);
  const int steps = 256;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    // The second sine, 2.3 times as fast and 0.35 as high, makes the crests uneven. As y grows
    // downwards, a tilt of 0.25 raises the left end by 0.125 of the height and lowers the right
    // end by as much.
    const double y = baseY + tilt * (t - 0.5) + amplitude * std::sin(2 * M_PI * (periods * t + phase)) +
                     amplitude * 0.35 * std::sin(2 * M_PI * (periods * 2.3 * t + phase * 1.7));
    if (i == 0)
      cairo_move_to(c.cr, t * c.w, y * c.h);
    else
      cairo_line_to(c.cr, t * c.w, y * c.h);
  }
  // Going through both bottom corners closes the area under the curve, so each wave covers
  // everything down to the lower edge.
  cairo_line_to(c.cr, c.w, c.h);
  cairo_line_to(c.cr, 0, c.h);
  cairo_close_path(c.cr);
  // The fade starts at the main sine's crest: base 0.8 with amplitude 0.045 starts at 0.755 of the
  // height. Parts of the curve above that keep the top colour, since cairo extends a gradient's
  // end colours.
  cairo_pattern_t* pattern = cairo_pattern_create_linear(0, (baseY - amplitude) * c.h, 0, c.h);
  cairo_pattern_add_color_stop_rgba(pattern, 0, top.r, top.g, top.b, topAlpha);
  cairo_pattern_add_color_stop_rgba(pattern, 1, bottom.r, bottom.g, bottom.b, bottomAlpha);
  cairo_set_source(c.cr, pattern);
  cairo_fill(c.cr);
  cairo_pattern_destroy(pattern);
}

// A soft ellipse petal around (cx, cy), rotated by `degrees`.
void petal(const Canvas& c, double cx, double cy, double length, double width, double degrees, Rgb color,
           double alpha) {
  cairo_save(c.cr);
  cairo_translate(c.cr, cx * c.w, cy * c.h);
  cairo_rotate(c.cr, degrees * M_PI / 180);
  // Moves half a length along the rotated axis, so that the petal's inner end, not its middle,
  // sits on (cx, cy).
  cairo_translate(c.cr, length * c.h * 0.5, 0);
  // From here a unit circle draws the whole ellipse. A length of 0.42 on a height of 1600 scales x
  // by 336, making a petal 672 pixels long.
  cairo_scale(c.cr, length * c.h * 0.5, width * c.h * 0.5);
  // The colour starts at x = -0.3, the side towards the flower's centre, so the petal is strongest
  // there and fades outwards.
  cairo_pattern_t* pattern = cairo_pattern_create_radial(-0.3, 0, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(pattern, 0, color.r, color.g, color.b, alpha);
  cairo_pattern_add_color_stop_rgba(pattern, 0.7, color.r, color.g, color.b, alpha * 0.75);
  cairo_pattern_add_color_stop_rgba(pattern, 1, color.r, color.g, color.b, 0);
  cairo_set_source(c.cr, pattern);
  cairo_arc(c.cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_fill(c.cr);
  cairo_pattern_destroy(pattern);
  cairo_restore(c.cr);
}

const Rgb kWhite = {1, 1, 1};

// A soft heart centred at (x, y), `size` of the canvas height, layered so its edge is blurred.
void heart(const Canvas& c, double x, double y, double size, double degrees, Rgb color, double alpha) {
  constexpr int kLayers = 16;
  for (int layer = 0; layer < kLayers; ++layer) {
    // Layers shrink from 1.27 times the size to exactly 1. All 16 overlap in the middle while
    // fewer reach the rim, which makes the soft edge. Blending keeps the middle below alpha: 0.55
    // gives 1 - (1 - 0.55/16)^16, about 0.43.
    const double grow = 1 + 0.018 * (kLayers - 1 - layer);
    cairo_save(c.cr);
    cairo_translate(c.cr, x * c.w, y * c.h);
    cairo_rotate(c.cr, degrees * M_PI / 180);
    cairo_scale(c.cr, size * c.h * grow, size * c.h * grow);
    // The outline starts at the bottom tip, rises over the left lobe to the notch at y = -0.25 and
    // returns over the right lobe.
    cairo_move_to(c.cr, 0, 0.35);
    cairo_curve_to(c.cr, -0.55, -0.05, -0.35, -0.55, 0, -0.25);
    cairo_curve_to(c.cr, 0.35, -0.55, 0.55, -0.05, 0, 0.35);
    cairo_close_path(c.cr);
    // The path is not part of the saved state, so it keeps its place and shape when the transform
    // is undone before the fill.
    cairo_restore(c.cr);
    cairo_set_source_rgba(c.cr, color.r, color.g, color.b, alpha / kLayers);
    cairo_fill(c.cr);
  }
}

// Like the other draw functions, this paints from back to front: each shape blends over the
// earlier ones, so changing the order of calls changes the picture. The opening gradient must come
// first, as it paints the whole canvas opaque.
void drawLove(const Canvas& c) {
  fillGradient(c, 35, {{0, hex(0xffb199)}, {0.5, hex(0xff6f61)}, {1, hex(0xe0245e)}});
  glow(c, 0.2, 0.25, 0.55, hex(0xffe3d3), 0.55);
  glow(c, 0.78, 0.72, 0.6, hex(0xd7105a), 0.35);
  glow(c, 0.55, 0.35, 0.25, kWhite, 0.15);
  heart(c, 0.68, 0.38, 0.42, -12, hex(0xffe4ec), 0.55);
  heart(c, 0.3, 0.62, 0.2, 10, hex(0xfff1f4), 0.45);
  heart(c, 0.86, 0.16, 0.12, 18, hex(0xffd0dc), 0.5);
  heart(c, 0.14, 0.2, 0.09, -20, hex(0xfff6f0), 0.45);
  wave(c, 0.8, 0.045, 1.1, 0.55, hex(0xff9e8a), 0.35, hex(0xb3124d), 0.55);
}

void drawRain(const Canvas& c) {
  fillGradient(c, 100, {{0, hex(0x5f7fa3)}, {0.5, hex(0x3d5a80)}, {1, hex(0x22344f)}});
  glow(c, 0.25, 0.2, 0.6, hex(0x98c1d9), 0.35);
  glow(c, 0.8, 0.85, 0.55, hex(0x1b263b), 0.5);
  // Long soft streaks falling at a slant.
  cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
  // A fixed seed gives the same sequence of numbers on every run. Adding or removing a next() call
  // shifts all the values drawn after it.
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1.
    return (seed >> 8) / 16777216.0;
  };
  for (int i = 0; i < 140; ++i) {
    // Streaks may start up to a tenth of the canvas outside the left, right and top edges, so the
    // rain does not thin out there.
    const double x = next() * 1.2 - 0.1, y = next() * 1.1 - 0.1, length = 0.05 + next() * 0.12;
    const double alpha = 0.04 + next() * 0.1;
    cairo_set_source_rgba(c.cr, 0.85, 0.92, 1.0, alpha);
    cairo_set_line_width(c.cr, c.h * (0.0015 + next() * 0.0025));
    cairo_move_to(c.cr, x * c.w, y * c.h);
    // The slant is a quarter of the drop: a length of 0.1 on a height of 1600 goes 160 pixels down
    // and 40 to the left.
    cairo_line_to(c.cr, x * c.w - length * c.h * 0.25, (y + length) * c.h);
    cairo_stroke(c.cr);
  }
  for (int i = 0; i < 26; ++i) {
    glow(c, next(), next(), 0.01 + next() * 0.035, hex(0xe0fbfc), 0.12 + next() * 0.15);
  }
  wave(c, 0.86, 0.025, 1.6, 0.3, hex(0x98c1d9), 0.18, hex(0x0d1b2a), 0.45);
}

void drawSky(const Canvas& c) {
  fillGradient(c, 90, {{0, hex(0x4facfe)}, {0.6, hex(0x8fd3fe)}, {1, hex(0xdff3ff)}});
  glow(c, 0.82, 0.15, 0.35, hex(0xfffbe6), 0.7);
  glow(c, 0.82, 0.15, 0.12, kWhite, 0.8);
  // Clouds: clusters of wide soft glows.
  const double clouds[][3] = {{0.18, 0.35, 1.0}, {0.52, 0.55, 1.3}, {0.3, 0.78, 1.1}, {0.8, 0.68, 0.9}};
  for (const auto& cloud : clouds) {
    // Five overlapping glows make one cloud, the middle one highest. The cloud at y = 0.35 has its
    // middle at 0.31, the neighbours at 0.33 and the outer two at 0.35. The third number of a
    // cloud scales both the spacing and the radius.
    for (int k = -2; k <= 2; ++k) {
      glow(c, cloud[0] + k * 0.045 * cloud[2], cloud[1] - 0.02 * (2 - std::abs(k)), 0.09 * cloud[2], kWhite, 0.5,
           1.6);
    }
  }
  wave(c, 0.9, 0.02, 0.8, 0.2, kWhite, 0.35, kWhite, 0.55);
}

void drawCharm(const Canvas& c) {
  fillGradient(c, 20, {{0, hex(0x7f7fd5)}, {0.5, hex(0x86a8e7)}, {1, hex(0x91eae4)}});
  glow(c, 0.15, 0.85, 0.5, hex(0x6a4c93), 0.45);
  glow(c, 0.85, 0.2, 0.45, hex(0xc5f8f2), 0.45);
  for (int i = 0; i < 5; ++i) {
    // Each band starts 0.13 lower than the one before, is flatter and has more periods, with white
    // and violet tops taking turns. The negative tilt lifts the right end 0.15 of the height above
    // the left.
    wave(c, 0.35 + i * 0.13, 0.06 - i * 0.006, 0.8 + i * 0.15, i * 0.21, i % 2 ? hex(0xffffff) : hex(0x5e60ce),
         0.12 + i * 0.02, hex(0x4ea8de), 0.08 + i * 0.05, -0.15);
  }
}

void drawFlower(const Canvas& c) {
  fillGradient(c, 60, {{0, hex(0xfdfcfb)}, {0.45, hex(0xfbe3e8)}, {1, hex(0xc9e4ca)}});
  glow(c, 0.15, 0.9, 0.45, hex(0x9bc9a0), 0.45);
  auto bloom = [&](double x, double y, double size, Rgb color, double turn) {
    // Six petals 60 degrees apart fill the circle, with turn setting the angle of the first. The
    // yellow glow comes last to cover the point where their inner ends meet.
    for (int k = 0; k < 6; ++k) petal(c, x, y, size, size * 0.55, turn + k * 60, color, 0.55);
    glow(c, x, y, size * 0.3, hex(0xffe29a), 0.9);
  };
  bloom(0.7, 0.42, 0.42, hex(0xf7a1c4), 10);
  bloom(0.3, 0.3, 0.22, hex(0xfcc5d8), 35);
  bloom(0.45, 0.78, 0.26, hex(0xe89ac7), 0);
  bloom(0.9, 0.85, 0.18, hex(0xfbd3e9), 20);
  wave(c, 0.9, 0.025, 1.1, 0.65, hex(0xb5dcb8), 0.3, hex(0x7fb685), 0.5);
}

void drawRose(const Canvas& c) {
  fillGradient(c, 130, {{0, hex(0xe96d71)}, {0.5, hex(0xc3375f)}, {1, hex(0x7a1f4b)}});
  glow(c, 0.7, 0.3, 0.55, hex(0xffb199), 0.45);
  glow(c, 0.2, 0.75, 0.4, hex(0x5a1038), 0.45);
  // Layered ribbons curling across.
  for (int i = 0; i < 4; ++i) {
    // The base lines lie at 0.25, 0.42, 0.59 and 0.76. Every band reaches the lower edge, so the
    // colour builds up towards the bottom, helped by a bottom opacity that rises from 0.05 to
    // 0.29.
    wave(c, 0.25 + i * 0.17, 0.08, 0.6 + 0.1 * i, 0.15 * i + 0.4, hex(0xffc3a0), 0.16, hex(0x8e2455), 0.05 + 0.08 * i,
         0.25);
  }
  glow(c, 0.72, 0.3, 0.12, hex(0xffe5d9), 0.35);
}

void drawMorning(const Canvas& c) {
  // hsla(29, 92%, 70%) to hsla(0, 87%, 73%), as the page's gradient of the same name.
  fillGradient(c, 40, {{0, hex(0xf9b16b)}, {1, hex(0xf57b7b)}});
  glow(c, 0.3, 0.62, 0.5, hex(0xfff1b8), 0.75);
  // Shares its centre with the wide glow before it, giving a bright core inside a halo.
  glow(c, 0.3, 0.62, 0.16, hex(0xfffbe8), 0.95);
  // The three waves start lower and get more opaque one by one, so the nearer ones stand out
  // against those behind and cover the lower part of the glow.
  wave(c, 0.7, 0.03, 0.7, 0.1, hex(0xffd6a5), 0.5, hex(0xf08a6c), 0.7, 0.05);
  wave(c, 0.8, 0.035, 1.1, 0.45, hex(0xf6a07a), 0.55, hex(0xd9645f), 0.8, -0.04);
  wave(c, 0.9, 0.02, 1.5, 0.8, hex(0xe07a6a), 0.6, hex(0xb94b56), 0.85);
}

void drawBright(const Canvas& c) {
  // hsla(331, 78%, 69%) to hsla(238, 82%, 70%).
  fillGradient(c, 40, {{0, hex(0xee76b0)}, {1, hex(0x777bf1)}});
  glow(c, 0.75, 0.25, 0.45, hex(0xa5f3fc), 0.35);
  glow(c, 0.2, 0.8, 0.5, hex(0xfbcfe8), 0.4);
  glow(c, 0.5, 0.5, 0.3, kWhite, 0.15);
  // Rings of light.
  for (int i = 0; i < 3; ++i) {
    cairo_set_source_rgba(c.cr, 1, 1, 1, 0.14 - i * 0.03);
    cairo_set_line_width(c.cr, c.h * 0.012);
    // cairo_arc would draw a line from a current point to the start of the arc; there is none,
    // because each fill or stroke clears the path. The radii are 0.22, 0.35 and 0.48 of the
    // height.
    cairo_arc(c.cr, c.w * 0.72, c.h * 0.62, c.h * (0.22 + i * 0.13), 0, 2 * M_PI);
    cairo_stroke(c.cr);
  }
  wave(c, 0.85, 0.04, 1.3, 0.25, kWhite, 0.12, hex(0x5b5fd6), 0.35);
}

void drawNice(const Canvas& c) {
  // #F15F79 to #B24592.
  fillGradient(c, 0, {{0, hex(0xf15f79)}, {1, hex(0xb24592)}});
  glow(c, 0.25, 0.3, 0.45, hex(0xffb3c1), 0.4);
  glow(c, 0.85, 0.8, 0.5, hex(0x7b2f87), 0.35);
  for (int i = 0; i < 3; ++i) {
    // From one band to the next the amplitude falls from 0.07 to 0.055 and 0.04 while the periods
    // rise from 0.9 to 1.2 and 1.5, so the lower bands ripple finer.
    wave(c, 0.55 + i * 0.12, 0.07 - 0.015 * i, 0.9 + 0.3 * i, 0.3 * i, hex(0xffc2d1), 0.14 + 0.04 * i,
         hex(0x9b3a8c), 0.25 + 0.1 * i, 0.1);
  }
}

// A drawing function with the name that its output files begin with.
struct Artwork {
  const char* name;
  std::function<void(const Canvas&)> draw;
};

// cairo's ARGB32 is premultiplied, native-endian; the artwork is opaque. A little ordered noise
// keeps the JPEG from banding in the long gradients.
PixelBuffer toPixels(cairo_surface_t* surface, bool dither) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  // Rows are located by cairo's stride, which is in bytes and need not equal four times the width.
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  PixelBuffer pixels = *PixelBuffer::create(width, height);
  std::uint32_t seed = 2024;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t argb = row[x];
      const unsigned a = argb >> 24;
      std::uint8_t* p = pixels.pixel(x, y);
      int noise = 0;
      if (dither) {
        seed = seed * 1664525u + 1013904223u;
        // The remainder is 0, 1 or 2, so the noise is -1, 0 or 1. One value serves all three
        // channels of a pixel, which shifts its brightness and hardly its hue.
        noise = static_cast<int>((seed >> 24) % 3) - 1;
      }
      for (int ch = 0; ch < 3; ++ch) {
        const unsigned premultiplied = (argb >> (16 - 8 * ch)) & 0xff;
        // Undoes the premultiplication with rounding: 64 at alpha 128 gives (64 * 255 + 64) / 128
        // = 128. Alpha 0 has no colour to recover and would divide by zero.
        int value = a ? static_cast<int>((premultiplied * 255 + a / 2) / a) : 0;
        // Noise can take a value to -1 or 256, so the clamp must follow it.
        if (a == 255) value += noise;
        p[ch] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
      }
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  return pixels;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The middle square of the picture, scaled to `side` pixels, with rounded corners.
PixelBuffer thumbnail(cairo_surface_t* full, int side) {
  const double width = cairo_image_surface_get_width(full);
  const double height = cairo_image_surface_get_height(full);
  // A 2560 x 1600 picture keeps its middle 1600 x 1600 and loses 480 pixels on either side.
  const double crop = std::min(width, height);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  // The corner radius grows with the size: 10 pixels at 48 and 20 at 96, so both thumbnails have
  // the same shape.
  const double radius = side * 10.0 / 48.0;
  cairo_new_sub_path(cr);
  // The arcs go clockwise from the top right corner, and cairo joins each to the next with a
  // straight edge.
  cairo_arc(cr, side - radius, radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, side - radius, side - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, radius, side - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  // Set before the scaling below, while units are still thumbnail pixels. A new ARGB32 surface
  // starts transparent, so the corners outside the clip stay so.
  cairo_clip(cr);
  const double scale = side / crop;
  cairo_scale(cr, scale, scale);
  // The offset is in pixels of the full picture because the scale is already in force: -480 and 0
  // for 2560 x 1600.
  cairo_set_source_surface(cr, full, -(width - crop) / 2, -(height - crop) / 2);
  // The filter belongs to the source pattern that the line above has just created, so it cannot be
  // set earlier.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  return toPixels(surface.get(), false);
}

}  // namespace

// Draws each artwork once at full size and derives the JPEG and both thumbnails from that one
// surface. It returns 2 for bad arguments and 1 at the first artwork that cannot be encoded or
// written, leaving the files of earlier ones in place.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // atoi gives 0 for text that is not a number, which the range check below then refuses.
  const int width = argc == 4 ? std::atoi(argv[2]) : 2560;
  const int height = argc == 4 ? std::atoi(argv[3]) : 1600;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "pictova-artwork: size out of range\n");
    return 2;
  }
  std::error_code ec;
  // A failure here is not reported at once; it shows when the first file in the folder cannot be
  // opened.
  std::filesystem::create_directories(folder, ec);

  const std::vector<Artwork> artworks = {{"love", drawLove},       {"rain", drawRain},       {"sky", drawSky},
                                         {"charm", drawCharm},     {"flower", drawFlower},   {"rose", drawRose},
                                         {"morning", drawMorning}, {"bright", drawBright},   {"nice", drawNice}};
  for (const auto& artwork : artworks) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    artwork.draw(Canvas{cr, static_cast<double>(width), static_cast<double>(height)});
    cairo_destroy(cr);
    // cairo requires a flush before the pixel data is read directly, as toPixels does.
    cairo_surface_flush(surface.get());

    const auto jpeg = pictova::encodeJPEG(toPixels(surface.get(), true), 90);
    const auto small = pictova::encodeInterlacedPNG(thumbnail(surface.get(), 48));
    const auto large = pictova::encodeInterlacedPNG(thumbnail(surface.get(), 96));
    const std::string name = artwork.name;
    // All three encodings are checked before the first write, so a failed encoding leaves no
    // partial set for this artwork. A failed write can leave the files written just before it.
    if (!jpeg || !small || !large || !writeFile(folder / (name + ".jpg"), *jpeg) ||
        !writeFile(folder / (name + "-thumb.png"), *small) || !writeFile(folder / (name + "-thumb@2x.png"), *large)) {
      std::fprintf(stderr, "pictova-artwork: cannot write %s\n", artwork.name);
      return 1;
    }
    std::printf("%s: %zu bytes\n", artwork.name, jpeg->size());
  }
  return 0;
}
