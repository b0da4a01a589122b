#pragma once

#include <string>
#include <vector>

#include "ui/status/StatusMenuModel.h"

typedef struct _GActionGroup GActionGroup;
typedef struct _GtkMenu GtkMenu;
typedef struct _GtkWidget GtkWidget;

namespace pictova {

// The status item's menu, a GtkMenu built from the menu model. Each item activates its program
// action in `actions` (the application), so the menu does exactly what the same action does
// over the session bus or from the command line. Main thread only.
class StatusMenu {
 public:
  explicit StatusMenu(GActionGroup* actions);
  ~StatusMenu();
  StatusMenu(const StatusMenu&) = delete;
  StatusMenu& operator=(const StatusMenu&) = delete;

  GtkMenu* menu() const;
  const StatusMenuModel& model() const { return model_; }

  // The capture item reads "Take Screenshot (<shortcutText>)".
  void setCaptureShortcutText(const std::string& shortcutText);
  // The detected-text lines, newest first.
  void setDetectedTexts(const std::vector<std::string>& texts);

 private:
  static void onActivate(GtkWidget* item, StatusMenu* self);
  void refresh();

  GActionGroup* actions_;
  StatusMenuModel model_;
  GtkWidget* menu_ = nullptr;  // our own reference
  std::vector<GtkWidget*> items_;  // one per model entry; owned by the menu
};

}  // namespace pictova
