#include "capture/x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>

namespace pictova::x11 {
namespace {

std::mutex trapMutex;
std::atomic<Display*> trappedDisplay{nullptr};
std::atomic<int> trappedError{0};
XErrorHandler previousHandler = nullptr;

int trapHandler(Display* display, XErrorEvent* event) {
  if (display == trappedDisplay.load()) {
    trappedError = event->error_code;
    return 0;
  }
  return previousHandler ? previousHandler(display, event) : 0;
}

}  // namespace

void DisplayCloser::operator()(Display* display) const {
  if (display) XCloseDisplay(display);
}

DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr)); }

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
  trapMutex.lock();
  XSync(display_, False);
  trappedError = 0;
  trappedDisplay = display_;
  previousHandler = XSetErrorHandler(trapHandler);
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(display_, False);
  XSetErrorHandler(previousHandler);
  previousHandler = nullptr;
  trappedDisplay = nullptr;
  trapMutex.unlock();
}

bool X11ErrorTrap::failed() { return errorCode() != 0; }

int X11ErrorTrap::errorCode() {
  XSync(display_, False);
  return trappedError.load();
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

std::vector<unsigned long> longListProperty(Display* display, Window window, const char* name, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, atom(display, name), 0, 1 << 16, False, type, &actualType, &format, &count,
                         &remaining, &data) == Success &&
      data) {
    if (actualType == type && format == 32) {
      // Xlib hands 32-bit items back as longs.
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

std::optional<std::string> textProperty(Display* display, Window window, const char* name) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> text;
  if (XGetWindowProperty(display, window, atom(display, name), 0, 4096, False, AnyPropertyType, &actualType, &format,
                         &count, &remaining, &data) == Success &&
      data) {
    if (format == 8) text = std::string(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return text;
}

std::optional<WindowGeometry> windowGeometry(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  WindowGeometry geometry;
  Window child = None;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x, &geometry.y, &child))
    return std::nullopt;
  geometry.width = attributes.width;
  geometry.height = attributes.height;
  geometry.borderWidth = attributes.border_width;
  geometry.viewable = attributes.map_state == IsViewable;
  geometry.overrideRedirect = attributes.override_redirect;
  geometry.depth = attributes.depth;
  geometry.visual = attributes.visual;
  return geometry;
}

Window topLevelAncestor(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  Window current = window;
  for (int depth = 0; depth < 64; ++depth) {
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &rootReturn, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == None) return current;
    current = parent;
  }
  return window;
}

bool compositorRunning(Display* display) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, atom(display, name.c_str())) != None;
}

}  // namespace pictova::x11
