/*
 * Keeps the program's two global shortcuts registered with a hotkey backend as the settings
 * change. Every change of state goes through setupHotkey, which drops both registrations and makes
 * the enabled ones anew, unless recording has suspended them. A newly recorded shortcut is meant
 * to pass validate first and then go to accept, which stores it, registers again and tells the
 * listener; showConflict presents a refusal to the user.
 */
#include "ui/hotkeys/GlobalShortcuts.h"

#include "editor/AlertPresenter.h"
#include "foundation/AppState.h"
#include "foundation/Log.h"
#include "ui/hotkeys/ShortcutValidator.h"

namespace pictova {
namespace {

constexpr const char* kCaptureKey = "global-hotkey";
constexpr const char* kCopyKey = "take-and-copy-to-clipboard-hotkey";
constexpr const char* kCaptureEnabledKey = "global-hotkey-enabled";
constexpr const char* kCopyEnabledKey = "take-and-copy-to-clipboard-hotkey-enabled";

// Compares modifiers() and not the raw modifierFlags the shortcut carries.
bool sameKeys(const KeyboardShortcut& a, const KeyboardShortcut& b) {
  return a.keyCode == b.keyCode && a.modifiers() == b.modifiers();
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(SettingsStore& settings, HotkeyBackend& backend, AlertPresenter& alerts,
                                 Actions actions)
    : settings_(settings), backend_(backend), alerts_(alerts), actions_(std::move(actions)) {
  const auto again = guard_.wrap([this](const std::string&) { setupHotkey(); });
  enabledObservers_[0] = settings_.observe(kCaptureEnabledKey, again);
  enabledObservers_[1] = settings_.observe(kCopyEnabledKey, again);
}

GlobalShortcuts::~GlobalShortcuts() = default;

void GlobalShortcuts::setupHotkey() {
  // The old registrations go first, so that a shortcut moved from one action to the other can
  // be taken up again.
  hotKey_.reset();
  takeAndCopyToClipboardHotKey_.reset();
  // A settings change during recording ends here with nothing registered; the last resume calls
  // this again and picks the change up.
  if (suspended_) return;
  const AppState state(settings_);
  if (state.captureShortcutEnabled()) hotKey_ = registerFor(kCaptureID, actions_.captureAndEdit);
  if (state.copyShortcutEnabled()) takeAndCopyToClipboardHotKey_ = registerFor(kCopyID, actions_.captureAndCopy);
}

void GlobalShortcuts::suspend() {
  // Counted, so that suspensions can nest: after two calls, the first resume only lowers the count
  // to 1 and the second registers again.
  ++suspended_;
  hotKey_.reset();
  takeAndCopyToClipboardHotKey_.reset();
}

void GlobalShortcuts::resume() {
  // A resume without a suspend is ignored, since a count below zero would keep setupHotkey from
  // registering.
  if (suspended_ == 0) return;
  if (--suspended_ == 0) setupHotkey();
}

std::unique_ptr<HotkeyRegistration> GlobalShortcuts::registerFor(const std::string& id,
                                                                 const std::function<void()>& action) {
  // The action is captured by copy, and the guard ties the call to this object's life. The command
  // goes along for a backend that has the desktop start the program instead of calling back.
  return backend_.registerShortcut(currentShortcut(id), commandFor(id), guard_.wrap([action] {
    PLOG_INFO("Hotkey activated");
    if (action) action();
  }));
}

std::string GlobalShortcuts::commandFor(const std::string& id) { return id == kCopyID ? "copy" : "edit"; }

KeyboardShortcut GlobalShortcuts::currentShortcut(const std::string& id) const {
  const AppState state(settings_);
  return id == kCopyID ? state.copyShortcut() : state.captureShortcut();
}

std::optional<std::string> GlobalShortcuts::validate(const std::string& id, const KeyboardShortcut& shortcut) {
  if (auto problem = ShortcutValidator::problem(shortcut)) return problem;
  const bool copy = id == kCopyID;
  // The other action's shortcut counts as taken even while that action is disabled, so enabling it
  // later cannot make the two collide.
  const KeyboardShortcut other = currentShortcut(copy ? kCaptureID : kCopyID);
  if (sameKeys(shortcut, other))
    return shortcut.displayText() + (copy ? " already takes a screenshot and opens the editor."
                                          : " already takes a screenshot and copies it.");
  // Our own live grab must not be probed: letting go of the probe would release it.
  const HotkeyRegistration* own = copy ? takeAndCopyToClipboardHotKey_.get() : hotKey_.get();
  // Holds only for a live registration; while suspended there is none, and the backend is asked
  // even about the unchanged shortcut.
  if (own && own->registered() && sameKeys(shortcut, currentShortcut(id))) return std::nullopt;
  return backend_.registrationProblem(shortcut);
}

// An id that is neither of the two stores nothing, yet the registrations are still renewed and the
// listener called.
void GlobalShortcuts::accept(const std::string& id, const KeyboardShortcut& shortcut) {
  if (id == kCaptureID) {
    settings_.set(kCaptureKey, shortcut.toDictionary());
  } else if (id == kCopyID) {
    settings_.set(kCopyKey, shortcut.toDictionary());
  }
  PLOG_INFO("hotkey changed");
  setupHotkey();
  // Runs after a change of the copy shortcut too, so the listener may be given the same text
  // again.
  if (captureShortcutListener_) captureShortcutListener_(captureShortcutText());
}

void GlobalShortcuts::showConflict(const std::string& reason) {
  AlertRequest alert;
  alert.style = AlertStyle::warning;
  alert.messageText = "Conflict global hotkey";
  alert.informativeText = reason;
  alert.buttons = {"OK"};
  alerts_.runAlert(alert, [](std::optional<std::size_t>) {});
}

void GlobalShortcuts::setCaptureShortcutListener(std::function<void(const std::string& text)> listener) {
  captureShortcutListener_ = std::move(listener);
}

}  // namespace pictova
