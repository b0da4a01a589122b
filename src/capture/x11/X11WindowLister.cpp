/*
 * Lists the windows of an X display from front to back, each with its ids, visible rectangle,
 * title and process. listWindows takes the window manager's stacking list, or walks the root's
 * children when that is empty, and has describeWindow query each window. A window that cannot be
 * measured is left out without failing the list. One error trap covers the whole listing;
 * describeWindow sets none itself, so it should be called with a trap in place.
 */
#include "capture/x11/X11WindowLister.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "capture/x11/X11Support.h"

namespace pictova::x11 {
namespace {

// Asks for zero bytes of data, as only the property's presence matters. The request succeeds for a
// missing property too, with type None, so the comparison of types is what decides.
bool hasWMState(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const Atom wmState = atom(display, "WM_STATE");
  const bool found = XGetWindowProperty(display, window, wmState, 0, 0, False, wmState, &type, &format, &count,
                                        &remaining, &data) == Success &&
                     type == wmState;
  if (data) XFree(data);
  return found;
}

// The client inside a frame: the window itself, or the first descendant with WM_STATE.
Window findClient(Display* display, Window window, int depth = 0) {
  if (hasWMState(display, window)) return window;
  // Tested after WM_STATE, so windows up to four levels below the starting one are examined, but
  // not their children.
  if (depth > 3) return None;
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
  Window found = None;
  // Goes depth first and stops at the first hit, so a client deep in an earlier child wins over a
  // later sibling.
  for (unsigned int i = 0; i < count && found == None; ++i) found = findClient(display, children[i], depth + 1);
  if (children) XFree(children);
  return found;
}

bool hasAtom(const std::vector<unsigned long>& atoms, Atom wanted) {
  return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

}  // namespace

std::optional<WindowDescription> describeWindow(Display* display, Window client) {
  const auto clientGeometry = windowGeometry(display, client);
  if (!clientGeometry) return std::nullopt;
  const Window frame = topLevelAncestor(display, client);
  // Without a frame around it the client is its own top-level window, and its geometry is not
  // queried twice.
  const auto frameGeometry = frame == client ? clientGeometry : windowGeometry(display, frame);
  if (!frameGeometry) return std::nullopt;

  WindowDescription description;
  description.windowID = static_cast<std::uint32_t>(client);
  description.frameID = static_cast<std::uint32_t>(frame);
  description.viewable = frameGeometry->viewable && clientGeometry->viewable;

  PixelRect rect{clientGeometry->x, clientGeometry->y, clientGeometry->width, clientGeometry->height};
  // A client that draws its own decorations says where its shadow ends.
  const auto gtkExtents = longListProperty(display, client, "_GTK_FRAME_EXTENTS", XA_CARDINAL);
  // The order is left, right, top, bottom. A client of 1052 x 752 at (74, 77) with extents 26, 26,
  // 23, 29 shrinks to 1000 x 700 at (100, 100).
  if (gtkExtents.size() == 4) {
    const int left = static_cast<int>(gtkExtents[0]), right = static_cast<int>(gtkExtents[1]);
    const int top = static_cast<int>(gtkExtents[2]), bottom = static_cast<int>(gtkExtents[3]);
    rect = {rect.x + left, rect.y + top, rect.width - left - right, rect.height - top - bottom};
  }
  // The window manager's visible decorations; its frame may be larger (invisible resize borders
  // and shadows), so the frame's own size is used only when the extents are not published.
  const auto frameExtents = longListProperty(display, client, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  // Same order, but growing outwards from the rectangle so far: 800 x 600 at (100, 130) with
  // extents 1, 1, 30, 1 becomes 802 x 631 at (99, 100).
  if (frameExtents.size() == 4) {
    const int left = static_cast<int>(frameExtents[0]), right = static_cast<int>(frameExtents[1]);
    const int top = static_cast<int>(frameExtents[2]), bottom = static_cast<int>(frameExtents[3]);
    rect = {rect.x - left, rect.y - top, rect.width + left + right, rect.height + top + bottom};
  } else if (frame != client) {
    // X reports a window's position inside its border and its size without it, so the border is
    // taken off the corner once and added to each dimension twice.
    const int border = frameGeometry->borderWidth;
    rect = {frameGeometry->x - border, frameGeometry->y - border, frameGeometry->width + 2 * border,
            frameGeometry->height + 2 * border};
  }
  description.rootRect = rect;

  const auto types = longListProperty(display, client, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  // Desktops and docks are only marked here; they stay in the list.
  description.desktopElement = hasAtom(types, atom(display, "_NET_WM_WINDOW_TYPE_DESKTOP")) ||
                               hasAtom(types, atom(display, "_NET_WM_WINDOW_TYPE_DOCK"));
  const auto states = longListProperty(display, client, "_NET_WM_STATE", XA_ATOM);
  // A window manager may hide a window and yet leave it mapped, so this state overrules the map
  // state.
  if (hasAtom(states, atom(display, "_NET_WM_STATE_HIDDEN"))) description.viewable = false;
  const auto pid = longListProperty(display, client, "_NET_WM_PID", XA_CARDINAL);
  if (!pid.empty()) description.processID = static_cast<int>(pid.front());
  // _NET_WM_NAME is UTF-8 by definition and therefore preferred to the older WM_NAME. With
  // neither, the title keeps its default.
  if (auto title = textProperty(display, client, "_NET_WM_NAME"))
    description.title = *title;
  else if (auto name = textProperty(display, client, "WM_NAME"))
    description.title = *name;
  return description;
}

std::optional<std::vector<WindowDescription>> listWindows(Display* display, std::string* error) {
  const Window root = DefaultRootWindow(display);
  X11ErrorTrap trap(display);
  std::vector<Window> bottomToTop;
  const auto stacking = longListProperty(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  // An absent property and an empty list look the same here, and both lead to the walk over the
  // root's children.
  if (!stacking.empty()) {
    for (auto window : stacking) bottomToTop.push_back(static_cast<Window>(window));
  } else {
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
      if (error) *error = "unable to read the root window's children";
      return std::nullopt;
    }
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
      // skipped, as are windows not on view.
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.override_redirect ||
          attributes.map_state != IsViewable)
        continue;
      const Window client = findClient(display, children[i]);
      // XQueryTree returns children bottom to top, the same order as the stacking list, so both
      // ways can share the reversal below. A child without a client inside stands for itself.
      bottomToTop.push_back(client != None ? client : children[i]);
    }
    if (children) XFree(children);
  }
  std::vector<WindowDescription> frontToBack;
  for (auto it = bottomToTop.rbegin(); it != bottomToTop.rend(); ++it) {
    // A window may vanish while we look; the trap keeps that from ending the program.
    if (auto description = describeWindow(display, *it)) frontToBack.push_back(std::move(*description));
  }
  return frontToBack;
}

}  // namespace pictova::x11
