// Global shortcuts as GNOME custom keyboard shortcuts, written with GNOME's own schemas into a
// keyfile settings store of the test's own, read back in process and by the gsettings tool.
#include <gtest/gtest.h>

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <array>
#include <cstdio>

#include "support/TestEnvironment.h"
#include "ui/hotkeys/GnomeKeybindingHotkeyBackend.h"

namespace pictova::testing {
namespace {

using Backend = GnomeKeybindingHotkeyBackend;

KeyboardShortcut ctrlAltSuper(char digit) {
  return *KeyboardShortcut::fromKeysym(std::uint32_t(digit), KeyboardShortcut::kControl | KeyboardShortcut::kAlt |
                                                                 KeyboardShortcut::kSuper);
}

const std::string kTerminal = std::string(Backend::kEntriesPath) + "custom0/";
const std::string kNotes = std::string(Backend::kEntriesPath) + "custom1/";

class GnomeKeybindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Backend::available()) << "GNOME's media-keys schemas are not installed";
    keyfile_ = home_.configHome() / "glib-2.0" / "settings" / "keyfile";
    std::filesystem::create_directories(keyfile_.parent_path());
    store_.reset(g_keyfile_settings_backend_new(keyfile_.c_str(), "/", nullptr));
    // The user's own shortcuts, there before ours.
    setEntry(kTerminal, "Terminal", "foot", "<Super>Return");
    setEntry(kNotes, "Notes", "gnome-text-editor", "");
    setList({kTerminal, kNotes});
  }

  GObjectPtr<GSettings> keys() { return Backend::open(Backend::kSchema, nullptr, store_.get()); }

  void setEntry(const std::string& path, const char* name, const char* command, const char* binding) {
    auto entry = Backend::open(Backend::kEntrySchema, path.c_str(), store_.get());
    g_settings_set_string(entry.get(), "name", name);
    g_settings_set_string(entry.get(), "command", command);
    g_settings_set_string(entry.get(), "binding", binding);
  }
  void setList(const std::vector<std::string>& paths) {
    std::vector<const char*> values;
    for (const auto& path : paths) values.push_back(path.c_str());
    values.push_back(nullptr);
    g_settings_set_strv(keys().get(), Backend::kListKey, values.data());
  }

  std::vector<std::string> list() {
    gchar** values = g_settings_get_strv(keys().get(), Backend::kListKey);
    std::vector<std::string> paths;
    for (gchar** value = values; *value; ++value) paths.emplace_back(*value);
    g_strfreev(values);
    return paths;
  }

  std::array<std::string, 3> entry(const std::string& path) {
    auto settings = Backend::open(Backend::kEntrySchema, path.c_str(), store_.get());
    std::array<std::string, 3> fields;
    const char* names[] = {"name", "command", "binding"};
    for (std::size_t i = 0; i < 3; ++i) {
      gchar* value = g_settings_get_string(settings.get(), names[i]);
      fields[i] = value;
      g_free(value);
    }
    return fields;
  }

  // What another program reading the same settings file sees: GLib's gsettings tool.
  std::string gsettings(const std::string& arguments) {
    const std::string command = "GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME='" + home_.configHome().string() +
                                "' gsettings " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[512];
      while (fgets(buffer, sizeof(buffer), pipe)) output += buffer;
      pclose(pipe);
    }
    return output;
  }

  ScopedHome home_;
  std::filesystem::path keyfile_;
  GObjectPtr<GSettingsBackend> store_;
};

