#include "ui/hotkeys/SwayConfigBindings.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace pictova {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The configuration's logical lines: comments dropped, lines ending in a backslash joined with
// the next.
std::vector<std::string> logicalLines(const std::string& config) {
  std::vector<std::string> lines;
  std::istringstream in(config);
  std::string line;
  std::string pending;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\\') {
      line.pop_back();
      pending += line;
      continue;
    }
    line = trim(pending + line);
    pending.clear();
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  if (!trim(pending).empty()) lines.push_back(trim(pending));
  return lines;
}

// What sway's configuration reader makes of escaped backslashes and quotes.
std::string unescaped(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() &&
        (text[i + 1] == '\\' || text[i + 1] == '\'' || text[i + 1] == '"'))
      ++i;
    result += text[i];
  }
  return result;
}

// The first word and the rest.
std::pair<std::string, std::string> firstWord(const std::string& line) {
  const auto end = line.find_first_of(" \t");
  if (end == std::string::npos) return {line, {}};
  return {line.substr(0, end), trim(line.substr(end))};
}

// Variables put in, longest names first so that $mod does not eat into $modifier.
std::string substitute(std::string text, const std::map<std::string, std::string>& variables) {
  std::vector<const std::pair<const std::string, std::string>*> byLength;
  for (const auto& entry : variables) byLength.push_back(&entry);
  std::sort(byLength.begin(), byLength.end(), [](auto* a, auto* b) { return a->first.size() > b->first.size(); });
  for (std::size_t at = text.find('$'); at != std::string::npos;) {
    std::size_t next = at + 1;
    for (const auto* entry : byLength)
      if (text.compare(at, entry->first.size(), entry->first) == 0) {
        text.replace(at, entry->first.size(), entry->second);
        // A value is put in as it is, not looked through again: "set $a $a$a" cannot grow
        // without end.
        next = at + entry->second.size();
        break;
      }
    at = text.find('$', next);
  }
  return text;
}

// "bindsym [--flags...] KEYS COMMAND" past the word bindsym: the keys and the command.
std::optional<SwayConfigBindings::Binding> bindingFrom(std::string rest) {
  for (;;) {
    auto [word, after] = firstWord(rest);
    if (word.rfind("--", 0) != 0) break;
    rest = after;
  }
  auto [keys, command] = firstWord(rest);
  if (keys.empty() || keys == "{") return std::nullopt;
  return SwayConfigBindings::Binding{keys, unescaped(command)};
}

}  // namespace

std::string SwayConfigBindings::canonicalKeys(const std::string& keys) {
  static const std::map<std::string, std::string> kAliases = {
      {"shift", "Shift"}, {"ctrl", "Ctrl"},   {"control", "Ctrl"}, {"alt", "Alt"},   {"mod1", "Alt"},
      {"mod2", "Mod2"},   {"mod3", "Mod3"},   {"mod4", "Mod4"},    {"super", "Mod4"}, {"mod5", "Mod5"},
      {"lock", "Lock"},   {"caps", "Lock"},
  };
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(keys);
  while (std::getline(in, part, '+')) parts.push_back(part);
  if (parts.empty() || parts.back().empty()) return {};
  std::vector<std::string> modifiers;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto alias = kAliases.find(lower(parts[i]));
    modifiers.push_back(alias != kAliases.end() ? alias->second : lower(parts[i]));
  }
  std::sort(modifiers.begin(), modifiers.end());
  modifiers.erase(std::unique(modifiers.begin(), modifiers.end()), modifiers.end());
  std::string text;
  for (const std::string& modifier : modifiers) text += modifier + "+";
  return text + lower(parts.back());
}

SwayConfigBindings SwayConfigBindings::parse(const std::string& config) {
  SwayConfigBindings result;
  std::map<std::string, std::string> variables;
  int otherModeDepth = 0;   // inside a mode "name" { ... } block
  bool inBindBlock = false;  // inside bindsym [flags] { ... }
  for (const std::string& line : logicalLines(config)) {
    auto [word, rest] = firstWord(line);
    if (otherModeDepth > 0) {
      if (line.back() == '{') ++otherModeDepth;
      if (line == "}") --otherModeDepth;
      continue;
    }
    if (inBindBlock) {
      if (line == "}") {
        inBindBlock = false;
        continue;
      }
      auto [keys, command] = firstWord(substitute(line, variables));
      if (!keys.empty()) result.bindings_.push_back({keys, unescaped(command)});
      continue;
    }
    if (word == "set") {
      auto [name, value] = firstWord(rest);
      if (name.size() > 1 && name[0] == '$') variables[name] = value;
    } else if (word == "mode" && line.back() == '{') {
      otherModeDepth = 1;
    } else if (word == "bindsym") {
      if (line.back() == '{') {
        inBindBlock = true;
      } else if (auto binding = bindingFrom(substitute(rest, variables))) {
        result.bindings_.push_back(*binding);
      }
    } else if (line.back() == '{') {
      // Any other block (input, output, bar) holds no bindings of the default mode.
      otherModeDepth = 1;
    }
  }
  return result;
}

std::optional<SwayConfigBindings::Binding> SwayConfigBindings::find(const std::string& keys) const {
  const std::string wanted = canonicalKeys(keys);
  if (wanted.empty()) return std::nullopt;
  // A later binding of the same keys replaces an earlier one, as in sway.
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (canonicalKeys(it->keys) == wanted) return *it;
  return std::nullopt;
}

}  // namespace pictova
