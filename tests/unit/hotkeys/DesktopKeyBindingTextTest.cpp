// What a desktop's own key bindings are given: the shortcut in sway's and GNOME's key syntax, our
// command written so that no character of its path changes what runs, the bindings sway's
// configuration already holds, and which way a session holds its shortcuts.
#include <gtest/gtest.h>

#include <glib.h>

#include "foundation/KeyboardShortcut.h"
#include "ui/hotkeys/DesktopCommand.h"
#include "ui/hotkeys/DesktopKeySyntax.h"
#include "ui/hotkeys/HotkeySession.h"
#include "ui/hotkeys/SwayConfigBindings.h"

namespace pictova {
namespace {

constexpr std::int64_t kShift = KeyboardShortcut::kShift;
constexpr std::int64_t kCtrl = KeyboardShortcut::kControl;
constexpr std::int64_t kAlt = KeyboardShortcut::kAlt;
constexpr std::int64_t kSuper = KeyboardShortcut::kSuper;

TEST(DesktopKeySyntax, ShortcutsInSwaysAndGnomesSyntax) {
  struct Case {
    std::int64_t keyCode;
    std::int64_t flags;
    const char* sway;
    const char* gnome;
  };
  const Case cases[] = {
      {0x15, kCtrl | kAlt | kSuper, "Ctrl+Alt+Mod4+4", "<Control><Alt><Super>4"},
      {0x17, kCtrl | kAlt | kSuper, "Ctrl+Alt+Mod4+5", "<Control><Alt><Super>5"},
      {0x00, kShift | kCtrl, "Ctrl+Shift+a", "<Control><Shift>a"},
      {0x23, kShift | kSuper, "Shift+Mod4+p", "<Shift><Super>p"},
      {0x7A, kAlt, "Alt+F1", "<Alt>F1"},
      {0x31, kSuper, "Mod4+space", "<Super>space"},
      {0x1B, kCtrl | kAlt, "Ctrl+Alt+minus", "<Control><Alt>minus"},
      {0x21, kCtrl, "Ctrl+bracketleft", "<Control>bracketleft"},
      {0x74, kCtrl | kShift | kAlt | kSuper, "Ctrl+Alt+Shift+Mod4+Page_Up", "<Control><Alt><Shift><Super>Page_Up"},
      {0x52, kCtrl | kAlt, "Ctrl+Alt+KP_0", "<Control><Alt>KP_0"},
      {0x33, 0, "BackSpace", "BackSpace"},
      // Device bits beside the modifiers are left out.
      {0x15, kCtrl | (1 << 21), "Ctrl+4", "<Control>4"},
      // A key code we do not know gives nothing to bind.
      {0x7F, kCtrl, "", ""},
  };
  for (const Case& c : cases) {
    KeyboardShortcut shortcut;
    shortcut.keyCode = c.keyCode;
    shortcut.modifierFlags = c.flags;
    EXPECT_EQ(DesktopKeySyntax::sway(shortcut), c.sway) << c.keyCode;
    EXPECT_EQ(DesktopKeySyntax::gnome(shortcut), c.gnome) << c.keyCode;
  }
}

// Paths a program may be installed at, each with what could break a command line.
const std::vector<std::string> kAwkwardPaths = {
    "/usr/bin/pictova",
    "/opt/My Apps/pictova",
    "/home/o'brien/bin/pictova",
    "/tmp/a\"b\"/pictova",
    "/tmp/x; rm -rf ~/pictova",
    "/tmp/$(id)`id`$HOME/pictova",
    "/tmp/back\\slash, comma/pictova",
    "/tmp/caf\xc3\xa9/pictova",
    "/tmp/{braces} [brackets] *?~!#&|<>=%/pictova",
};

TEST(DesktopCommand, ShellTextParsesBackIntoTheSameWords) {
  for (const std::string& path : kAwkwardPaths) {
    const auto command = DesktopCommand::fromWords({path, "edit"});
    ASSERT_TRUE(command) << path;
    gchar** argv = nullptr;
    gint argc = 0;
    ASSERT_TRUE(g_shell_parse_argv(command->shellText().c_str(), &argc, &argv, nullptr)) << command->shellText();
    ASSERT_EQ(argc, 2) << command->shellText();
    EXPECT_EQ(argv[0], path);
    EXPECT_STREQ(argv[1], "edit");
    g_strfreev(argv);
  }
}

// What sh makes of a command line: its words, one per line.
std::vector<std::string> wordsFromShell(const std::string& commandLine) {
  const std::string script = "for word in " + commandLine + "; do printf '%s\\n' \"$word\"; done";
  const gchar* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                    &status, nullptr))
    return {};
  std::vector<std::string> words;
  std::string text = out ? out : "";
  g_free(out);
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    words.push_back(text.substr(start, end - start));
  return words;
}

