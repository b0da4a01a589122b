// The global shortcuts on a private X server with a window manager: registration through
// keybinder, presses sent with xdotool, the recorder typed into as a user would, a grab held by
// another X client.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <optional>

#include "PrivateDisplay.h"
#include "UiTestSupport.h"
#include "foundation/AppState.h"
#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "ui/GtkAlertPresenter.h"
#include "ui/hotkeys/GlobalShortcuts.h"
#include "ui/hotkeys/HotkeyRecorder.h"
#include "ui/hotkeys/KeybinderHotkeyBackend.h"
#include "ui/hotkeys/ShortcutPreferencesSection.h"

namespace pictova::testing {
namespace {

// keybinder watches the first display it is set up on, so every test of this process shares one.
PrivateDisplay& sharedDisplay() {
  static PrivateDisplay* display = new PrivateDisplay(displayOptions(1024, 768, /*windowManager=*/true));
  return *display;
}

class DisplayEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { delete &sharedDisplay(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// Another X client holding a key combination on the root window, as a desktop's own shortcut.
class OtherClientGrab {
 public:
  OtherClientGrab(KeySym keysym, unsigned modifiers) : display_(XOpenDisplay(nullptr)), modifiers_(modifiers) {
    if (!display_) return;
    keycode_ = XKeysymToKeycode(display_, keysym);
    XGrabKey(display_, keycode_, modifiers_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
  }
  ~OtherClientGrab() {
    if (display_) XCloseDisplay(display_);
  }
  bool holding() const { return display_ && keycode_; }

 private:
  Display* display_;
  unsigned modifiers_;
  KeyCode keycode_ = 0;
};

class HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sharedDisplay().ready()) << sharedDisplay().error();
    settings_.emplace(home_.configHome() / "pictova" / "settings.json");
    backend_.emplace();
    shortcuts_.emplace(*settings_, *backend_, alerts_,
                       GlobalShortcuts::Actions{[this] { ++edits_; }, [this] { ++copies_; }});
    shortcuts_->setCaptureShortcutListener([this](const std::string& text) { titles_.push_back(text); });
    shortcuts_->setupHotkey();
  }
  void TearDown() override {
    for (GtkWidget* dialog : alerts_.openDialogs()) gtk_widget_destroy(dialog);
    section_.reset();
    if (window_) gtk_widget_destroy(window_);
    shortcuts_.reset();
    runMainLoopFor(0.05);
  }

  // Types keys with xdotool, as the user does, to whatever window has the focus.
  void press(const std::string& keys) { ASSERT_EQ(sharedDisplay().run("xdotool key " + keys), 0) << keys; }

  // Presses a shortcut that must do nothing, then one that runs the edit command: X delivers
  // them in order, so when the second has been heard the first has been too.
  void expectNothingFrom(const std::string& keys) {
    const int edits = edits_;
    const int copies = copies_;
    press(keys);
    press("ctrl+alt+super+4");
    ASSERT_TRUE(runMainLoopUntil([&] { return edits_ > edits; })) << "the capture shortcut was not heard";
    EXPECT_EQ(edits_, edits + 1) << keys;
    EXPECT_EQ(copies_, copies) << keys;
  }

