/*
 * Binds one accelerator through keybinder for the object's lifetime and runs the handler at each
 * press; an empty accelerator or a refused bind leaves registered_ false.
 */
#include "ui/hotkeys/GlobalHotkey.h"

#include <keybinder.h>

#include "foundation/Log.h"

namespace pictova {

GlobalHotkey::GlobalHotkey(std::string accelerator, std::function<void()> handler)
    : accelerator_(std::move(accelerator)), handler_(std::move(handler)) {
  if (accelerator_.empty()) return;
  registered_ = keybinder_bind(accelerator_.c_str(), onKey, this);
  if (registered_) {
    PLOG_INFO("global shortcut {} registered", accelerator_);
  } else {
    PLOG_INFO("global shortcut {} is held by another program; not registered", accelerator_);
  }
}

GlobalHotkey::~GlobalHotkey() {
  // Only a bind that succeeded is undone, with the same text and function it was made with.
  if (registered_) keybinder_unbind(accelerator_.c_str(), onKey);
}

void GlobalHotkey::onKey(const char*, void* self) {
  auto* hotkey = static_cast<GlobalHotkey*>(self);
  if (hotkey->handler_) hotkey->handler_();
}

}  // namespace pictova
