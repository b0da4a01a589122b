/*
 * Reads rectangles of X11 drawables and delivers them as BGRX or RGBA. The grabbing calls settle
 * the area, then pass through read(), which tries a shared-memory segment first (the kept one if
 * it is large enough, otherwise one made for this read) and falls back to XGetImage. The image
 * lives in a Grab on the caller's stack, so its pixels must be used or converted before that Grab
 * ends. When no segment can be had during a read, shmAvailable_ turns false for good and later
 * reads go straight to XGetImage.
 */
#include "capture/x11/X11ScreenGrabber.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "capture/x11/X11Support.h"
#include "foundation/Log.h"

namespace pictova::x11 {

// A System V shared-memory segment the server writes pixels into. Marked for removal as soon as
// both sides have it, so it goes away with the last detach even if we crash.
class X11ScreenGrabber::SharedSegment {
 public:
  // Returns null as soon as a step fails. The destructor then undoes only what was reached: it
  // unmaps if an address was stored, and asks the server to detach only if the attach was
  // confirmed.
  static std::unique_ptr<SharedSegment> create(Display* display, std::size_t bytes) {
    std::unique_ptr<SharedSegment> segment(new SharedSegment(display));
    segment->info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment->info_.shmid < 0) return nullptr;
    void* address = shmat(segment->info_.shmid, nullptr, 0);
    // Done before the address is looked at, so a segment that could not be mapped is removed here
    // too. A mapped one lives on until its last detach.
    shmctl(segment->info_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return nullptr;
    segment->info_.shmaddr = static_cast<char*>(address);
    segment->info_.readOnly = False;
    segment->size_ = bytes;
    // XShmAttach only queues a request. A refusal shows up when failed() waits for the server, and
    // that wait also ensures the server has the segment before it is used.
    X11ErrorTrap trap(display);
    XShmAttach(display, &segment->info_);
    if (trap.failed()) return nullptr;
    segment->attached_ = true;
    return segment;
  }

  ~SharedSegment() {
    if (attached_) {
      XShmDetach(display_, &info_);
      // Waits until the server has let go of the segment before our own mapping is removed.
      XSync(display_, False);
    }
    if (info_.shmaddr) shmdt(info_.shmaddr);
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  XShmSegmentInfo* info() { return &info_; }
  char* data() const { return info_.shmaddr; }
  std::size_t size() const { return size_; }

 private:
  explicit SharedSegment(Display* display) : display_(display) {}
  Display* display_;
  XShmSegmentInfo info_{};
  std::size_t size_ = 0;
  bool attached_ = false;
};

// One read: the image and, when it came through shared memory, the segment its data lies in.
struct X11ScreenGrabber::Grab {
  // Members go in reverse order, so the segment is unmapped before the image is destroyed. That
  // works because the destructor's body has already cleared the image's data pointer.
  XImagePtr image;
  // Null while inSharedMemory is true means the pixels lie in the grabber's kept segment, which
  // the next read that fits will overwrite.
  std::unique_ptr<SharedSegment> ownSegment;
  bool inSharedMemory = false;