  // The preferences rows in a window of their own, in front and focused.
  void showSection() {
    section_.emplace(*settings_, *shortcuts_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Shortcut preferences");
    gtk_container_add(GTK_CONTAINER(window_), section_->widget());
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(window_)); }));
  }

  // Clicks a recorder with the mouse and waits until it listens.
  void clickRecorder(HotkeyRecorder& recorder) {
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(window_)); }));
    GtkWidget* button = recorder.widget();
    // Clicked again (at the button's place asked anew) when the first click missed: on a busy
    // machine the window manager may still be placing the window when its origin is read.
    for (int attempt = 0; attempt < 3 && !recorder.recording(); ++attempt) {
      int x = 0;
      int y = 0;
      gtk_widget_translate_coordinates(button, window_, 0, 0, &x, &y);
      const auto [originX, originY] = screenOrigin(window_);
      const int centreX = originX + x + gtk_widget_get_allocated_width(button) / 2;
      const int centreY = originY + y + gtk_widget_get_allocated_height(button) / 2;
      ASSERT_EQ(sharedDisplay().run("xdotool mousemove " + std::to_string(centreX) + " " + std::to_string(centreY) +
                                    " click 1"),
                0);
      runMainLoopUntil([&] { return recorder.recording(); }, 4.0);
    }
    ASSERT_TRUE(recorder.recording());
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "Type shortcut…");
  }

  // Records keys into a recorder and waits until the recording has ended.
  void record(HotkeyRecorder& recorder, const std::string& keys) {
    clickRecorder(recorder);
    press(keys);
    ASSERT_TRUE(runMainLoopUntil([&] { return !recorder.recording(); })) << keys;
  }

  std::string label(HotkeyRecorder& recorder) { return gtk_button_get_label(GTK_BUTTON(recorder.widget())); }

  // The texts of the one alert on screen, which is then closed.
  std::optional<std::pair<std::string, std::string>> takeAlert() {
    if (!runMainLoopUntil([&] { return !alerts_.openDialogs().empty(); })) return std::nullopt;
    const auto dialogs = alerts_.openDialogs();
    EXPECT_EQ(dialogs.size(), 1u);
    g_autofree gchar* text = nullptr;
    g_autofree gchar* secondary = nullptr;
    g_object_get(dialogs[0], "text", &text, "secondary-text", &secondary, nullptr);
    std::pair<std::string, std::string> texts{text ? text : "", secondary ? secondary : ""};
    for (GtkWidget* dialog : dialogs) gtk_widget_destroy(dialog);
    // Our window is in front again before the next click or key goes to it.
    EXPECT_TRUE(runMainLoopUntil([&] { return !window_ || gtk_window_is_active(GTK_WINDOW(window_)); }));
    return texts;
  }

  ScopedHome home_;
  LogCapture log_;
  std::optional<SettingsStore> settings_;
  std::optional<KeybinderHotkeyBackend> backend_;
  GtkAlertPresenter alerts_;
  std::optional<GlobalShortcuts> shortcuts_;
  std::optional<ShortcutPreferencesSection> section_;
  GtkWidget* window_ = nullptr;
  int edits_ = 0;
  int copies_ = 0;
  std::vector<std::string> titles_;
};

TEST_F(HotkeysTest, TheDefaultShortcutsRunTheirCommands) {
  ASSERT_TRUE(shortcuts_->hotKey() && shortcuts_->hotKey()->registered());
  ASSERT_TRUE(shortcuts_->takeAndCopyToClipboardHotKey() && shortcuts_->takeAndCopyToClipboardHotKey()->registered());
  press("ctrl+alt+super+4");
  ASSERT_TRUE(runMainLoopUntil([&] { return edits_ == 1; }));
  press("ctrl+alt+super+5");
  ASSERT_TRUE(runMainLoopUntil([&] { return copies_ == 1; }));
  EXPECT_EQ(edits_, 1);
  EXPECT_EQ(log_.linesContaining("Hotkey activated").size(), 2u);
  // Caps Lock and Num Lock do not get in the way.
  press("Num_Lock");
  press("ctrl+alt+super+5");
  press("Num_Lock");
  ASSERT_TRUE(runMainLoopUntil([&] { return copies_ == 2; }));
  // Other combinations of the same key are not ours.
  expectNothingFrom("ctrl+alt+4");
  expectNothingFrom("ctrl+alt+super+shift+5");
}

TEST_F(HotkeysTest, TheEnabledSettingsTakeEffectAtOnce) {
  settings_->set("take-and-copy-to-clipboard-hotkey-enabled", false);
  EXPECT_EQ(shortcuts_->takeAndCopyToClipboardHotKey(), nullptr);
  expectNothingFrom("ctrl+alt+super+5");
  settings_->set("take-and-copy-to-clipboard-hotkey-enabled", true);
  press("ctrl+alt+super+5");
  ASSERT_TRUE(runMainLoopUntil([&] { return copies_ == 1; }));

  // The switch of the preferences rows is the same setting.
  showSection();
  GtkWidget* toggle = section_->enabledSwitch(0);
  EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(toggle)));
  gtk_switch_set_active(GTK_SWITCH(toggle), FALSE);
  EXPECT_FALSE(AppState(*settings_).captureShortcutEnabled());
  EXPECT_EQ(shortcuts_->hotKey(), nullptr);
  settings_->set("global-hotkey-enabled", true);
  EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(toggle)));
  press("ctrl+alt+super+4");
  ASSERT_TRUE(runMainLoopUntil([&] { return edits_ == 1; }));
}

