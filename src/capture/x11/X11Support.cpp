#include "capture/x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <iterator>
#include <mutex>

namespace pictova::x11 {
namespace {

// The traps that live, in the order they were made, and the handler ours took over from. Our
// handler looks a connection up here under the lock and never holds it while calling another
// handler, so a trap on one thread never waits for a request on another.
struct TrapRegistry {
  struct Entry {
    Display* display;
    std::atomic<int>* errorCode;
  };
  std::mutex mutex;
  std::vector<Entry> traps;
  XErrorHandler previous = nullptr;
};

TrapRegistry& registry() {
  static auto* instance = new TrapRegistry();  // never torn down: a late X error may still look here
  return *instance;
}

int trapHandler(Display* display, XErrorEvent* event) {
  auto& traps = registry();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(traps.mutex);
    for (auto entry = traps.traps.rbegin(); entry != traps.traps.rend(); ++entry) {
      if (entry->display == display) {
        *entry->errorCode = event->error_code;
        return 0;
      }
    }
    previous = traps.previous;
  }
  return previous ? previous(display, event) : 0;
}

}  // namespace

void DisplayCloser::operator()(Display* display) const {
  if (display) XCloseDisplay(display);
}

DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr)); }

bool initThreads() { return XInitThreads() != 0; }

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
  // Errors of requests sent before the trap are not ours.
  XSync(display_, False);
  auto& traps = registry();
  std::lock_guard lock(traps.mutex);
  if (traps.traps.empty()) {
    const XErrorHandler replaced = XSetErrorHandler(trapHandler);
    // Ours may still be in place when someone else put it back after the last trap ended.
    if (replaced != trapHandler) traps.previous = replaced;
  }
  traps.traps.push_back({display_, &errorCode_});
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(display_, False);
  auto& traps = registry();
  std::lock_guard lock(traps.mutex);
  for (auto entry = traps.traps.rbegin(); entry != traps.traps.rend(); ++entry) {
    if (entry->errorCode == &errorCode_) {
      traps.traps.erase(std::next(entry).base());
      break;
    }
  }
  if (traps.traps.empty()) {
    const XErrorHandler current = XSetErrorHandler(traps.previous);
    // Someone installed a handler over ours meanwhile (GDK does for its own traps): leave theirs,
    // which hands back to ours, which hands on to the previous one.
    if (current != trapHandler) XSetErrorHandler(current);
  }
}

bool X11ErrorTrap::failed() { return errorCode() != 0; }

int X11ErrorTrap::errorCode() {
  XSync(display_, False);
  return errorCode_.load();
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
