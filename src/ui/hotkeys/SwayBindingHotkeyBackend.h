#pragma once

#include <optional>
#include <string>

#include "ui/hotkeys/DesktopCommand.h"
#include "ui/hotkeys/HotkeyBackend.h"

namespace pictova {

class SwayConfigBindings;
class SwayIpc;

// Global shortcuts as key bindings of the running sway (or another compositor speaking its IPC),
// made over its IPC socket: "bindsym --no-repeat KEYS exec PROGRAM SUBCOMMAND". They last while
// sway runs; the program binds them again at each start. Keys that sway's configuration already
// binds to something else are refused (sway would silently replace the user's binding); keys it
// binds to this program's own subcommand count as registered and are left as they are.
class SwayBindingHotkeyBackend final : public HotkeyBackend {
 public:
  // `socketPath`: sway's IPC socket (SWAYSOCK when empty). `program`: the command's first words,
  // to which each binding adds its subcommand (this program, or a test's own command).
  SwayBindingHotkeyBackend(std::string socketPath, DesktopCommand program);

  std::unique_ptr<HotkeyRegistration> registerShortcut(const KeyboardShortcut& shortcut, const std::string& command,
                                                       std::function<void()> handler) override;
  std::optional<std::string> registrationProblem(const KeyboardShortcut& shortcut) override;

  std::string bindingNote() const override { return "Added to sway's key bindings while Pictova runs."; }
  std::string configurationFile() const override { return "sway's configuration"; }
  std::string configurationLine(const KeyboardShortcut& shortcut, const std::string& command) const override;

 private:
  // The bindings of sway's configuration; none, with the reason, when sway does not tell.
  static std::optional<SwayConfigBindings> configuredBindings(SwayIpc& ipc, std::string* error);
  // Whether a configured binding's command runs our program with the subcommand.
  bool runsOurCommand(const std::string& bindingCommand, const std::string& command) const;

  std::string socketPath_;
  DesktopCommand program_;
};

}  // namespace pictova