// A new capture shortcut typed into the recorder is stored and registered, and the old one lets
// go; the listener hears the new text.
TEST_F(HotkeysTest, RecordingANewShortcutMovesTheCaptureToIt) {
  showSection();
  EXPECT_EQ(label(section_->hotkeyRecorder()), "Ctrl+Alt+Super+4");
  EXPECT_EQ(label(section_->copyHotkeyRecorder()), "Ctrl+Alt+Super+5");
  record(section_->hotkeyRecorder(), "ctrl+alt+super+shift+8");
  EXPECT_EQ(label(section_->hotkeyRecorder()), "Ctrl+Alt+Shift+Super+8");
  const auto stored = settings_->readDictionary("global-hotkey");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, (SettingsDictionary{{"keyCode", std::int64_t{0x1C}},
                                         {"modifierFlags", KeyboardShortcut::kControl | KeyboardShortcut::kAlt |
                                                               KeyboardShortcut::kShift | KeyboardShortcut::kSuper},
                                         {"characters", std::string("8")},
                                         {"charactersIgnoringModifiers", std::string("8")}}));
  EXPECT_EQ(titles_, std::vector<std::string>{"Ctrl+Alt+Shift+Super+8"});
  EXPECT_EQ(log_.linesContaining("hotkey changed").size(), 1u);
  EXPECT_EQ(edits_, 0);

  // The old shortcut now reaches the focused window like any key; the new one captures.
  press("ctrl+alt+super+4");
  press("ctrl+alt+super+shift+8");
  ASSERT_TRUE(runMainLoopUntil([&] { return edits_ > 0; }));
  EXPECT_EQ(edits_, 1);
  EXPECT_EQ(copies_, 0);
}

// While recording, the program's own shortcuts are let go, so typing the current one keeps it
// and typing the other action's one is refused instead of starting a capture.
TEST_F(HotkeysTest, RecordingHearsTheProgramsOwnShortcuts) {
  showSection();
  record(section_->copyHotkeyRecorder(), "ctrl+alt+super+5");
  EXPECT_EQ(copies_, 0);
  EXPECT_EQ(label(section_->copyHotkeyRecorder()), "Ctrl+Alt+Super+5");
  EXPECT_TRUE(settings_->contains("take-and-copy-to-clipboard-hotkey"));
  EXPECT_TRUE(alerts_.openDialogs().empty());

  record(section_->copyHotkeyRecorder(), "ctrl+alt+super+4");
  EXPECT_EQ(edits_, 0);
  const auto alert = takeAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->first, "Conflict global hotkey");
  EXPECT_EQ(alert->second, "Ctrl+Alt+Super+4 already takes a screenshot and opens the editor.");
  EXPECT_EQ(label(section_->copyHotkeyRecorder()), "Ctrl+Alt+Super+5");
  // Both are registered again once the recording is over.
  press("ctrl+alt+super+5");
  ASSERT_TRUE(runMainLoopUntil([&] { return copies_ == 1; }));
}

