#pragma once

#include <string>

#include "capture/UserNotifier.h"
#include "editor/EditorNotifier.h"
#include "ui/NotificationBezel.h"

namespace pictova {

// Shows the editor's and the capture's short messages in the notification bezel, and writes each
// to the log as well. Without a display the log line is all there is.
class GtkBezelNotifier final : public EditorNotifier, public UserNotifier {
 public:
  explicit GtkBezelNotifier(MainQueue& queue);

  void showBezel(const std::string& text, const std::string& icon) override;

 private:
  NotificationBezel bezel_;
};

}  // namespace pictova
