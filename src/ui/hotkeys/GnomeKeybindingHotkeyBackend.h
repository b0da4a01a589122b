#pragma once

#include <optional>
#include <string>

#include "ui/GObjectPtr.h"
#include "ui/hotkeys/DesktopCommand.h"
#include "ui/hotkeys/HotkeyBackend.h"

typedef struct _GSettings GSettings;
typedef struct _GSettingsBackend GSettingsBackend;

namespace pictova {

// Global shortcuts as GNOME custom keyboard shortcuts: an entry of the settings daemon's
// media-keys plugin at a path of our own (…/custom-keybindings/pictova-edit/) with its name,
// command and binding, and that path in the plugin's custom-keybindings list. Registering again
// rewrites the same entry; the list's other entries are never touched. Keys that another GNOME
// shortcut of that plugin holds are refused.
// Our entries are those at paths starting with …/custom-keybindings/pictova-.
class GnomeKeybindingHotkeyBackend final : public HotkeyBackend {
 public:
  static constexpr const char* kSchema = "org.gnome.settings-daemon.plugins.media-keys";
  static constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
  static constexpr const char* kListKey = "custom-keybindings";
  static constexpr const char* kEntriesPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

  // Whether both schemas are installed (GSettings aborts on a schema it does not know).
  static bool available();
  // The entry's path for the subcommand.
  static std::string entryPath(const std::string& command);

  // The settings of the schema (at `path` for the relocatable entry schema) in `store`, or in
  // the session's own settings (dconf) when `store` is null. Needs available().
  static GObjectPtr<GSettings> open(const char* schema, const char* path, GSettingsBackend* store);

  // `program`: the command's first words, to which each entry adds its subcommand. `store`:
  // where the settings live, the session's own when null. Needs available().
  explicit GnomeKeybindingHotkeyBackend(DesktopCommand program, GSettingsBackend* store = nullptr);

  std::unique_ptr<HotkeyRegistration> registerShortcut(const KeyboardShortcut& shortcut, const std::string& command,
                                                       std::function<void()> handler) override;
  std::optional<std::string> registrationProblem(const KeyboardShortcut& shortcut) override;

  std::string bindingNote() const override { return "Added to GNOME's keyboard shortcuts."; }

 private:
  // Which of the plugin's shortcuts other than ours holds the binding, if one does.
  std::optional<std::string> heldElsewhere(const std::string& binding) const;

  DesktopCommand program_;
  GObjectPtr<GSettingsBackend> store_;
};

}  // namespace pictova
