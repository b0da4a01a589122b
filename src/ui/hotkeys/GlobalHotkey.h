#pragma once

#include <functional>
#include <string>

#include "ui/hotkeys/HotkeyRegistration.h"

namespace pictova {

// One keybinder binding: bound when made, unbound when destroyed. The accelerator is GTK's text
// ("<Control><Alt><Super>4"). No two live GlobalHotkeys may share an accelerator (keybinder
// unbinds by accelerator and handler). Needs keybinder_init (KeybinderHotkeyBackend does it).
class GlobalHotkey final : public HotkeyRegistration {
 public:
  GlobalHotkey(std::string accelerator, std::function<void()> handler);
  ~GlobalHotkey() override;
  GlobalHotkey(const GlobalHotkey&) = delete;
  GlobalHotkey& operator=(const GlobalHotkey&) = delete;

  bool registered() const override { return registered_; }
  const std::string& accelerator() const { return accelerator_; }

 private:
  static void onKey(const char* keystring, void* self);

  std::string accelerator_;
  std::function<void()> handler_;
  bool registered_ = false;
};

}  // namespace pictova
