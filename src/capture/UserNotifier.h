#pragma once

#include <string>

namespace pictova {

// Short messages to the user ("Screenshot failed" with the icon "no-image", say).
class UserNotifier {
 public:
  virtual ~UserNotifier() = default;
  virtual void showBezel(const std::string& text, const std::string& iconName) = 0;
};

// Writes the messages to the log; stands in until the bezel window exists. Remembers the last
// message so a command-line caller can report it.
class LoggingUserNotifier final : public UserNotifier {
 public:
  void showBezel(const std::string& text, const std::string& iconName) override;
  const std::string& lastText() const { return lastText_; }

 private:
  std::string lastText_;
};

}  // namespace pictova
