#pragma once

#include <string>

#include "ui/hotkeys/HotkeyRegistration.h"

namespace pictova {

// A key binding of the running sway that SwayBindingHotkeyBackend asked for. When this program
// made the binding itself, dropping the registration takes it out of sway again ("unbindsym"
// with the same flags); a binding sway's configuration holds is left alone.
class SwayKeyBinding final : public HotkeyRegistration {
 public:
  enum class State { refused, bound, heldByConfiguration };

  SwayKeyBinding(std::string socketPath, std::string keys, State state);
  ~SwayKeyBinding() override;
  SwayKeyBinding(const SwayKeyBinding&) = delete;
  SwayKeyBinding& operator=(const SwayKeyBinding&) = delete;

  bool registered() const override { return state_ != State::refused; }
  State state() const { return state_; }
  const std::string& keys() const { return keys_; }

  // The flags of every binding we make; unbinding needs the same ones.
  static constexpr const char* kFlags = "--no-repeat";
  // How long each exchange with sway may take; it answers in milliseconds.
  static constexpr double kIpcSeconds = 2.0;

 private:
  std::string socketPath_;
  std::string keys_;
  State state_;
};

}  // namespace pictova
