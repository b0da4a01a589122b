#include "ui/hotkeys/KeybinderHotkeyBackend.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <keybinder.h>

#include "foundation/Log.h"
#include "ui/hotkeys/GlobalHotkey.h"
#include "ui/hotkeys/X11KeyGrab.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace pictova {
namespace {

struct LeakCheckPause {
#if defined(__SANITIZE_ADDRESS__)
  LeakCheckPause() { __lsan_disable(); }
  ~LeakCheckPause() { __lsan_enable(); }
#endif
};

unsigned gdkModifiers(const KeyboardShortcut& shortcut) {
  unsigned mask = 0;
  if (shortcut.modifierFlags & KeyboardShortcut::kShift) mask |= GDK_SHIFT_MASK;
  if (shortcut.modifierFlags & KeyboardShortcut::kControl) mask |= GDK_CONTROL_MASK;
  if (shortcut.modifierFlags & KeyboardShortcut::kAlt) mask |= GDK_MOD1_MASK;
  if (shortcut.modifierFlags & KeyboardShortcut::kSuper) mask |= GDK_SUPER_MASK;
  return mask;
}

}  // namespace

KeybinderHotkeyBackend::KeybinderHotkeyBackend() {
  // keybinder keeps one set of bindings for the process; it is set up once.
  static const bool supported = [] {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
      PLOG_INFO("global shortcuts need an X11 display; none will be registered");
      return false;
    }
    {
      // keybinder_init opens an X connection of its own to ask about XKB and never closes it:
      // one connection for the life of the process, which the leak checker is told to ignore.
      [[maybe_unused]] LeakCheckPause pause;
      keybinder_init();
    }
    // A shortcut is a key and the modifiers held, as stored: Shift+8 is the 8 key with Shift,
    // not the "*" it types.
    keybinder_set_use_cooked_accelerators(FALSE);
    return true;
  }();
  supported_ = supported;
}

std::unique_ptr<HotkeyRegistration> KeybinderHotkeyBackend::registerShortcut(const KeyboardShortcut& shortcut,
                                                                             const std::string& /*command*/,
                                                                             std::function<void()> handler) {
  if (!supported_) return std::make_unique<GlobalHotkey>(std::string(), std::move(handler));
  return std::make_unique<GlobalHotkey>(shortcut.accelerator(), std::move(handler));
}

std::optional<std::string> KeybinderHotkeyBackend::registrationProblem(const KeyboardShortcut& shortcut) {
  if (!supported_) return "Global shortcuts need an X11 session.";
  return x11KeyGrabProblem(shortcut.keysym(), gdkModifiers(shortcut), shortcut.displayText());
}

}  // namespace pictova
