/*
 * Turns launch at login on or off by writing, hiding or removing a desktop entry, and reports
 * which of these holds. No state is cached: isEnabled and setEnabled read the entry files anew on
 * each call, so an edit made by another program counts at once. Switching on goes from
 * entryContents, which quotes the path through execArgument, to writeEntry and the atomic file
 * write. Switching off first asks systemEntryState, because a system-wide entry has to be
 * overridden while a user entry alone can just be deleted.
 */
#include "foundation/Autostart.h"

#include <glib.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/XdgPaths.h"

namespace pictova {
namespace {

constexpr const char* kGroup = "Desktop Entry";

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Absent, switched on, or switched off as far as the desktop is concerned.
enum class EntryState { absent, enabled, disabled };

// A key file that lacks both switches counts as enabled. Callers treat absent as "look further",
// so an unreadable file lets a less important entry decide.
EntryState entryState(const std::filesystem::path& file) {
  std::error_code ec;
  // The error_code overload turns a missing folder or a denied lookup into false instead of an
  // exception.
  if (!std::filesystem::is_regular_file(file, ec)) return EntryState::absent;
  KeyFilePtr keys(g_key_file_new());
  GError* raw = nullptr;
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, &raw)) {
    ErrorPtr error(raw);
    // The desktop ignores an entry it cannot read, and so do we.
    PLOG_WARNING("Autostart entry {} cannot be read: {}", log::quoted(file.string()), error->message);
    return EntryState::absent;
  }
  // g_key_file_get_boolean returns FALSE for a stored false and also for a key that is missing or
  // malformed. Only the error tells them apart, and in that case the fallback is used.
  auto flag = [&](const char* key, bool fallback) {
    GError* missing = nullptr;
    const gboolean value = g_key_file_get_boolean(keys.get(), kGroup, key, &missing);
    if (missing) {
      g_error_free(missing);
      return fallback;
    }
    return value != FALSE;
  };
  // Either key is enough to switch the entry off: Hidden=true wins even when
  // X-GNOME-Autostart-enabled is true.
  if (flag("Hidden", false) || !flag("X-GNOME-Autostart-enabled", true)) return EntryState::disabled;
  return EntryState::enabled;
}

// $XDG_CONFIG_DIRS, most important first; /etc/xdg when unset. Read each time (GLib keeps the
// first answer for the life of the process).
std::vector<std::filesystem::path> systemConfigDirs() {
  const char* value = std::getenv("XDG_CONFIG_DIRS");
  std::string_view dirs = value && *value ? value : "/etc/xdg";
  std::vector<std::filesystem::path> out;
  // Empty and relative items are skipped: "/a::b:/c" gives /a and /c.
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') out.emplace_back(dir);
    // Must come before the remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return out;
}

// The same entry name in the system's autostart folders, the first one found.
EntryState systemEntryState() {
  for (const auto& dir : systemConfigDirs()) {
    const auto state = entryState(dir / "autostart" / Autostart::kEntryName);
    // A disabled entry also ends the search, so it masks an enabled one in a less important
    // folder.
    if (state != EntryState::absent) return state;
  }
  return EntryState::absent;
}

// Makes the autostart folder first, as the atomic write puts its temporary file beside the target.
// A folder that already exists is no error.
bool writeEntry(const std::filesystem::path& file, const std::string& contents, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    if (error) *error = "cannot create " + file.parent_path().string() + ": " + ec.message();
    return false;
  }
  return writeFileAtomically(file, contents, 0644, error);
}

}  // namespace

Autostart::Autostart(std::filesystem::path program) : program_(std::move(program)) {}

std::filesystem::path Autostart::userEntryFile() { return xdg::configHome() / "autostart" / kEntryName; }

std::filesystem::path Autostart::runningProgram() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    PLOG_WARNING("Cannot read the program's own path: {}", ec.message());
    return {};
  }
  return path;
}

bool Autostart::isEnabled() const {
  switch (entryState(userEntryFile())) {
    case EntryState::enabled:
      return true;
    case EntryState::disabled:
      return false;
    // Only an absent user entry lets the system's folders decide; a disabled one has already
    // answered false.
    case EntryState::absent:
      break;
  }
  return systemEntryState() == EntryState::enabled;
}

bool Autostart::setEnabled(bool enabled, std::string* error) const {
  const auto file = userEntryFile();
  if (enabled) {
    const std::string contents = entryContents(program_);
    // Checked before anything is written, so a relative path leaves an existing entry as it was.
    if (contents.empty()) {
      if (error) *error = "the program's path is not absolute: " + program_.string();
      return false;
    }
    if (!writeEntry(file, contents, error)) return false;
    PLOG_INFO("Launch at login on: {}", log::quoted(file.string()));
    return true;
  }
  // Deleting the user's file would not be enough here, since the system's entry would then take
  // effect again.
  if (systemEntryState() == EntryState::enabled) {
    // Our user entry of the same name overrides the system's; a hidden one switches it off.
    KeyFilePtr keys(g_key_file_new());
    g_key_file_set_string(keys.get(), kGroup, "Type", "Application");
    g_key_file_set_string(keys.get(), kGroup, "Name", "Pictova");
    g_key_file_set_boolean(keys.get(), kGroup, "Hidden", TRUE);
    gsize length = 0;
    std::unique_ptr<gchar, decltype(&g_free)> data(g_key_file_to_data(keys.get(), &length, nullptr), g_free);
    if (!writeEntry(file, std::string(data.get(), length), error)) return false;
    PLOG_INFO("Launch at login off: the system's entry is hidden by {}", log::quoted(file.string()));
    return true;
  }
  std::error_code ec;
  // A file that does not exist is no error for remove, so switching off twice succeeds both times.
  std::filesystem::remove(file, ec);
  if (ec) {
    if (error) *error = "cannot remove " + file.string() + ": " + ec.message();
    return false;
  }
  PLOG_INFO("Launch at login off");
  return true;
}

// For example, /opt/my $app/100% becomes "/opt/my \$app/100%%" with the quotes included: the blank
// calls for quotes, the dollar gets a backslash and the percent sign is doubled.
std::string Autostart::execArgument(const std::string& argument) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  constexpr std::string_view escapedInQuotes = "\"`$\\";
  // An empty argument needs quotes to remain an argument at all. A percent sign is not in the
  // reserved set, so by itself it is doubled without quotes.
  const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && escapedInQuotes.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string Autostart::entryContents(const std::filesystem::path& program) {
  if (!program.is_absolute()) return {};
  KeyFilePtr keys(g_key_file_new());
  g_key_file_set_string(keys.get(), kGroup, "Type", "Application");
  g_key_file_set_string(keys.get(), kGroup, "Name", "Pictova");
  g_key_file_set_string(keys.get(), kGroup, "Comment", "Screenshot tool in the tray");
  // g_key_file_set_string escapes backslashes once more, so the \$ made by execArgument stands in
  // the file as \\$ and is unescaped in two stages by the reader.
  g_key_file_set_string(keys.get(), kGroup, "Exec", execArgument(program.string()).c_str());
  g_key_file_set_boolean(keys.get(), kGroup, "Terminal", FALSE);
  g_key_file_set_boolean(keys.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);
  gsize length = 0;
  std::unique_ptr<gchar, decltype(&g_free)> data(g_key_file_to_data(keys.get(), &length, nullptr), g_free);
  return std::string(data.get(), length);
}

}  // namespace pictova