  ~Grab() {
    // The image's data is the segment, not memory XDestroyImage may free.
    if (inSharedMemory && image) image->data = nullptr;
  }
};

X11ScreenGrabber::X11ScreenGrabber(Display* display) : display_(display) {
  int major = 0;
  int minor = 0;
  Bool pixmaps = False;
  // This only tells that the server knows the extension. Whether it can reach our memory shows at
  // the first attach, and read() clears the flag if it cannot.
  shmAvailable_ = XShmQueryExtension(display_) && XShmQueryVersion(display_, &major, &minor, &pixmaps);
}

// Defined here because destroying kept_ needs the complete SharedSegment type, which the header
// only declares.
X11ScreenGrabber::~X11ScreenGrabber() = default;

PixelRect X11ScreenGrabber::rootBounds() const {
  const int screen = DefaultScreen(display_);
  return {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

bool X11ScreenGrabber::keepSharedMemory(std::size_t bytes) {
  if (!shmAvailable_) return false;
  if (kept_ && kept_->size() >= bytes) return true;
  // The old segment goes first, so the two never take up memory together. If the new one fails,
  // nothing is kept, but shmAvailable_ stays true and a later read may still try a segment of its
  // own size.
  kept_.reset();
  kept_ = SharedSegment::create(display_, bytes);
  if (!kept_) {
    PLOG_DEBUG("unable to set up {} bytes of shared memory for captures", bytes);
    return false;
  }
  // Fresh pages cost a fault each on first touch; pay for them now rather than during a grab.
  std::memset(kept_->data(), 0, kept_->size());
  return true;
}

void X11ScreenGrabber::dropSharedMemory() { kept_.reset(); }

namespace {

// A read from a pixmap comes back without channel masks (a pixmap has no visual of its own):
// they are those of the window the pixmap holds.
bool withChannelMasks(XImage* image, const Visual* visual) {
  // Masks the image brought along are left alone; they are filled in only when all three are zero.
  // The result is always true, so read() can return it as its own success.
  if (visual && !image->red_mask && !image->green_mask && !image->blue_mask) {
    image->red_mask = visual->red_mask;
    image->green_mask = visual->green_mask;
    image->blue_mask = visual->blue_mask;
  }
  return true;
}

}  // namespace

bool X11ScreenGrabber::read(Drawable drawable, const PixelRect& area, int depth, Visual* visual, Grab& grab,
                            std::string* error) {
  if (shmAvailable_) {
    // Created without data, to learn the row length the server's format needs. At 32 bits per
    // pixel, 1920 x 1080 gives 7680 bytes per line and 7680 * 1080 = 8294400 bytes for the
    // segment.
    grab.image.reset(XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, nullptr,
                                     static_cast<unsigned>(area.width), static_cast<unsigned>(area.height)));
    if (grab.image) {
      const std::size_t bytes =
          static_cast<std::size_t>(grab.image->bytes_per_line) * static_cast<std::size_t>(area.height);
      SharedSegment* segment = kept_ && kept_->size() >= bytes ? kept_.get() : nullptr;
      if (!segment) {
        grab.ownSegment = SharedSegment::create(display_, bytes);
        segment = grab.ownSegment.get();
      }
      if (segment) {
        grab.image->data = segment->data();
        // XShmGetImage finds the segment through obdata, so the segment has to outlive the call.
        grab.image->obdata = reinterpret_cast<char*>(segment->info());
        grab.inSharedMemory = true;
        X11ErrorTrap trap(display_);
        XShmGetImage(display_, drawable, grab.image.get(), area.x, area.y, AllPlanes);
        // An error here may concern only this drawable or area, so shared memory stays enabled and
        // just this read is repeated with XGetImage.
        if (!trap.failed()) return withChannelMasks(grab.image.get(), visual);
      } else {
        // A remote display cannot share our memory (or the system has none to give): stop trying.
        PLOG_DEBUG("shared-memory capture is not available; using XGetImage");
        shmAvailable_ = false;
        kept_.reset();
      }
    }
    // Fall back to the plain read.
    if (grab.inSharedMemory && grab.image) grab.image->data = nullptr;
    // The flag must be cleared before XGetImage supplies an image: ~Grab would otherwise drop that
    // image's data pointer and leak memory which XDestroyImage has to free.
    grab.inSharedMemory = false;
    grab.image.reset();
    grab.ownSegment.reset();
  }
  X11ErrorTrap trap(display_);
  grab.image.reset(XGetImage(display_, drawable, area.x, area.y, static_cast<unsigned>(area.width),
                             static_cast<unsigned>(area.height), AllPlanes, ZPixmap));
  if (trap.failed() || !grab.image) {
    if (error) *error = "XGetImage failed with X error " + std::to_string(trap.errorCode());
    grab.image.reset();
    return false;
  }
  return withChannelMasks(grab.image.get(), visual);
}

namespace {

// Position of the mask's lowest set bit: 0xf800 gives 11. A zero mask gives 0; without the test
// for it the loop would not end.
int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Scales a channel of any width to 0..255, rounding to nearest. With the 5-bit mask 0xf800 the
// maximum is 31, so a value of 16 becomes (16 * 255 + 15) / 31 = 132. A channel without a mask
// reads as 0.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const unsigned long value = (pixel & mask) >> shiftOf(mask);
  const unsigned long maximum = mask >> shiftOf(mask);
  return static_cast<std::uint8_t>(maximum == 255 ? value : (value * 255 + maximum / 2) / maximum);
}

// With the least significant byte first, these masks put blue, green and red at bytes 0, 1 and 2
// of each pixel, so whole rows can be taken without XGetPixel.
bool isStandardBGRX(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
         image->green_mask == 0xff00 && image->blue_mask == 0xff;
}

}  // namespace

bool X11ScreenGrabber::withRootPixels(PixelRect area, const std::function<void(const BGRXPixels&)>& use,
                                      std::string* error) {
  area = area.intersection(rootBounds());
  if (area.isEmpty()) {
    if (error) *error = "the area lies outside the screen";
    return false;
  }
  const int screen = DefaultScreen(display_);
  Grab grab;
  if (!read(DefaultRootWindow(display_), area, DefaultDepth(display_, screen), DefaultVisual(display_, screen), grab,
            error))
    return false;
  XImage* image = grab.image.get();
  if (isStandardBGRX(image)) {
    // The pointer is good only during this call, since grab releases or gives up the memory on
    // return. The callback must copy what it wants to keep.
    use(BGRXPixels{reinterpret_cast<const std::uint8_t*>(image->data), static_cast<std::size_t>(image->bytes_per_line),
                   area.width, area.height});
    return true;
  }
  // Another visual (16 bits, other channel masks): bring it to B, G, R, X first.
  auto pixels = ScreenPixels::create(area);
  if (!pixels) {
    if (error) *error = "the screen is too large";
    return false;
  }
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
  use(BGRXPixels{pixels->data(), pixels->stride(), area.width, area.height});
  return true;
}

std::optional<ScreenPixels> X11ScreenGrabber::grabRoot(PixelRect area, std::string* error) {
  std::optional<ScreenPixels> pixels;
  // Clipped here as well as in withRootPixels, because the result has to be created with the size
  // and position of what is really read.
  const PixelRect clipped = area.intersection(rootBounds());
  const bool read = withRootPixels(
      clipped,
      [&](const BGRXPixels& grabbed) {
        pixels = ScreenPixels::create(clipped);
        if (!pixels) return;
        // Copied row by row, as the X image's lines may be padded and its stride may differ from
        // ours.
        for (int y = 0; y < grabbed.height; ++y)
          std::memcpy(pixels->row(y), grabbed.data + static_cast<std::size_t>(y) * grabbed.stride, pixels->stride());
      },
      error);
  // The callback cannot report a failure itself: a read that succeeded but left no pixels means
  // their creation failed.
  if (read && !pixels && error) *error = "the screen is too large";
  return pixels;
}

std::optional<PixelBuffer> X11ScreenGrabber::grabRootRGBA(PixelRect area, std::string* error) {
  // grabRGBA does not clip, so it is done here. The X server rejects a read that reaches beyond
  // the root window.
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
  // Only a depth of 32 has alpha. At depth 24 the fourth byte of a 32-bit pixel is padding, and
  // taking it for alpha could make the window vanish.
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
        // Undoes the premultiplication. Zero alpha is handled apart to avoid dividing by it;
        // otherwise a stored 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128. The cap at 255
        // covers colours larger than their alpha, which would wrap around in a byte.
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
