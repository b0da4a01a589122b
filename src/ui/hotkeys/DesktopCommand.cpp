#include "ui/hotkeys/DesktopCommand.h"

#include <glib.h>

#include <filesystem>
#include <string_view>

#include "ui/GObjectPtr.h"

namespace pictova {

std::optional<DesktopCommand> DesktopCommand::fromWords(std::vector<std::string> words) {
  if (words.empty()) return std::nullopt;
  for (const std::string& word : words) {
    if (word.empty()) return std::nullopt;
    for (unsigned char c : word)
      if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  return DesktopCommand(std::move(words));
}

std::optional<DesktopCommand> DesktopCommand::ownProgram(std::string* error) {
  std::error_code failed;
  auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || program.empty()) {
    if (error) *error = "cannot find this program's own file: " + failed.message();
    return std::nullopt;
  }
  // Replaced while running (an upgrade): the new file at the same path is the one to run.
  constexpr std::string_view kDeleted = " (deleted)";
  const std::string name = program.string();
  if (name.size() > kDeleted.size() && name.compare(name.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    program = name.substr(0, name.size() - kDeleted.size());
  auto command = fromWords({program.string()});
  if (!command && error) *error = "this program's path holds a control character: " + program.string();
  return command;
}

DesktopCommand DesktopCommand::with(const std::string& word) const {
  std::vector<std::string> words = words_;
  words.push_back(word);
  return DesktopCommand(std::move(words));
}

namespace {

// The shell's "$-" (always set) replaced by nothing: an empty piece of a word.
constexpr std::string_view kNothing = "${-+}";

}  // namespace

std::string DesktopCommand::swayText() const {
  std::string text;
  for (const std::string& word : words_) {
    if (!text.empty()) text += ' ';
    for (char c : word) {
      const auto byte = static_cast<unsigned char>(c);
      // Bytes of UTF-8 sequences mean nothing to sway or sh and stay as they are.
      const bool plain = g_ascii_isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || byte >= 0x80;
      if (!plain) text += '\\';
      text += c;
      // sway's command splitter still counts the next backslash, quote or ';' right after an
      // escaped quote as escaped, and then takes that backslash for an ordinary one: an empty
      // piece after each escaped quote keeps the next escape whole.
      if (c == '\'' || c == '"') text += kNothing;
    }
  }
  return text;
}

std::string DesktopCommand::swayConfigurationText() const {
  std::string text;
  for (char c : swayText()) {
    if (c == '\\' || c == '\'' || c == '"') text += '\\';
    text += c;
  }
  return text;
}

std::vector<std::string> DesktopCommand::wordsOfSwayText(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (text.compare(i, kNothing.size(), kNothing) == 0) {
      i += kNothing.size() - 1;
      inWord = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      inWord = true;
    } else if (c == '\'') {
      const auto end = text.find('\'', i + 1);
      word += text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? text.size() : end;
      inWord = true;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos)
          ++i;
        word += text[i];
      }
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string DesktopCommand::shellText() const {
  std::string text;
  for (const std::string& word : words_) {
    if (!text.empty()) text += ' ';
    GCharPtr quoted(g_shell_quote(word.c_str()));
    text += quoted.get();
  }
  return text;
}

}  // namespace pictova
