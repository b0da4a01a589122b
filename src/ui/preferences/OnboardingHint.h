#pragma once

namespace pictova {

class SettingsStore;

// The welcome hint that points at the capture shortcut while it is still the built-in one. It
// comes a second after the preferences window appears, unless its "don't show again" button was
// used once.
class OnboardingHint {
 public:
  static constexpr const char* kText =
      "Welcome to Pictova! 👋\n\nGet started by assigning the keyboard shortcut for taking screenshots here!";
  static constexpr const char* kOnceId = "onboard-assign-shortcut";
  static constexpr double kDelaySeconds = 1.0;

  explicit OnboardingHint(const SettingsStore& store) : store_(store) {}

  // Whether the window schedules the hint: the capture shortcut (stored or default) is the
  // built-in one.
  bool shouldSchedule() const;
  // Whether the scheduled hint shows: it was not dismissed for good.
  bool shouldShow() const;

  // "tooltip-once-" followed by the id: true once a show-once tooltip was dismissed for good.
  static const char* oncePrefix() { return "tooltip-once-"; }

 private:
  const SettingsStore& store_;
};

}  // namespace pictova
