// The shortcut rows of the preferences where the desktop's own key bindings hold the shortcuts:
// on a real sway (the bindings made, the configuration lines shown and copied, a switch taking
// its binding away), on GNOME's settings, and where no way to bind them is known.
#include <gtest/gtest.h>

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <gtk/gtk.h>

#include "NestedSway.h"
#include "RecordingCommand.h"
#include "UiTestSupport.h"
#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "ui/GtkAlertPresenter.h"
#include "ui/hotkeys/GlobalShortcuts.h"
#include "ui/hotkeys/GnomeKeybindingHotkeyBackend.h"
#include "ui/hotkeys/HotkeyRecorder.h"
#include "ui/hotkeys/ManualHotkeyBackend.h"
#include "ui/hotkeys/ShortcutPreferencesSection.h"
#include "ui/hotkeys/SwayBindingHotkeyBackend.h"

namespace pictova::testing {
namespace {

// The keysym of a digit equals its character code ('4' is 0x34), so the cast is the whole
// conversion.
KeyboardShortcut ctrlAltSuper(char digit) {
  return *KeyboardShortcut::fromKeysym(std::uint32_t(digit), KeyboardShortcut::kControl | KeyboardShortcut::kAlt |
                                                                 KeyboardShortcut::kSuper);
}

// A missing label reads as empty text, so a comparison fails instead of GTK being handed a null
// widget.
std::string labelText(GtkWidget* label) { return label ? gtk_label_get_text(GTK_LABEL(label)) : ""; }

class ShortcutPreferencesOnWaylandTest : public ::testing::Test {
 protected:
  // Unlike gtk_init, the check returns FALSE without a display instead of ending the process, so
  // the suite can report it.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void TearDown() override {
    // Runs once the test's own locals are gone but while alerts_ still lives, so dialogs left open
    // do not reach the next test.
    for (GtkWidget* dialog : alerts_.openDialogs()) gtk_widget_destroy(dialog);
  }

