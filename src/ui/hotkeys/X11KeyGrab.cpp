/*
 * Tests a key combination by grabbing it for a moment and reading the X error, if any. The keysym
 * becomes a keycode and the GDK mask a real modifier mask; the grab is then tried once for each
 * state of Caps Lock and Num Lock, since X matches modifiers exactly.
 */
#include "ui/hotkeys/X11KeyGrab.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <array>
#include <memory>

namespace pictova {
namespace {

struct ModifierMapFree {
  void operator()(XModifierKeymap* map) const {
    if (map) XFreeModifiermap(map);
  }
};

// The real modifier Num Lock sits on, 0 when the keyboard has none.
unsigned numLockMask(Display* display) {
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  // Empty slots of the modifier map hold 0, so a missing key has to stop here or it would match
  // one of them.
  if (!numLock) return 0;
  std::unique_ptr<XModifierKeymap, ModifierMapFree> map(XGetModifierMapping(display));
  if (!map) return 0;
  // The map is eight rows of max_keypermod keycodes, and the row number is the modifier's bit.
  // With 4 keys a row, a match at entry 17 is row 4 and gives 1 << 4 = 16.
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int i = 0; i < map->max_keypermod; ++i)
      if (map->modifiermap[modifier * map->max_keypermod + i] == numLock) return 1u << modifier;
  return 0;
}

}  // namespace

std::optional<std::string> x11KeyGrabProblem(std::uint32_t keysym, unsigned modifiers, const std::string& shortcutText) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  if (!gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay)) return "Global shortcuts need an X11 session.";
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  // Keycode 0 means AnyKey to XGrabKey, so going on would ask for every key.
  if (!keycode) return "The keyboard has no key for " + shortcutText + ".";
  auto mask = static_cast<GdkModifierType>(modifiers);
  gdk_keymap_map_virtual_modifiers(gdk_keymap_get_for_display(gdkDisplay), &mask);
  // The mapping adds the real modifier behind a virtual one such as Super; the low eight bits keep
  // the real ones, which are all that XGrabKey takes here.
  const unsigned real = static_cast<unsigned>(mask) & 0xff;
  const unsigned numLock = numLockMask(display);
  // Without a Num Lock modifier the entries repeat, which does no harm: a client may grab its own
  // combination again.
  const std::array<unsigned, 4> locks = {0u, LockMask, numLock, LockMask | numLock};
  const Window root = DefaultRootWindow(display);

  // XGrabKey reports a refusal only as a later X error. The pop waits for the server and returns
  // that error; untrapped, it would end the program.
  gdk_x11_display_error_trap_push(gdkDisplay);
  for (unsigned lock : locks) XGrabKey(display, keycode, real | lock, root, False, GrabModeAsync, GrabModeAsync);
  const int error = gdk_x11_display_error_trap_pop(gdkDisplay);
  // Letting go of a combination another client holds does nothing to its grab.
  gdk_x11_display_error_trap_push(gdkDisplay);
  for (unsigned lock : locks) XUngrabKey(display, keycode, real | lock, root);
  gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
  XFlush(display);
  if (error) return shortcutText + " is already in use by another program.";
  return std::nullopt;
}

}  // namespace pictova
