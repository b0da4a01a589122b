/*
 * Keeps the outcome of one binding request and, if the binding was made at run time, removes it on
 * destruction over a new connection.
 */
#include "ui/hotkeys/SwayKeyBinding.h"

#include "capture/wayland/SwayIpc.h"
#include "foundation/Log.h"

namespace pictova {

SwayKeyBinding::SwayKeyBinding(std::string socketPath, std::string keys, State state)
    : socketPath_(std::move(socketPath)), keys_(std::move(keys)), state_(state) {}

SwayKeyBinding::~SwayKeyBinding() {
  if (state_ != State::bound) return;
  std::string error;
  auto ipc = SwayIpc::connect(socketPath_, &error);
  // A failed connection skips the command and ends in the same warning.
  if (ipc && ipc->runCommand(std::string("unbindsym ") + kFlags + " " + keys_, &error, kIpcSeconds)) {
    PLOG_INFO("sway key binding {} removed", keys_);
  } else {
    PLOG_WARNING("cannot remove the sway key binding {}: {}", keys_, error);
  }
}

}  // namespace pictova