TEST_F(HotkeysTest, RefusedClearedAndCancelledRecordingsKeepTheStoredShortcut) {
  showSection();
  HotkeyRecorder& recorder = section_->hotkeyRecorder();
  struct Case {
    const char* keys;
    const char* reason;  // nullptr: no alert
  };
  const Case cases[] = {
      {"ctrl+c", "Ctrl+C is used by Pictova's own windows."},
      {"ctrl+shift+s", "Ctrl+Shift+S is used by Pictova's own windows."},
      {"ctrl+minus", "Ctrl+- is used by Pictova's own windows."},
      {"F5", "A global shortcut needs at least one of Ctrl, Alt or Super."},
      {"shift+a", "A global shortcut needs at least one of Ctrl, Alt or Super."},
      {"BackSpace", nullptr},
      {"Delete", nullptr},
      {"Escape", nullptr},
  };
  for (const Case& c : cases) {
    record(recorder, c.keys);
    if (c.reason) {
      const auto alert = takeAlert();
      ASSERT_TRUE(alert) << c.keys;
      EXPECT_EQ(alert->first, "Conflict global hotkey");
      EXPECT_EQ(alert->second, c.reason);
    } else {
      EXPECT_TRUE(alerts_.openDialogs().empty()) << c.keys;
    }
    EXPECT_EQ(label(recorder), "Ctrl+Alt+Super+4") << c.keys;
  }
  // A modifier alone does not end a recording.
  clickRecorder(recorder);
  press("ctrl+alt");
  runMainLoopFor(0.2);
  EXPECT_TRUE(recorder.recording());
  press("Escape");
  ASSERT_TRUE(runMainLoopUntil([&] { return !recorder.recording(); }));

  EXPECT_FALSE(settings_->contains("global-hotkey"));
  EXPECT_TRUE(titles_.empty());
  EXPECT_TRUE(log_.linesContaining("hotkey changed").empty());
  press("ctrl+alt+super+4");
  ASSERT_TRUE(runMainLoopUntil([&] { return edits_ == 1; }));
}

// A combination another X client holds cannot be grabbed: it is refused with the conflict alert
// and nothing is stored. Its keys go to that client, so the recorder cannot hear them typed;
// the recording is ended with the shortcut directly.
TEST_F(HotkeysTest, AShortcutHeldByAnotherClientIsRefused) {
  OtherClientGrab grab(XK_7, ControlMask | Mod1Mask | Mod4Mask);
  ASSERT_TRUE(grab.holding());
  showSection();
  HotkeyRecorder& recorder = section_->hotkeyRecorder();
  clickRecorder(recorder);
  recorder.recordShortcut(*KeyboardShortcut::fromKeysym(
      '7', KeyboardShortcut::kControl | KeyboardShortcut::kAlt | KeyboardShortcut::kSuper));
  EXPECT_FALSE(recorder.recording());
  const auto alert = takeAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->first, "Conflict global hotkey");
  EXPECT_EQ(alert->second, "Ctrl+Alt+Super+7 is already in use by another program.");
  EXPECT_EQ(label(recorder), "Ctrl+Alt+Super+4");
  EXPECT_FALSE(settings_->contains("global-hotkey"));

  // The same keys with Shift are free; our probe left no grab behind on the refused ones.
  record(recorder, "ctrl+alt+super+shift+7");
  EXPECT_TRUE(alerts_.openDialogs().empty());
  EXPECT_EQ(label(recorder), "Ctrl+Alt+Shift+Super+7");
  press("ctrl+alt+super+shift+7");
  ASSERT_TRUE(runMainLoopUntil([&] { return edits_ == 1; }));
}

// A default shortcut another client holds at start is not registered and not reported; the
// other one still works.
TEST_F(HotkeysTest, AStartupShortcutHeldElsewhereIsLeftOut) {
  shortcuts_.reset();
  OtherClientGrab grab(XK_5, ControlMask | Mod1Mask | Mod4Mask);
  ASSERT_TRUE(grab.holding());
  shortcuts_.emplace(*settings_, *backend_, alerts_,
                     GlobalShortcuts::Actions{[this] { ++edits_; }, [this] { ++copies_; }});
  shortcuts_->setupHotkey();
  ASSERT_TRUE(shortcuts_->takeAndCopyToClipboardHotKey());
  EXPECT_FALSE(shortcuts_->takeAndCopyToClipboardHotKey()->registered());
  EXPECT_TRUE(shortcuts_->hotKey()->registered());
  EXPECT_TRUE(alerts_.openDialogs().empty());
  expectNothingFrom("ctrl+alt+super+5");
}

}  // namespace
}  // namespace pictova::testing
