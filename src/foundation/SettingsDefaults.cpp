/*
 * Gives a settings store a starting value for each registered preference that is missing or holds
 * the wrong type. registerDefaults sends its list through a Registration, which gathers its
 * decisions in memory and hands them to the store in a single setMany, so observers hear of the
 * new values only once the whole set is in place. Order matters within the list: the watermark
 * templates are built from the watermark text decided a few steps earlier.
 */
#include "foundation/SettingsDefaults.h"

#include <map>
#include <optional>
#include <system_error>

#include "foundation/AnnotationDefaults.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "foundation/XdgPaths.h"

namespace pictova {

const char* const kDefaultWatermarkText = "Screenshot by pictova.app";

namespace {

// Registration works on the stored values plus what it has decided to write so far, and saves
// everything at once at the end.
class Registration {
 public:
  explicit Registration(SettingsStore& store) : store_(store) {}

  // Pending values come first, so that a later step sees a default chosen earlier in the same run,
  // which the store does not hold yet.
  std::optional<SettingsValue> current(const std::string& key) const {
    if (auto it = pending_.find(key); it != pending_.end()) return it->second;
    return store_.valueForKeyPath("values." + key);
  }

  // The fallback also covers a stored value that is not a string, not just a missing key.
  std::string currentString(const std::string& key, const std::string& fallback) const {
    const auto value = current(key);
    if (auto s = value ? std::get_if<std::string>(&*value) : nullptr) return *s;
    return fallback;
  }

  // Writes the value when the key is absent or holds another type.
  void registerValue(const std::string& key, SettingsValue value) {
    // An integer 80 stored under settings.padding stays, while a string "80" there is replaced by
    // 100.0. The exception works one way only: a double 32.0 under the integer key
    // settings.annotation.text-size is replaced by 32.
    if (const auto stored = current(key)) {
      const SettingsType type = typeOf(*stored);
      // A number stored as a whole number still serves a double key.
      if (type == typeOf(value) || (typeOf(value) == SettingsType::Double && type == SettingsType::Integer)) return;
    }
    pending_.insert_or_assign(key, std::move(value));
  }

  // Does not look at the stored value, so the key is written on each run.
  void force(const std::string& key, SettingsValue value) { pending_.insert_or_assign(key, std::move(value)); }

  void save() { store_.setMany(pending_); }

 private:
  SettingsStore& store_;
  // Holds bare keys without the "values." prefix. The map is sorted, so the store receives the
  // values in key order, not in the order of registration.
  std::map<std::string, SettingsValue> pending_;
};

}  // namespace

// Creates the data home alone; the Archives folder below it is named here but not made. When
// creation fails, the paths are returned all the same.
DefaultFolders DefaultFolders::forCurrentUser() {
  DefaultFolders folders;
  const auto dataHome = xdg::dataHome();
  std::error_code ec;
  std::filesystem::create_directories(dataHome, ec);
  if (ec) PLOG_WARNING("Cannot create {}: {}", dataHome.string(), ec.message());
  folders.screenshotPath = dataHome / "pictova" / "Archives";
  const auto desktop = xdg::desktopDir();
  folders.savePath = desktop.empty() ? xdg::home() : desktop;
  return folders;
}

void registerDefaults(SettingsStore& store, const DefaultFolders& folders) {
  Registration r(store);
  // 1
  r.registerValue("share-anonymous-reports", true);
  // 2
  r.registerValue("settings.padding", 100.0);
  r.registerValue("settings.inset", 20.0);
  r.registerValue("settings.border-radius", 20.0);
  r.registerValue("settings.shadow", 25.0);
  // 3
  r.registerValue("settings.watermark-text", std::string(kDefaultWatermarkText));
  r.registerValue("settings.bg-color.plain", std::string("#40a5d2"));
  r.registerValue("settings.bg-color.gradient-start", std::string("#c04180"));
  r.registerValue("settings.bg-color.gradient-stop", std::string("#e55074"));
  r.registerValue("settings.bg-color.option", std::string("plain"));
  r.registerValue("settings.background-id", std::string("rain"));
  // 4
  r.registerValue("settings.screenshot-path", folders.screenshotPath.string());
  r.registerValue("settings.save-path", folders.savePath.string());
  // 5
  r.registerValue("settings.save-screenshot", true);
  r.registerValue("settings.hide-dock-icon", true);
  // 6: both tilts start at 15 on every launch, whatever was stored.
  r.force("settings.tilt-x", 15.0);
  r.force("settings.tilt-y", 15.0);
  // 7
  for (const char* key : {"settings.hide-windows-when-screenshot", "settings.auto-redact", "settings.inset-balance",
                          "settings.close-after-copy", "settings.sounds-on"})
    r.registerValue(key, true);
  // 8
  r.registerValue("settings.watermark-templates",
                std::vector<std::string>{r.currentString("settings.watermark-text", "")});
  // 9
  r.registerValue("settings.show-watermark", true);
  r.registerValue("settings.auto-redact.emails", true);
  r.registerValue("settings.auto-redact.credit-cards", false);
  r.registerValue("settings.auto-redact.ip-addresses", false);
  r.registerValue("settings.auto-redact.api-keys", false);
  // 10
  r.registerValue("settings.default-file-name", std::string("Pictova-{datetime}"));
  // 11: carry a colour chosen under the older single-colour keys over to every type.
  for (AnnotationColorType type : kAllAnnotationColorTypes) {
    // The older keys are read but not removed. With "#00ff00" stored under settings.control-color,
    // each type except Redact is offered "#00ff00", and Redact is offered its own older colour or
    // "#000000".
    const std::string olderValue = type == AnnotationColorType::Redact
                                       ? r.currentString("settings.redact-color", "#000000")
                                       : r.currentString("settings.control-color", "#ff0000");
    // A type that already has a string under its own key keeps it, so a later change to an older
    // key no longer reaches that type.
    r.registerValue(AnnotationColorDefaults::colorKey(type), olderValue);
  }
  // 12
  r.registerValue("settings.annotation.text-size", std::int64_t{32});
  r.registerValue("settings.annotation.redact-mode", std::string("pixelate"));
  r.registerValue("settings.annotation.arrow-style", std::string("normal"));
  r.registerValue("settings.annotation.arrow-weight", std::string("medium"));
  r.save();
}

}  // namespace pictova