TEST(DesktopCommand, SwayTextEscapesEveryCharacterButPlainOnes) {
  const struct {
    std::vector<std::string> words;
    const char* text;
  } cases[] = {
      {{"/usr/bin/pictova", "edit"}, "/usr/bin/pictova edit"},
      {{"/opt/My Apps/pictova", "copy"}, "/opt/My\\ Apps/pictova copy"},
      // An escaped quote is followed by an empty piece, so that sway reads the next escape whole.
      {{"/home/o'brien/x;y,z", "edit"}, "/home/o\\'${-+}brien/x\\;y\\,z edit"},
      {{"/t/\"$HOME\\"}, "/t/\\\"${-+}\\$HOME\\\\"},
      {{"/tmp/caf\xc3\xa9/p_q-r.s"}, "/tmp/caf\xc3\xa9/p_q-r.s"},
  };
  for (const auto& c : cases) {
    const auto command = DesktopCommand::fromWords(c.words);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->swayText(), c.text);
  }
  // sh makes the same words of the text again, and so does our own reading of it.
  for (const std::string& path : kAwkwardPaths) {
    const auto command = DesktopCommand::fromWords({path, "edit"});
    const std::vector<std::string> words{path, "edit"};
    EXPECT_EQ(wordsFromShell(command->swayText()), words) << command->swayText();
    EXPECT_EQ(DesktopCommand::wordsOfSwayText(command->swayText()), words) << command->swayText();
    // Written into sway's configuration and read back as sway keeps it, the same command.
    const auto configured =
        SwayConfigBindings::parse("bindsym Ctrl+4 exec " + command->swayConfigurationText()).find("Ctrl+4");
    ASSERT_TRUE(configured) << command->swayConfigurationText();
    EXPECT_EQ(DesktopCommand::wordsOfSwayText(configured->command), std::vector<std::string>({"exec", path, "edit"}))
        << command->swayConfigurationText();
  }
}

TEST(DesktopCommand, WordsOfCommandsUsersWriteInSwaysConfiguration) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"exec /usr/bin/pictova edit", {"exec", "/usr/bin/pictova", "edit"}},
      {"exec  '/opt/My Apps/pictova'   copy", {"exec", "/opt/My Apps/pictova", "copy"}},
      {"exec \"/opt/a \\\"b\\\"/pictova\" edit", {"exec", "/opt/a \"b\"/pictova", "edit"}},
      {"exec /opt/My\\ Apps/pictova edit", {"exec", "/opt/My Apps/pictova", "edit"}},
      {"exec --no-startup-id pictova edit", {"exec", "--no-startup-id", "pictova", "edit"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopCommand::wordsOfSwayText(c.text), c.words) << c.text;
}

TEST(DesktopCommand, WordsThatWouldEndTheCommandAreRefused) {
  EXPECT_FALSE(DesktopCommand::fromWords({}));
  EXPECT_FALSE(DesktopCommand::fromWords({""}));
  EXPECT_FALSE(DesktopCommand::fromWords({"/tmp/new\nline/pictova"}));
  EXPECT_FALSE(DesktopCommand::fromWords({"/tmp/tab\tbed/pictova"}));
  EXPECT_FALSE(DesktopCommand::fromWords({"/usr/bin/pictova", "ed\x7fit"}));
  EXPECT_TRUE(DesktopCommand::fromWords({"/usr/bin/pictova", "edit"}));
}

