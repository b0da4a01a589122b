#pragma once

#include <string>

#include "ui/GObjectPtr.h"
#include "ui/hotkeys/HotkeyRegistration.h"

typedef struct _GSettingsBackend GSettingsBackend;

namespace pictova {

// One GNOME custom keyboard shortcut of ours (see GnomeKeybindingHotkeyBackend): written with
// its path added to the list when made, taken out of the list and its keys reset when
// destroyed, unless the entry was written anew since (another registration of ours took it
// over). A refused one writes nothing.
class GnomeCustomKeybinding final : public HotkeyRegistration {
 public:
  struct Entry {
    std::string path;
    std::string name;
    std::string command;
    std::string binding;
  };
  // Writes the entry to `store` (the session's settings when null) and is registered or, with
  // `write` false, only remembers it (not registered).
  GnomeCustomKeybinding(Entry entry, GSettingsBackend* store, bool write);
  ~GnomeCustomKeybinding() override;
  GnomeCustomKeybinding(const GnomeCustomKeybinding&) = delete;
  GnomeCustomKeybinding& operator=(const GnomeCustomKeybinding&) = delete;

  bool registered() const override { return registered_; }

 private:
  Entry entry_;
  GObjectPtr<GSettingsBackend> store_;
  bool registered_ = false;
};

}  // namespace pictova