  ScopedHome home_;
  // Its path comes from home_, which therefore has to be declared first.
  SettingsStore settings_{home_.configHome() / "pictova" / "settings.json"};
  GtkAlertPresenter alerts_;
};

TEST_F(ShortcutPreferencesOnWaylandTest, OnSwayTheRowsSayHowAndShowTheConfigurationLinesToCopy) {
  // Declared before sway and so destroyed after it: the compositor uses the picture and the script
  // in this folder.
  RecordingCommand recording;
  ASSERT_TRUE(recording.ready());
  NestedSway sway(640, 480, recording.background());
  ASSERT_TRUE(sway.ready()) << sway.error();
  SwayBindingHotkeyBackend backend(sway.ipcSocket(), recording.command());
  // No actions are given: a key press shows up through the script's record, not through a callback
  // in this process.
  GlobalShortcuts shortcuts(settings_, backend, alerts_, GlobalShortcuts::Actions{});
  shortcuts.setupHotkey();
  ASSERT_TRUE(shortcuts.hotKey()->registered());
  ASSERT_TRUE(shortcuts.takeAndCopyToClipboardHotKey()->registered());

  ShortcutPreferencesSection section(settings_, shortcuts);
  EXPECT_TRUE(section.offersRecorders());
  EXPECT_EQ(gtk_widget_get_parent(section.hotkeyRecorder().widget()), section.widget());
  EXPECT_EQ(labelText(section.bindingNote()), "Added to sway's key bindings while Pictova runs.");
  const std::string editLine = backend.configurationLine(ctrlAltSuper('4'), "edit");
  const std::string copyLine = backend.configurationLine(ctrlAltSuper('5'), "copy");
  // Only the start is fixed, since the script's path after exec holds a random folder name. rfind
  // from position 0 gives 0 only when the line begins with this text.
  EXPECT_EQ(editLine.rfind("bindsym --no-repeat Ctrl+Alt+Mod4+4 exec ", 0), 0u) << editLine;
  EXPECT_EQ(labelText(section.configurationLines()), editLine + "\n" + copyLine);

  // Copy puts the lines on the clipboard, for another program to paste.
  gtk_button_clicked(GTK_BUTTON(section.copyButton()));
  // xclip is a separate X client, so it sees what other programs would be offered. The copied text
  // ends in a newline that the label does not have.
  const ChildResult pasted = runChild({"xclip", "-selection", "clipboard", "-o"});
  ASSERT_TRUE(pasted.finished);
  EXPECT_EQ(pasted.outputText(), editLine + "\n" + copyLine + "\n");

  // Both keys run their commands; the copy switch takes its binding and its line away.
  ASSERT_TRUE(sway.pressKeys("ctrl+alt+super+5"));
  // sway runs the command on its own time, so the test waits for the line. The record is never
  // emptied, so the counts awaited grow: 1, 2, then 3.
  EXPECT_EQ(recording.waitForLines(1), std::vector<std::string>({"from-test copy"}));
  // Switch 1 belongs to the copy shortcut. Turning it off drops the hot key object itself, hence
  // the null pointer, and leaves the edit line alone.
  gtk_switch_set_active(GTK_SWITCH(section.enabledSwitch(1)), FALSE);
  EXPECT_EQ(shortcuts.takeAndCopyToClipboardHotKey(), nullptr);
  EXPECT_EQ(labelText(section.configurationLines()), editLine);
  // A key that does nothing leaves nothing to wait for, so the unbound 5 is pressed first and the
  // bound 4 after it. The record then gains "from-test edit" and no second "from-test copy".
  ASSERT_TRUE(sway.pressKeys("ctrl+alt+super+5"));
  ASSERT_TRUE(sway.pressKeys("ctrl+alt+super+4"));
  EXPECT_EQ(recording.waitForLines(2), std::vector<std::string>({"from-test copy", "from-test edit"}));

  // A shortcut taken in through the recorder moves the binding and its line.
  section.hotkeyRecorder().recordShortcut(ctrlAltSuper('6'));
  const std::string movedLine = backend.configurationLine(ctrlAltSuper('6'), "edit");
  EXPECT_EQ(labelText(section.configurationLines()), movedLine);
  // Again the old key comes before the new one. Both stand for edit, so the two presses are
  // expected to add one line, not two.
  ASSERT_TRUE(sway.pressKeys("ctrl+alt+super+4"));
  ASSERT_TRUE(sway.pressKeys("ctrl+alt+super+6"));
  EXPECT_EQ(recording.waitForLines(3), std::vector<std::string>({"from-test copy", "from-test edit", "from-test edit"}));
}

TEST_F(ShortcutPreferencesOnWaylandTest, OnGnomeOrWithoutAWayTheRowsSaySo) {
  const auto keyfile = home_.configHome() / "glib-2.0" / "settings" / "keyfile";
  std::filesystem::create_directories(keyfile.parent_path());
  // Keeps the GSettings values in a key file under the test's home, so the bindings made here stay
  // out of the user's real desktop settings.
  GObjectPtr<GSettingsBackend> store(g_keyfile_settings_backend_new(keyfile.c_str(), "/", nullptr));
  ASSERT_TRUE(GnomeKeybindingHotkeyBackend::available());
  GnomeKeybindingHotkeyBackend gnome(*DesktopCommand::fromWords({"/usr/bin/pictova"}), store.get());
  ManualHotkeyBackend manual;
  // The backends are held by reference, so both have to outlive the loop. The recorders flag is
  // the expected value for registration, for the offer of recorders and for whether the row
  // widgets are placed.
  const struct {
    const char* name;
    HotkeyBackend& backend;
    bool recorders;
    const char* note;
  } cases[] = {
      {"GNOME", gnome, true, "Added to GNOME's keyboard shortcuts."},
      {"none", manual, false,
       "To take screenshots with a shortcut, bind the commands \u201cpictova\u00a0edit\u201d (take a screenshot and open "
       "the editor) and \u201cpictova\u00a0copy\u201d (take a screenshot and copy it) in your desktop's keyboard "
       "settings."},
  };
  // Each backend gets its own GlobalShortcuts and section, while the settings are shared by both
  // rounds.
  for (const auto& c : cases) {
    GlobalShortcuts shortcuts(settings_, c.backend, alerts_, GlobalShortcuts::Actions{});
    shortcuts.setupHotkey();
    EXPECT_EQ(shortcuts.hotKey()->registered(), c.recorders) << c.name;
    ShortcutPreferencesSection section(settings_, shortcuts);
    EXPECT_EQ(section.offersRecorders(), c.recorders) << c.name;
    // The recorder and the switch exist in both cases. Without a way to bind keys they are just
    // not put into any container, so the test looks at the parent and not at the widget.
    EXPECT_EQ(gtk_widget_get_parent(section.hotkeyRecorder().widget()) != nullptr, c.recorders) << c.name;
    EXPECT_EQ(gtk_widget_get_parent(section.enabledSwitch(0)) != nullptr, c.recorders) << c.name;
    EXPECT_EQ(labelText(section.bindingNote()), c.note) << c.name;
    // Neither backend has configuration lines to show, so the label and its copy button are not
    // made at all.
    EXPECT_EQ(section.configurationLines(), nullptr) << c.name;
    EXPECT_EQ(section.copyButton(), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace pictova::testing