TEST(SwayConfigBindings, TheDefaultModesBindingsWithVariablesPutIn) {
  const std::string config = R"(# sway configuration
set $mod Mod4
set $modifier Mod1
set $term foot
bindsym $mod+Return exec $term
bindsym --to-code --no-repeat $modifier+Shift+q kill
bindsym Control+Alt+Delete \
    exec swaynag -m 'Exit?'
bindcode 133+38 exec true
bindsym --release {
    $mod+1 workspace number 1
    $mod+2 workspace number 2
}
mode "resize" {
    bindsym Left resize shrink width 10px
    bindsym Escape mode "default"
}
bar {
    colors {
        statusline #ffffff
    }
    bindsym button4 workspace next
}
input * {
    xkb_layout us
}
bindsym Ctrl+t exec first
bindsym ctrl+T exec second
set $none
bindsym $none$mod+3 exec three
set $grow $grow$grow
bindsym $grow+x exec grown
bindsym Mod4+9 exec /opt/o\\\'${-+}b\\\\/p edit
)";
  const auto bindings = SwayConfigBindings::parse(config);
  const struct {
    const char* keys;
    const char* command;  // nullptr: not bound
  } cases[] = {
      {"Mod4+Return", "exec foot"},
      {"Super+return", "exec foot"},
      {"Shift+Alt+q", "kill"},
      {"Mod1+Shift+Q", "kill"},
      {"Ctrl+Alt+Delete", "exec swaynag -m 'Exit?'"},
      {"Alt+Ctrl+Delete", "exec swaynag -m 'Exit?'"},
      {"Mod4+1", "workspace number 1"},
      {"Mod4+2", "workspace number 2"},
      {"Left", nullptr},     // only in the resize mode
      {"Escape", nullptr},   // only in the resize mode
      {"button4", nullptr},  // the bar's
      {"Mod4+3", "exec three"},  // an empty variable put in
      {"$grow$grow+x", "exec grown"},  // a value is not looked through again
      {"Ctrl+t", "exec second"},  // the later one replaces the first
      {"Mod4", nullptr},
      // The reader's own escapes are taken off: a doubled backslash is one, an escaped quote a quote.
      {"Mod4+9", "exec /opt/o\\'${-+}b\\\\/p edit"},
  };
  for (const auto& c : cases) {
    const auto found = bindings.find(c.keys);
    if (!c.command) {
      EXPECT_FALSE(found) << c.keys << " bound to " << (found ? found->command : "");
      continue;
    }
    ASSERT_TRUE(found) << c.keys;
    EXPECT_EQ(found->command, c.command) << c.keys;
  }
}

TEST(HotkeySession, X11GrabsSwayBindingsGnomeShortcutsOrNothing) {
  using Backend = HotkeySession::Backend;
  const struct {
    bool wayland;
    const char* swaySocket;
    const char* desktop;
    bool gnomeSchemas;
    Backend choice;
  } cases[] = {
      // X11 stays with the program's own grabs, whatever else is around.
      {false, "", "GNOME", true, Backend::x11KeyGrabs},
      {false, "/run/user/1000/sway-ipc.1000.7.sock", "sway", false, Backend::x11KeyGrabs},
      {true, "/run/user/1000/sway-ipc.1000.7.sock", "sway", false, Backend::swayBindings},
      {true, "/run/user/1000/sway-ipc.1000.7.sock", "GNOME", true, Backend::swayBindings},
      {true, "", "GNOME", true, Backend::gnomeShortcuts},
      {true, "", "ubuntu:GNOME", true, Backend::gnomeShortcuts},
      {true, "", "GNOME-Classic:GNOME", true, Backend::gnomeShortcuts},
      {true, "", "GNOME", false, Backend::manual},
      {true, "", "KDE", true, Backend::manual},
      {true, "", "NOTGNOME", true, Backend::manual},
      {true, "", "", false, Backend::manual},
  };
  for (const auto& c : cases) {
    HotkeySession session;
    session.wayland = c.wayland;
    session.swaySocket = c.swaySocket;
    session.currentDesktop = c.desktop;
    session.gnomeSchemas = c.gnomeSchemas;
    EXPECT_EQ(session.choice(), c.choice) << c.wayland << " " << c.swaySocket << " " << c.desktop;
  }
}

}  // namespace
}  // namespace pictova
