#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pictova {

// The key bindings of sway's default mode as its configuration text writes them (what sway's
// GET_CONFIG gives): "bindsym" lines and blocks, with "set $name value" variables put in.
// Lines of other modes, key codes ("bindcode") and included files are not looked at.
class SwayConfigBindings {
 public:
  struct Binding {
    std::string keys;     // as written, variables put in ("Mod4+Return")
    // The rest of the line ("exec foot") as sway keeps it: its configuration reader takes "\\",
    // "\'" and "\"" for a backslash and quotes.
    std::string command;
  };

  static SwayConfigBindings parse(const std::string& config);

  // The binding on the same keys as `keys` (sway's syntax; modifier aliases such as Control and
  // Ctrl or Mod1 and Alt, their order and the key name's case do not matter), if any.
  std::optional<Binding> find(const std::string& keys) const;
  const std::vector<Binding>& bindings() const { return bindings_; }

  // The keys in one form for comparing: modifier names made canonical and sorted, the key
  // lower-case. Empty when there is no key.
  static std::string canonicalKeys(const std::string& keys);

 private:
  std::vector<Binding> bindings_;
};

}  // namespace pictova
