/*
 * Stands in where shortcuts cannot be bound automatically: every registration comes back
 * unregistered, and every question about a shortcut is answered with the sentence that tells the
 * user which commands to bind.
 */
#include "ui/hotkeys/ManualHotkeyBackend.h"

namespace pictova {
namespace {

// Returned in place of a null pointer, so callers can ask registered() without a check first.
class NoRegistration final : public HotkeyRegistration {
 public:
  bool registered() const override { return false; }
};

}  // namespace

std::unique_ptr<HotkeyRegistration> ManualHotkeyBackend::registerShortcut(const KeyboardShortcut&, const std::string&,
                                                                          std::function<void()>) {
  return std::make_unique<NoRegistration>();
}

// The shortcut is ignored: no key would do better here, so the reason is the same for all.
std::optional<std::string> ManualHotkeyBackend::registrationProblem(const KeyboardShortcut&) {
  return bindingNote();
}

std::string ManualHotkeyBackend::bindingNote() const {
  // No-break spaces keep each command on one line.
  return "To take screenshots with a shortcut, bind the commands \u201cpictova\u00a0edit\u201d (take a screenshot and "
         "open the editor) and \u201cpictova\u00a0copy\u201d (take a screenshot and copy it) in your desktop's keyboard "
         "settings.";
}

}  // namespace pictova
