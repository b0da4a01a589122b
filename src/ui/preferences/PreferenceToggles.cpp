/*
 * Keeps the single table of preference switches and looks them up by widget name. The table is
 * built on first use: fixed switches come first, then one switch per redaction rule, whose setting
 * key comes from the text detector. A switch holds no on/off state of its own. Reading and writing
 * go straight to the store passed in, so the table can be shared by everything that needs it.
 */
#include "ui/preferences/PreferenceToggles.h"

#include "foundation/SettingsStore.h"
#include "text/TextDetection.h"

namespace pictova {
namespace {

constexpr std::string_view kAutoRedactKey = "settings.auto-redact";

struct RuleText {
  DetectionRule rule;
  std::string_view name;
  std::string_view label;
  std::string_view tooltip;
};

// A rule gets a switch only if it has a row here, and the rows are shown in this order.
constexpr RuleText kRuleTexts[] = {
    {DetectionRule::emails, "redact-emails", "E-mail addresses", "Cover e-mail addresses found in a screenshot"},
    {DetectionRule::creditCards, "redact-credit-cards", "Card numbers",
     "Cover payment-card numbers found in a screenshot"},
    {DetectionRule::ipAddresses, "redact-ip-addresses", "IP addresses",
     "Cover IPv4 and IPv6 addresses found in a screenshot"},
    {DetectionRule::apiKeys, "redact-api-keys", "API keys and tokens",
     "Cover long keys and tokens (32 characters or more) found in a screenshot"},
};

std::vector<PreferenceToggle> makeToggles() {
  using G = PreferenceGroup;
  // The key is the name under which a choice is stored, so changing one makes the program forget
  // what was saved and read the fallback. "show-status-icon" is stored without the "settings."
  // prefix the others carry.
  std::vector<PreferenceToggle> toggles = {
      {"show-status-icon", "Show icon in the tray", "show-status-icon", true,
       "Show Pictova's icon in the system tray", G::general, ""},
      {"hide-window-at-launch", "Don't show this window at launch", "settings.hide-window-at-launch", false,
       "Start quietly in the tray instead of opening the preferences", G::general, ""},
      {"sounds-on", "Play sounds", "settings.sounds-on", true, "Play a sound when a picture is dragged out",
       G::general, ""},
      {"hide-windows-when-screenshot", "Hide editor windows while capturing", "settings.hide-windows-when-screenshot",
       true, "Keep open editors out of new screenshots", G::capture, ""},
      {"close-after-copy", "Close the editor after copying", "settings.close-after-copy", true,
       "Close the editor window once its picture is on the clipboard", G::capture, ""},
      {"save-screenshot", "Keep a raw copy of every screenshot", "settings.save-screenshot", true,
       "Keep the original of every capture and opened image in the archives folder", G::files, ""},
      {"enable-default-file-name", "Name saved files by the template", "settings.enable-default-file-name", false,
       "Use the file-name template below for saved and archived pictures", G::files, ""},
      {"image-compression", "Compress images", "settings.image-compression", false,
       "Save smaller files with fewer colours", G::files, ""},
      {"auto-redact", "Redact sensitive text automatically", kAutoRedactKey, true,
       "Cover text that looks private as soon as a screenshot opens", G::redaction, ""},
  };
  // The last field is the setting key of the master switch, not its widget name; the window
  // compares it with that same key to find the rules.
  for (const RuleText& text : kRuleTexts) {
    // A rule whose setting is missing is on, as the detector reads it.
    toggles.push_back({text.name, text.label, detectionRuleInfo(text.rule).settingKey, true, text.tooltip,
                       G::redaction, kAutoRedactKey});
  }
  return toggles;
}

}  // namespace

bool PreferenceToggle::read(const SettingsStore& store) const { return store.readBool(std::string(key), fallback); }

void PreferenceToggle::write(SettingsStore& store, bool on) const { store.set(std::string(key), on); }

const std::vector<PreferenceToggle>& preferenceToggles() {
  // Built once and never changed afterwards, so the pointers findPreferenceToggle() hands out stay
  // valid.
  static const std::vector<PreferenceToggle> toggles = makeToggles();
  return toggles;
}

// Matches the widget name exactly: "sounds-on" is found, while the key "settings.sounds-on" gives
// nullptr.
const PreferenceToggle* findPreferenceToggle(std::string_view name) {
  for (const auto& toggle : preferenceToggles()) {
    if (toggle.name == name) return &toggle;
  }
  return nullptr;
}

}  // namespace pictova
