// Any bytes as the words of a command (split at NUL bytes): a command we accept comes back as the
// same words from its text for sway, from that text written into sway's configuration and read
// back, and from its shell text through GLib's parser (what GNOME's shortcuts use).

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/hotkeys/DesktopCommand.h"
#include "ui/hotkeys/SwayConfigBindings.h"

namespace {

using namespace pictova;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "desktop_command: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += char(data[i]);
    }
  }
  const auto program = DesktopCommand::fromWords(words);
  if (!program) return 0;
  // As the backends use it: the subcommand last.
  const DesktopCommand command = program->with("edit");
  std::vector<std::string> expected = words;
  expected.push_back("edit");

  check(DesktopCommand::wordsOfSwayText(command.swayText()) == expected, "sway text reads back as other words");

  const auto configured =
      SwayConfigBindings::parse("bindsym Ctrl+4 exec " + command.swayConfigurationText()).find("Ctrl+4");
  check(configured.has_value(), "the configuration line is not read back");
  std::vector<std::string> withExec = expected;
  withExec.insert(withExec.begin(), "exec");
  check(DesktopCommand::wordsOfSwayText(configured->command) == withExec, "the configuration line reads back as other words");

  gchar** argv = nullptr;
  gint argc = 0;
  check(g_shell_parse_argv(command.shellText().c_str(), &argc, &argv, nullptr), "shell text does not parse");
  std::vector<std::string> parsed(argv, argv + argc);
  g_strfreev(argv);
  check(parsed == expected, "shell text parses as other words");
  return 0;
}