TEST_F(GnomeKeybindingTest, OurEntriesJoinTheListOnceAndLeaveWithTheirRegistrations) {
  Backend backend(*DesktopCommand::fromWords({"/opt/My Apps/it's/pictova"}), store_.get());
  const std::string editPath = Backend::entryPath("edit");
  const std::string copyPath = Backend::entryPath("copy");
  EXPECT_EQ(editPath, "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pictova-edit/");

  auto edit = backend.registerShortcut(ctrlAltSuper('4'), "edit", {});
  ASSERT_TRUE(edit->registered());
  EXPECT_EQ(list(), std::vector<std::string>({kTerminal, kNotes, editPath}));
  const auto written = entry(editPath);
  EXPECT_EQ(written[0], "Pictova: take screenshot and open the editor");
  EXPECT_EQ(written[2], "<Control><Alt><Super>4");
  // The command GNOME runs is our program and the subcommand, whatever the path holds.
  gchar** argv = nullptr;
  gint argc = 0;
  ASSERT_TRUE(g_shell_parse_argv(written[1].c_str(), &argc, &argv, nullptr)) << written[1];
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[0], "/opt/My Apps/it's/pictova");
  EXPECT_STREQ(argv[1], "edit");
  g_strfreev(argv);

  // Taken over by a newer registration of the same command, the entry stays with the newer one.
  auto again = backend.registerShortcut(ctrlAltSuper('6'), "edit", {});
  ASSERT_TRUE(again->registered());
  edit.reset();
  EXPECT_EQ(list(), std::vector<std::string>({kTerminal, kNotes, editPath}));
  EXPECT_EQ(entry(editPath)[2], "<Control><Alt><Super>6");
  again.reset();
  EXPECT_EQ(list(), std::vector<std::string>({kTerminal, kNotes}));

  // Left over from a run that ended without dropping it: registered again, still one entry.
  setEntry(editPath, "Pictova: take screenshot and open the editor", "pictova edit", "<Control><Alt><Super>4");
  setList({kTerminal, editPath, kNotes});
  edit = backend.registerShortcut(ctrlAltSuper('4'), "edit", {});
  ASSERT_TRUE(edit->registered());
  EXPECT_EQ(list(), std::vector<std::string>({kTerminal, editPath, kNotes}));
  auto copy = backend.registerShortcut(ctrlAltSuper('5'), "copy", {});
  ASSERT_TRUE(copy->registered());
  EXPECT_EQ(list(), std::vector<std::string>({kTerminal, editPath, kNotes, copyPath}));
  EXPECT_EQ(entry(copyPath)[0], "Pictova: take screenshot and copy it");
  EXPECT_EQ(entry(copyPath)[2], "<Control><Alt><Super>5");

  // On disk, for the settings daemon.
  EXPECT_EQ(gsettings(std::string("get ") + Backend::kSchema + " " + Backend::kListKey),
            "['" + kTerminal + "', '" + editPath + "', '" + kNotes + "', '" + copyPath + "']\n");
  EXPECT_EQ(gsettings(std::string("get ") + Backend::kEntrySchema + ":" + copyPath + " binding"),
            "'<Control><Alt><Super>5'\n");

  // Dropped, each takes only its own entry away; the user's shortcuts stay as they were.
  edit.reset();
  EXPECT_EQ(list(), std::vector<std::string>({kTerminal, kNotes, copyPath}));
  EXPECT_EQ(entry(editPath), (std::array<std::string, 3>{"", "", ""}));
  copy.reset();
  EXPECT_EQ(list(), std::vector<std::string>({kTerminal, kNotes}));
  EXPECT_EQ(entry(kTerminal), (std::array<std::string, 3>{"Terminal", "foot", "<Super>Return"}));
  EXPECT_EQ(entry(kNotes), (std::array<std::string, 3>{"Notes", "gnome-text-editor", ""}));
  EXPECT_EQ(gsettings(std::string("get ") + Backend::kSchema + " " + Backend::kListKey),
            "['" + kTerminal + "', '" + kNotes + "']\n");
}

TEST_F(GnomeKeybindingTest, KeysAnotherGnomeShortcutHoldsAreRefused) {
  Backend backend(*DesktopCommand::fromWords({"/usr/bin/pictova"}), store_.get());
  // Entries another program wrote that are no settings paths are passed over.
  setList({"not a path", kTerminal, "//twice//", kNotes});
  const struct {
    KeyboardShortcut shortcut;
    const char* problem;
  } cases[] = {
      // A custom shortcut of the user's, by its name.
      {*KeyboardShortcut::fromKeysym(0xff0d, KeyboardShortcut::kSuper),
       "Super+Return is already the GNOME shortcut \u201cTerminal\u201d."},
      // One of the settings daemon's own (log out is Ctrl+Alt+Delete unless changed).
      {*KeyboardShortcut::fromKeysym(0xffff, KeyboardShortcut::kControl | KeyboardShortcut::kAlt),
       "Ctrl+Alt+Delete is already GNOME's shortcut \u201cLog out\u201d."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backend.registrationProblem(c.shortcut), c.problem);
    auto refused = backend.registerShortcut(c.shortcut, "edit", {});
    EXPECT_FALSE(refused->registered());
    EXPECT_EQ(list(), std::vector<std::string>({"not a path", kTerminal, "//twice//", kNotes}));
    EXPECT_EQ(entry(Backend::entryPath("edit"))[2], "");
  }
  // Free keys have no problem.
  EXPECT_EQ(backend.registrationProblem(ctrlAltSuper('4')), std::nullopt);
}

}  // namespace
}  // namespace pictova::testing
