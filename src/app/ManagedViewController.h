#pragma once

#include <functional>

namespace pictova {

// Counts the program's windows that bring its task-bar presence back while they are on screen
// (the preferences window, say). The first to appear makes the program "regular"; when the last
// disappears it becomes an "accessory" again if the user hides it (hideWhenNone). A desktop
// without a dock has nothing to switch: the platform call is a log line there. Main thread only.
class ManagedViewController {
 public:
  enum class Policy { regular, accessory };
  using PolicySetter = std::function<void(Policy)>;

  // hideWhenNone is read each time the count reaches 0 ("settings.hide-dock-icon").
  ManagedViewController(std::function<bool()> hideWhenNone, PolicySetter setPolicy);

  void viewWillAppear();
  void viewWillDisappear();
  int visibleCount() const { return count_; }

  // The platform call of this desktop: logged.
  static void logPolicy(Policy policy);

 private:
  std::function<bool()> hideWhenNone_;
  PolicySetter setPolicy_;
  int count_ = 0;
};

}  // namespace pictova
