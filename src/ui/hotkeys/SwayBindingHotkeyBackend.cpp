/*
 * Makes global shortcuts work by adding bindings to a running sway, after reading its
 * configuration to see whether the keys are taken there. Registering and checking follow the same
 * path: shortcut to sway key text, a new connection, the configuration parsed, then a lookup of
 * the keys. Registering goes on to send the binding and returns an object whose state tells the
 * outcome; checking changes nothing in sway and returns a sentence for the user. No connection is
 * kept between calls.
 */
#include "ui/hotkeys/SwayBindingHotkeyBackend.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "capture/wayland/SwayIpc.h"
#include "foundation/Log.h"
#include "ui/hotkeys/DesktopKeySyntax.h"
#include "ui/hotkeys/SwayConfigBindings.h"
#include "ui/hotkeys/SwayKeyBinding.h"

namespace pictova {
namespace {

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

SwayBindingHotkeyBackend::SwayBindingHotkeyBackend(std::string socketPath, DesktopCommand program)
    : socketPath_(std::move(socketPath)), program_(std::move(program)) {}

std::optional<SwayConfigBindings> SwayBindingHotkeyBackend::configuredBindings(SwayIpc& ipc, std::string* error) {
  const auto reply = ipc.request(SwayIpc::MessageType::GetConfig, "", error, SwayKeyBinding::kIpcSeconds);
  if (!reply) return std::nullopt;
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object, so
  // it ends in the same error as a reply without a "config" string.
  const auto json = nlohmann::json::parse(*reply, nullptr, false);
  const auto config = json.is_object() ? json.find("config") : json.end();
  if (config == json.end() || !config->is_string()) {
    if (error) *error = "sway's configuration reply holds no configuration";
    return std::nullopt;
  }
  return SwayConfigBindings::parse(config->get<std::string>());
}

// With the program words {"pictova"} and the command "edit", the binding "exec --no-startup-id
// /usr/bin/pictova edit" gives first = 2, and its 4 words match 2 + 1 + 1.
bool SwayBindingHotkeyBackend::runsOurCommand(const std::string& bindingCommand, const std::string& command) const {
  const auto words = DesktopCommand::wordsOfSwayText(bindingCommand);
  std::size_t first = 0;
  if (first < words.size() && words[first] == "exec") ++first;
  if (first < words.size() && words[first] == "--no-startup-id") ++first;
  // The program (by its file name: the configuration may reach it by another path) with the
  // words we add, then the subcommand.
  const auto& ours = program_.words();
  // The exact count refuses commands with extra arguments, and it keeps the indexing and the range
  // compared below inside `words`.
  if (words.size() != first + ours.size() + 1 || words.back() != command) return false;
  if (baseName(words[first]) != baseName(ours.front())) return false;
  return std::equal(ours.begin() + 1, ours.end(), words.begin() + std::ptrdiff_t(first) + 1);
}

// The handler is left unnamed because sway itself starts the program with the subcommand when the
// keys are pressed.
std::unique_ptr<HotkeyRegistration> SwayBindingHotkeyBackend::registerShortcut(const KeyboardShortcut& shortcut,
                                                                               const std::string& command,
                                                                               std::function<void()>) {
  const std::string keys = DesktopKeySyntax::sway(shortcut);
  // Every failure returns an object in the refused state, not null, so callers must ask
  // registered().
  const auto refused = [&] { return std::make_unique<SwayKeyBinding>(socketPath_, keys, SwayKeyBinding::State::refused); };
  if (keys.empty()) {
    PLOG_WARNING("the shortcut {} has no key sway knows; not bound", shortcut.displayText());
    return refused();
  }
  std::string error;
  auto ipc = SwayIpc::connect(socketPath_, &error);
  // `error` holds the reason from whichever step failed. A value here also means that `ipc` is
  // set, which the runCommand call below relies on.
  const auto configured = ipc ? configuredBindings(*ipc, &error) : std::nullopt;
  if (!configured) {
    PLOG_WARNING("cannot bind {} in sway: {}", keys, error);
    return refused();
  }
  if (const auto existing = configured->find(keys)) {
    if (runsOurCommand(existing->command, command)) {
      PLOG_INFO("sway's configuration binds {} to {} already", keys, existing->command);
      return std::make_unique<SwayKeyBinding>(socketPath_, keys, SwayKeyBinding::State::heldByConfiguration);
    }
    PLOG_INFO("sway's configuration binds {} to {}; not bound", keys, existing->command);
    return refused();
  }
  // The flags must be the ones ~SwayKeyBinding sends with unbindsym.
  const std::string binding =
      std::string("bindsym ") + SwayKeyBinding::kFlags + " " + keys + " exec " + program_.with(command).swayText();
  if (!ipc->runCommand(binding, &error, SwayKeyBinding::kIpcSeconds)) {
    PLOG_WARNING("sway refused the key binding {}: {}", keys, error);
    return refused();
  }
  PLOG_INFO("sway key binding {} added for {}", keys, command);
  return std::make_unique<SwayKeyBinding>(socketPath_, keys, SwayKeyBinding::State::bound);
}

std::optional<std::string> SwayBindingHotkeyBackend::registrationProblem(const KeyboardShortcut& shortcut) {
  const std::string keys = DesktopKeySyntax::sway(shortcut);
  if (keys.empty()) return shortcut.displayText() + " uses a key sway does not know.";
  std::string error;
  auto ipc = SwayIpc::connect(socketPath_, &error);
  const auto configured = ipc ? configuredBindings(*ipc, &error) : std::nullopt;
  if (!configured) return "sway cannot be reached to bind " + shortcut.displayText() + " (" + error + ").";
  // The check is not told the subcommand, so a line for either one passes; registerShortcut
  // accepts just the one it is given.
  if (const auto existing = configured->find(keys)) {
    // Our own line in sway's configuration is no conflict.
    if (runsOurCommand(existing->command, "edit") || runsOurCommand(existing->command, "copy")) return std::nullopt;
    return shortcut.displayText() + " is already bound in sway's configuration (" + existing->command + ").";
  }
  return std::nullopt;
}

// Empty when sway has no name for the key.
std::string SwayBindingHotkeyBackend::configurationLine(const KeyboardShortcut& shortcut,
                                                        const std::string& command) const {
  const std::string keys = DesktopKeySyntax::sway(shortcut);
  if (keys.empty()) return {};
  return std::string("bindsym ") + SwayKeyBinding::kFlags + " " + keys + " exec " +
         program_.with(command).swayConfigurationText();
}

}  // namespace pictova
