// Any bytes as sway's configuration: the bindings read from it are found again by their own keys
// (in any spelling of the same keys), and their commands split into words without trouble.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/hotkeys/DesktopCommand.h"
#include "ui/hotkeys/SwayConfigBindings.h"

namespace {

using namespace pictova;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "sway_config: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string config(reinterpret_cast<const char*>(data), size);
  const auto bindings = SwayConfigBindings::parse(config);
  for (const auto& binding : bindings.bindings()) {
    const std::string canonical = SwayConfigBindings::canonicalKeys(binding.keys);
    check(SwayConfigBindings::canonicalKeys(canonical) == canonical, "canonical keys change when made canonical again");
    if (canonical.empty()) continue;
    const auto found = bindings.find(binding.keys);
    check(found.has_value(), "a binding is not found by its own keys");
    check(SwayConfigBindings::canonicalKeys(found->keys) == canonical, "found a binding of other keys");
    check(bindings.find(canonical).has_value(), "a binding is not found by its canonical keys");
    DesktopCommand::wordsOfSwayText(binding.command);
  }
  return 0;
}
