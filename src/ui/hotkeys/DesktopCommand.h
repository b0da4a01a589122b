#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pictova {

// A command a desktop runs for one of its key bindings: a program and its arguments, written
// for the desktop's command syntax so that no character of a word (spaces, quotes, ';', '$')
// can change what is run.
class DesktopCommand {
 public:
  // The words as given; no value when one is empty or holds a control character (a newline
  // would end the binding's command early).
  static std::optional<DesktopCommand> fromWords(std::vector<std::string> words);
  // This program (/proc/self/exe resolved); none, with the reason, when it cannot be found.
  static std::optional<DesktopCommand> ownProgram(std::string* error);

  const std::vector<std::string>& words() const { return words_; }
  // The same words with more after them.
  DesktopCommand with(const std::string& word) const;

  // For sway's "exec": each character other than letters, digits and "/._-" escaped with a
  // backslash. sway keeps backslashes (and the ';' and ',' they escape) as they are and hands
  // the text to sh, which takes each escaped character literally.
  std::string swayText() const;
  // The same for a line of sway's configuration file, whose reader takes "\\", "\'" and "\""
  // for a backslash and quotes before the command is kept: each of those escaped once more.
  std::string swayConfigurationText() const;
  // The words sh makes of such a text, or of a command line a user wrote in sway's
  // configuration (backslashes, single and double quotes); other expansions are kept as written.
  static std::vector<std::string> wordsOfSwayText(const std::string& text);
  // For a POSIX shell or GLib's command-line parser (GNOME's custom shortcuts): each word in
  // single quotes.
  std::string shellText() const;

 private:
  explicit DesktopCommand(std::vector<std::string> words) : words_(std::move(words)) {}
  std::vector<std::string> words_;
};

}  // namespace pictova
