#pragma once

#include <string>

#include "capture/PermissionsPresenter.h"

typedef struct _GtkWidget GtkWidget;

namespace pictova {

// The window that explains why the screen cannot be captured. Made on first use and kept, so a
// second request raises the same window; every request sets its text anew. Main thread.
class PermissionsWindow final : public PermissionsPresenter {
 public:
  static constexpr const char* kTitle = "Screen Capture Not Available";

  PermissionsWindow() = default;
  ~PermissionsWindow() override;
  PermissionsWindow(const PermissionsWindow&) = delete;
  PermissionsWindow& operator=(const PermissionsWindow&) = delete;

  void showPermissions(const std::string& explanation) override;
  void hide();
  bool visible() const;

 private:
  void build();

  GtkWidget* window_ = nullptr;  // cleared by GTK should the window be destroyed
  GtkWidget* label_ = nullptr;   // lives as long as window_
};

}  // namespace pictova
