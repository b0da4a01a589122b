#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/OnceCallback.h"

namespace pictova {

enum class AlertStyle { informational, warning, critical };

struct AlertRequest {
  AlertStyle style = AlertStyle::warning;
  std::string messageText;
  std::string informativeText;
  std::vector<std::string> buttons;  // the first is the default; "OK" alone when empty
  // On the presenter's window (modal to it) when it has one; else modal to the whole program.
  bool attachedToWindow = false;
};

// Asks the user with an alert. Main thread only.
class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  // The completion receives the index of the chosen button, or nothing when the alert was closed
  // without one (Escape, the window's close button, or the presenter going away). It runs once.
  virtual void runAlert(const AlertRequest& request, OnceCallback<std::optional<std::size_t>> completion) = 0;
};

}  // namespace pictova
