#pragma once

#include "ui/BezelLayout.h"
#include "ui/BezelParameters.h"

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;

namespace pictova {

// What a bezel shows: the dark rounded square, the icon and the message.
class BezelContentView {
 public:
  explicit BezelContentView(const BezelParameters& parameters) : parameters_(parameters) {}

  // Where the icon and the message go in `bounds`, the message measured with `context`.
  BezelLayout layout(PangoContext* context, const BezelRect& bounds) const;
  // Draws the bezel over `bounds`. Translucent where a compositor blends the window with what is
  // behind it, else opaque (the window's shape cuts the corners).
  void draw(cairo_t* cr, PangoContext* context, const BezelRect& bounds, bool translucent) const;

  // Adds a rectangle with corners of `radius` (at most half a side) to the current path.
  static void roundedRectanglePath(cairo_t* cr, const BezelRect& rect, double radius);

 private:
  const BezelParameters& parameters_;
};

}  // namespace pictova
