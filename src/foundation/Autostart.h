#pragma once

#include <filesystem>
#include <string>

namespace pictova {

// Launch at login through an XDG autostart entry: "pictova.desktop" in $XDG_CONFIG_HOME/autostart.
// The entry's Exec line names the program by its absolute path, quoted as desktop entries
// require, so a path with blanks, quotes, "$" or "%" still names exactly that file.
class Autostart {
 public:
  static constexpr const char* kEntryName = "pictova.desktop";

  // program: the executable the entry starts (an absolute path).
  explicit Autostart(std::filesystem::path program);

  // $XDG_CONFIG_HOME/autostart/pictova.desktop
  static std::filesystem::path userEntryFile();
  // The running program's own executable (/proc/self/exe), empty when it cannot be read.
  static std::filesystem::path runningProgram();

  // True when the desktop would start us at login: our user entry is present and neither hidden
  // nor switched off, or, without one, a system-wide entry of the same name is.
  bool isEnabled() const;
  // Writes the entry, or removes it (hiding a system-wide one with a hidden user entry). False
  // with a message in error when the file cannot be written or removed.
  bool setEnabled(bool enabled, std::string* error = nullptr) const;

  // The text of the entry that starts program; empty when program is not an absolute path.
  static std::string entryContents(const std::filesystem::path& program);
  // One argument of an Exec line: quoted when it holds a character the line reserves, "%"
  // doubled. The desktop file's own escaping of backslashes comes on top (GKeyFile does it).
  static std::string execArgument(const std::string& argument);

 private:
  std::filesystem::path program_;
};

}  // namespace pictova
