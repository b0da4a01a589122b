#include "capture/x11/X11ScreenGrabber.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "capture/x11/X11Support.h"
#include "foundation/Log.h"

namespace pictova::x11 {

struct X11ScreenGrabber::Grab {
  Display* display = nullptr;
  XImagePtr image;
  XShmSegmentInfo shm{};
  bool attached = false;

  ~Grab() { reset(); }

  void reset() {
    if (attached) {
      XShmDetach(display, &shm);
      XSync(display, False);
      attached = false;
    }
    if (shm.shmaddr) {
      // The image's data is the segment, not memory XDestroyImage may free.
      if (image) image->data = nullptr;
      shmdt(shm.shmaddr);
    }
    shm = XShmSegmentInfo{};
    image.reset();
  }
};

X11ScreenGrabber::X11ScreenGrabber(Display* display) : display_(display) {
  int major = 0;
  int minor = 0;
  Bool pixmaps = False;
  shmAvailable_ = XShmQueryExtension(display_) && XShmQueryVersion(display_, &major, &minor, &pixmaps);
}

PixelRect X11ScreenGrabber::rootBounds() const {
  const int screen = DefaultScreen(display_);
  return {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

bool X11ScreenGrabber::read(Drawable drawable, const PixelRect& area, int depth, Visual* visual, Grab& grab,
                            std::string* error) {
  grab.display = display_;
  if (shmAvailable_) {
    grab.image.reset(XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &grab.shm,
                                     static_cast<unsigned>(area.width), static_cast<unsigned>(area.height)));
    if (grab.image) {
      const std::size_t bytes = static_cast<std::size_t>(grab.image->bytes_per_line) * static_cast<std::size_t>(area.height);
      grab.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      if (grab.shm.shmid >= 0) {
        grab.shm.shmaddr = static_cast<char*>(shmat(grab.shm.shmid, nullptr, 0));
        // Marked for removal at once: it goes away with the last detach, even if we crash.
        shmctl(grab.shm.shmid, IPC_RMID, nullptr);
        if (grab.shm.shmaddr != reinterpret_cast<char*>(-1)) {
          grab.image->data = grab.shm.shmaddr;
          grab.shm.readOnly = False;
          X11ErrorTrap trap(display_);
          XShmAttach(display_, &grab.shm);
          if (!trap.failed()) {
            grab.attached = true;
            XShmGetImage(display_, drawable, grab.image.get(), area.x, area.y, AllPlanes);
            if (!trap.failed()) return true;
          } else {
            // A remote display cannot share our memory; stop trying.
            PLOG_DEBUG("shared-memory capture is not available on this display; using XGetImage");
            shmAvailable_ = false;
          }
        } else {
          grab.shm.shmaddr = nullptr;
        }
      }
    }
    // Fall back to the plain read.
    grab.reset();
  }
  X11ErrorTrap trap(display_);
  grab.image.reset(XGetImage(display_, drawable, area.x, area.y, static_cast<unsigned>(area.width),
                             static_cast<unsigned>(area.height), AllPlanes, ZPixmap));
  if (trap.failed() || !grab.image) {
    if (error) *error = "XGetImage failed with X error " + std::to_string(trap.errorCode());
    grab.image.reset();
    return false;
  }
  return true;
}

namespace {

int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const unsigned long value = (pixel & mask) >> shiftOf(mask);
  const unsigned long maximum = mask >> shiftOf(mask);
  return static_cast<std::uint8_t>(maximum == 255 ? value : (value * 255 + maximum / 2) / maximum);
}

bool isStandardBGRX(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
         image->green_mask == 0xff00 && image->blue_mask == 0xff;
}

}  // namespace

std::optional<ScreenPixels> X11ScreenGrabber::grabRoot(PixelRect area, std::string* error) {
  area = area.intersection(rootBounds());
  if (area.isEmpty()) {
    if (error) *error = "the area lies outside the screen";
    return std::nullopt;
  }
  const int screen = DefaultScreen(display_);
  Grab grab;
  if (!read(DefaultRootWindow(display_), area, DefaultDepth(display_, screen), DefaultVisual(display_, screen), grab,
            error))
    return std::nullopt;
  auto pixels = ScreenPixels::create(area);
  if (!pixels) {
    if (error) *error = "the screen is too large";
    return std::nullopt;
  }
  XImage* image = grab.image.get();
  if (isStandardBGRX(image)) {
    for (int y = 0; y < area.height; ++y)
      std::memcpy(pixels->row(y), image->data + static_cast<std::size_t>(y) * image->bytes_per_line, pixels->stride());
  } else {
    for (int y = 0; y < area.height; ++y) {
      std::uint8_t* out = pixels->row(y);
      for (int x = 0; x < area.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        out[x * 4 + 0] = channel(p, image->blue_mask);
        out[x * 4 + 1] = channel(p, image->green_mask);
        out[x * 4 + 2] = channel(p, image->red_mask);
        out[x * 4 + 3] = 255;
      }
    }
  }
  return pixels;
}

std::optional<PixelBuffer> X11ScreenGrabber::grabRootRGBA(PixelRect area, std::string* error) {
  area = area.intersection(rootBounds());
  if (area.isEmpty()) {
    if (error) *error = "the area lies outside the screen";
    return std::nullopt;
  }
  const int screen = DefaultScreen(display_);
  return grabRGBA(DefaultRootWindow(display_), area, DefaultDepth(display_, screen), DefaultVisual(display_, screen),
                  false, error);
}

std::optional<PixelBuffer> X11ScreenGrabber::grabRGBA(Drawable drawable, const PixelRect& area, int depth,
                                                      Visual* visual, bool keepAlpha, std::string* error) {
  if (area.isEmpty()) {
    if (error) *error = "empty area";
    return std::nullopt;
  }
  Grab grab;
  if (!read(drawable, area, depth, visual, grab, error)) return std::nullopt;
  auto buffer = PixelBuffer::create(area.width, area.height);
  if (!buffer) {
    if (error) *error = "the area is too large";
    return std::nullopt;
  }
  XImage* image = grab.image.get();
  const bool withAlpha = keepAlpha && depth == 32;
  if (isStandardBGRX(image) && !withAlpha) {
    convertBGRXRowsToRGBA(reinterpret_cast<const std::uint8_t*>(image->data),
                          static_cast<std::size_t>(image->bytes_per_line), *buffer);
    return buffer;
  }
  for (int y = 0; y < area.height; ++y) {
    std::uint8_t* out = buffer->row(y);
    for (int x = 0; x < area.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      std::uint8_t r = channel(p, image->red_mask);
      std::uint8_t g = channel(p, image->green_mask);
      std::uint8_t b = channel(p, image->blue_mask);
      std::uint8_t a = 255;
      if (withAlpha) {
        // A 32-bit visual keeps premultiplied alpha in the top byte.
        a = static_cast<std::uint8_t>((p >> 24) & 0xff);
        if (a == 0) {
          r = g = b = 0;
        } else if (a < 255) {
          r = static_cast<std::uint8_t>(std::min(255, (r * 255 + a / 2) / a));
          g = static_cast<std::uint8_t>(std::min(255, (g * 255 + a / 2) / a));
          b = static_cast<std::uint8_t>(std::min(255, (b * 255 + a / 2) / a));
        }
      }
      out[x * 4 + 0] = r;
      out[x * 4 + 1] = g;
      out[x * 4 + 2] = b;
      out[x * 4 + 3] = a;
    }
  }
  return buffer;
}

}  // namespace pictova::x11
