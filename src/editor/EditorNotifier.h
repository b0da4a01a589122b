#pragma once

#include <string>

namespace pictova {

// Short messages to the user (the notification bezel): a text and an icon name
// ("check", "processing", "no-image").
class EditorNotifier {
 public:
  virtual ~EditorNotifier() = default;
  virtual void showBezel(const std::string& text, const std::string& icon) = 0;
};

// Until the bezel window exists: the message goes to the log, so nothing is lost silently.
class LoggingEditorNotifier final : public EditorNotifier {
 public:
  void showBezel(const std::string& text, const std::string& icon) override;
};

}  // namespace pictova
