/*
 * Copies a screen's still pixels into a pixmap on the X server and wraps it as a cairo surface to
 * paint from. Upload first checks that the target is an Xlib surface with a matching pixel layout,
 * then sends the pixels once under an error trap. The resulting object owns both pixmap and
 * surface; a null result leaves nothing behind on the server.
 */
#include "capture/x11/FrozenScreenSurface.h"

#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include "capture/x11/X11Support.h"
#include "foundation/Log.h"

namespace pictova::x11 {

namespace {

// The bytes are sent unconverted, so depth, byte order and all three colour masks must match B, G,
// R, X in memory.
bool holdsXRGB(Display* display, const Visual* visual, int depth) {
  return visual && depth == 24 && ImageByteOrder(display) == LSBFirst && visual->red_mask == 0xff0000 &&
         visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
}

}  // namespace

std::unique_ptr<FrozenScreenSurface> FrozenScreenSurface::upload(const ScreenPixels& pixels, cairo_surface_t* like) {
  if (!like || cairo_surface_get_type(like) != CAIRO_SURFACE_TYPE_XLIB) return nullptr;
  Display* display = cairo_xlib_surface_get_display(like);
  Visual* visual = cairo_xlib_surface_get_visual(like);
  const int depth = cairo_xlib_surface_get_depth(like);
  if (!holdsXRGB(display, visual, depth) || pixels.width() <= 0 || pixels.height() <= 0) return nullptr;

  const auto width = static_cast<unsigned>(pixels.width());
  const auto height = static_cast<unsigned>(pixels.height());
  // Must be in place before the first request: X errors arrive later than the call that caused
  // them, and Xlib's default handler ends the process.
  X11ErrorTrap trap(display);
  const Pixmap pixmap = XCreatePixmap(display, cairo_xlib_surface_get_drawable(like), width, height,
                                      static_cast<unsigned>(depth));
  // The image only borrows the pixels: its data pointer is cleared before it is destroyed.
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels.data())), width, height, 32,
                               static_cast<int>(pixels.stride()));
  if (image) {
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    // Xlib splits the image into requests of the size the server takes.
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(display, gc);
    // XDestroyImage frees the data it points to, and these bytes belong to the ScreenPixels.
    image->data = nullptr;
    XDestroyImage(image);
  }
  if (!image || trap.failed()) {
    PLOG_DEBUG("the X server did not take the screen's still copy (X error {}); painting it from here",
               trap.errorCode());
    // XCreatePixmap hands out an ID even if the server then refuses it, so a nonzero value is no
    // proof of success.
    if (pixmap) XFreePixmap(display, pixmap);
    return nullptr;
  }
  cairo_surface_t* surface =
      cairo_xlib_surface_create(display, pixmap, visual, static_cast<int>(width), static_cast<int>(height));
  return std::unique_ptr<FrozenScreenSurface>(new FrozenScreenSurface(display, pixmap, surface));
}

FrozenScreenSurface::~FrozenScreenSurface() {
  // The surface draws on the pixmap, so cairo has to let go of it before the pixmap is freed.
  cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
  XFreePixmap(display_, pixmap_);
}

}  // namespace pictova::x11
