// A window for capture tests: a solid colour or a pattern whose every pixel is known, managed
// by the window manager or placed exactly (override-redirect). Prints "ready" once drawn and
// then runs until killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pattern the tests check against: every pixel differs from its neighbours.
unsigned long patternPixel(int x, int y) {
  // Has to stay equal to patternColor() in CaptureTestSupport.h, which computes the expected
  // colours. At (10, 20) red is 130, green 230 and blue 327 & 0xff = 71, giving 0x82e647.
  const unsigned r = (x * 7 + y * 3) & 0xff;
  const unsigned g = (y * 11 + x) & 0xff;
  const unsigned b = (x * 5 + y * 13 + 17) & 0xff;
  return (r << 16) | (g << 8) | b;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 300, height = 200, x = 0, y = 0;
  bool overrideRedirect = false;
  bool pattern = false;
  unsigned long color = 0xff0000;
  std::string title = "pictova test window";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--geometry" && i + 1 < argc) {
      // Fields that are not given keep their defaults: "400x300" sets the size and leaves the
      // position at 0, 0.
      std::sscanf(argv[++i], "%dx%d+%d+%d", &width, &height, &x, &y);
    } else if (arg == "--color" && i + 1 < argc) {
      color = std::strtoul(argv[++i], nullptr, 16);
    } else if (arg == "--pattern") {
      pattern = true;
    } else if (arg == "--override-redirect") {
      overrideRedirect = true;
    } else if (arg == "--title" && i + 1 < argc) {
      title = argv[++i];
    }
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = overrideRedirect;
  // The server fills a solid window with this background by itself, so only the pattern needs
  // drawing below.
  attributes.background_pixel = pattern ? 0 : color;
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  const Window window = XCreateWindow(display, RootWindow(display, screen), x, y, width, height, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask,
                                      &attributes);
  XStoreName(display, window, title.c_str());
  XSizeHints hints{};
  // USPosition marks the position as the user's choice, which window managers normally honour over
  // their own placement.
  hints.flags = PPosition | USPosition | PSize;
  hints.x = x;
  hints.y = y;
  hints.width = width;
  hints.height = height;
  XSetWMNormalHints(display, window, &hints);
  XImage* image = nullptr;
  if (pattern) {
    image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0, nullptr,
                         width, height, 32, 0);
    // XCreateImage worked out the row length itself, so the buffer can only be sized now. At 32
    // bits per pixel, 300 x 200 takes 1200 * 200 = 240000 bytes.
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px) XPutPixel(image, px, py, patternPixel(px, py));
  }
  GC gc = XCreateGC(display, window, 0, nullptr);
  XMapRaised(display, window);
  bool announced = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    // Expose events come in runs; count is 0 on the last one, so the whole picture is drawn once
    // per run.
    if (event.type == Expose && event.xexpose.count == 0) {
      if (image) XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
      // The server must have processed the drawing before "ready" goes out, or a test could
      // capture an unpainted window.
      XSync(display, False);
      if (!announced) {
        std::printf("ready 0x%lx\n", window);
        // Standard output is a pipe under PrivateDisplay and thus buffered; without the flush
        // showWindow() would keep waiting.
        std::fflush(stdout);
        announced = true;
      }
    }
  }
}
