// The preferences window on a private X server with openbox, driven by xdotool as a person would
// drive it; every change is checked in the settings file (or the autostart entry) on disk.

#include <gtk/gtk.h>

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "foundation/AnnotationDefaults.h"
#include "foundation/Autostart.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/KeyboardShortcut.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsFile.h"
#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "ui/preferences/OnboardingHint.h"
#include "ui/preferences/PreferenceToggles.h"
#include "ui/preferences/PreferencesWindowController.h"
#include "ui/preferences/RedactSettingsViewController.h"
#include "ui/preferences/TooltipPopover.h"

namespace pictova::testing {
namespace {

// Depth-first search that ends at the first match. The result pointer doubles as the stop flag, so
// it must be null on entry; once it is set, the remaining siblings return at once. A widget that
// was never given a name answers with its class name, which is why "GtkLabel" works as a search
// name too.
void collect(GtkWidget* widget, const char* name, GtkWidget** found) {
  if (*found) return;
  if (std::strcmp(gtk_widget_get_name(widget), name) == 0) {
    *found = widget;
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  struct Search {
    const char* name;
    GtkWidget** found;
  } search{name, found};
  // forall also visits a container's internal children, which foreach would skip. The callback is
  // a plain C function pointer and cannot capture, so the name and the result pointer travel
  // through the Search struct.
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        collect(child, s->name, s->found);
      },
      &search);
}

// The widget of that name inside root (popovers are looked for among the toplevels too).
GtkWidget* findWidget(GtkWidget* root, const char* name) {
  GtkWidget* found = nullptr;
  collect(root, name, &found);
  return found;
}

// Adds the window's screen origin, the widget's offset in the window and half its size. With an
// origin of (100, 50), an offset of (20, 30) and a size of 80 by 24, the centre is (160, 92).
std::pair<int, int> screenCentre(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y);
  const auto [originX, originY] = screenOrigin(toplevel);
  return {originX + x + gtk_widget_get_allocated_width(widget) / 2,
          originY + y + gtk_widget_get_allocated_height(widget) / 2};
}

// The click is a real pointer event, so its effect appears only once the main loop has handled it;
// callers wait for that. A failed assertion here ends this helper but not the calling test.
void click(GtkWidget* widget) {
  ASSERT_TRUE(widget);
  ASSERT_TRUE(gtk_widget_get_mapped(widget)) << gtk_widget_get_name(widget) << " is not on the screen";
  const auto [x, y] = screenCentre(widget);
  // xdotool's --sync waits for the pointer to move, so it is put beside the spot first: a second
  // click on the same control would otherwise wait for a move that never comes.
  ASSERT_EQ(runChild({"xdotool", "mousemove", std::to_string(x + 1), std::to_string(y), "mousemove", "--sync",
                      std::to_string(x), std::to_string(y), "click", "1"})
                .exitStatus,
            0);
}

// xdotool sends the keys to whichever window has the focus, so callers first wait for the right
// window or click the right entry.
void keys(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ASSERT_EQ(runChild(command).exitStatus, 0);
}

// The active state changes when GTK handles the focus event, so this is polled from a running main
// loop. A null window counts as not focused.
bool hasFocus(GtkWidget* window) { return window && gtk_window_is_active(GTK_WINDOW(window)); }

// Gives each test its own display, settings store and, after open(), a controller. Tests act
// through click and keys or directly on the store, then compare the widgets with what onDisk reads
// back.
class PreferencesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.emplace(displayOptions(1280, 900, /*windowManager=*/true));
    ASSERT_TRUE(display_->ready()) << display_->error();
    store_.emplace(settingsFile_);
    // The defaults are registered before open() builds the controller, so the window finds them
    // when it first reads the store.
    registerDefaults(*store_, {home_.home() / "Archives", home_.home() / "Desktop"});
  }

  void TearDown() override {
    // The controller goes first, while the store and the display it uses still exist. The short
    // run of the main loop then handles what its removal left queued.
    controller_.reset();
    runMainLoopFor(0.1);
  }

  // Must come before control() or any use of controller_, which is empty until here. The shortcuts
  // widget, if given, is put in before the window is first shown. The focus check is an EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  PreferencesWindowController& open(GtkWidget* shortcuts = nullptr) {
    controller_.emplace(*store_, GLibMainQueue::shared(), Autostart(program_));
    if (shortcuts) controller_->setShortcutsSection(shortcuts);
    controller_->showWindow();
    EXPECT_TRUE(runMainLoopUntil([&] { return hasFocus(controller_->window()); }));
    // Clicks are computed from the window's position and the widgets' allocations, so the layout
    // gets a moment to settle.
    runMainLoopFor(0.2);
    return *controller_;
  }

  // A missing control is reported but still returned as null, so tests that go on to use it may
  // assert on it first.
  GtkWidget* control(const char* name) {
    GtkWidget* widget = findWidget(controller_->window(), name);
    EXPECT_TRUE(widget) << "no control " << name;
    return widget;
  }

  // What the settings file on disk holds for a key.
  std::optional<SettingsValue> onDisk(const std::string& key) const {
    // The file is opened afresh on each call, so this sees what was really written and not what
    // the store holds in memory.
    std::ifstream in(settingsFile_);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto contents = settings_file::parse(text);
    // A file that is missing, does not parse or lacks the key gives nullopt, which lets a waiting
    // test simply ask again.
    if (!contents) return std::nullopt;
    const auto it = contents->values.find(key);
    if (it == contents->values.end()) return std::nullopt;
    return it->second;
  }

  // The order matters: settingsFile_ is built from home_, and destruction runs backwards, so the
  // store and the display go before the home folder does.
  ScopedHome home_;
  std::filesystem::path settingsFile_ = home_.configHome() / "pictova" / "settings.json";
  std::filesystem::path program_ = "/usr/local/bin/pictova";
  std::optional<PrivateDisplay> display_;
  std::optional<SettingsStore> store_;
  std::optional<PreferencesWindowController> controller_;
};

TEST_F(PreferencesWindowTest, EachSwitchClickedWritesItsSettingToTheFile) {
  open();
  // Driven by the program's own table of switches, so a switch added there is tested without a
  // change here.
  for (const PreferenceToggle& toggle : preferenceToggles()) {
    SCOPED_TRACE(std::string(toggle.name));
    const std::string key(toggle.key);
    const bool before = toggle.read(*store_);
    GtkWidget* check = control(std::string(toggle.name).c_str());
    ASSERT_TRUE(check);
    EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)), before) << "shows the stored value";
    // A switch is greyed out while the one it depends on is off, and would ignore the click. The
    // parent may have been switched off by its own turn earlier in this loop, so it is turned on
    // again first.
    if (!toggle.dependsOn.empty() && !store_->readBool(std::string(toggle.dependsOn), true)) {
      store_->set(std::string(toggle.dependsOn), true);
    }
    click(check);
    ASSERT_TRUE(runMainLoopUntil([&] { return onDisk(key) == SettingsValue(!before); }))
        << "the file does not hold the new value";
    EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)), !before);
  }
}

TEST_F(PreferencesWindowTest, SettingChangedElsewhereShowsAtOnce) {
  open();
  GtkWidget* sounds = control("sounds-on");
  // No main loop runs between set() and the check: the window has to follow within the call
  // itself.
  store_->set("settings.sounds-on", false);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sounds)));
  store_->set("settings.sounds-on", true);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sounds)));

  // The rules matter only while automatic redaction is on.
  GtkWidget* rule = control("redact-ip-addresses");
  EXPECT_TRUE(gtk_widget_is_sensitive(rule));
  // This change arrives as a pointer event and so needs the main loop, unlike the direct store
  // changes around it.
  click(control("auto-redact"));
  ASSERT_TRUE(runMainLoopUntil([&] { return onDisk("settings.auto-redact") == SettingsValue(false); }));
  EXPECT_FALSE(gtk_widget_is_sensitive(rule));
  store_->set("settings.auto-redact", true);
  EXPECT_TRUE(gtk_widget_is_sensitive(rule));

  const auto pictures = home_.home() / "Pictures";
  store_->set("settings.save-path", pictures.string());
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(control("save-path-label"))), pictures.c_str());
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(control("version-label")))), "v" PICTOVA_VERSION);
}

TEST_F(PreferencesWindowTest, SaveFolderChosenInTheWindowReachesObservers) {
  std::vector<std::string> heard;
  // The value is read inside the observer, which shows that the store already holds the new folder
  // when it tells its observers.
  auto connection = store_->observe("settings.save-path", [&](const std::string& key) {
    heard.push_back(key + "=" + store_->readString("settings.save-path", ""));
  });
  open();
  const std::string before = store_->readString("settings.save-path", "");
  const auto chosen = home_.home() / "Chosen Folder";
  std::filesystem::create_directories(chosen);

  // The chooser is a toplevel of its own, so it is looked for among all toplevels and not inside
  // the preferences window. It must also be active, or the keys sent next would go elsewhere. The
  // list is freed, but the windows in it are not ours to release.
  auto chooserOpen = [] {
    GList* toplevels = gtk_window_list_toplevels();
    bool found = false;
    for (GList* item = toplevels; item; item = item->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_window_is_active(GTK_WINDOW(item->data))) found = true;
    }
    g_list_free(toplevels);
    return found;
  };
  {
    SCOPED_TRACE("cancelled");
    click(control("save-path-change"));
    ASSERT_TRUE(runMainLoopUntil(chooserOpen, 20.0));
    runMainLoopFor(0.3);
    keys({"key", "Escape"});
    ASSERT_TRUE(runMainLoopUntil([&] { return hasFocus(controller_->window()); }));
    // Cancelling must neither change the setting nor notify anyone.
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(store_->readString("settings.save-path", ""), before);
  }
  {
    SCOPED_TRACE("chosen");
    click(control("save-path-change"));
    ASSERT_TRUE(runMainLoopUntil(chooserOpen, 20.0));
    runMainLoopFor(0.3);
    // Ctrl+L brings up the chooser's location entry, so the folder can be typed. The trailing
    // slash added below makes the text name the folder itself and not an entry in its parent.
    keys({"key", "ctrl+l"});
    runMainLoopFor(0.2);
    keys({"type", "--delay", "20", chosen.string() + "/"});
    runMainLoopFor(0.3);
    keys({"key", "Return"});
    ASSERT_TRUE(runMainLoopUntil([&] { return !heard.empty(); }, 20.0));
    // Comparing the whole list also proves that one choice gives exactly one notification.
    EXPECT_EQ(heard, std::vector<std::string>{"settings.save-path=" + chosen.string()});
    EXPECT_EQ(onDisk("settings.save-path"), SettingsValue(chosen.string()));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(control("save-path-label"))), chosen.c_str());
  }
}

TEST_F(PreferencesWindowTest, EscapeClosesAndTheSameWindowComesBack) {
  open();
  // Closing only hides the window, so this pointer stays valid and can be compared after each
  // reopening.
  GtkWidget* first = controller_->window();
  keys({"key", "Escape"});
  ASSERT_TRUE(runMainLoopUntil([&] { return !controller_->isVisible(); }));
  controller_->showWindow();
  ASSERT_TRUE(runMainLoopUntil([&] { return hasFocus(controller_->window()); }));
  EXPECT_EQ(controller_->window(), first);
  // The window manager's close button hides it too.
  gtk_window_close(GTK_WINDOW(first));
  // The close request is carried out by the main loop, so the window is still visible until the
  // loop runs.
  ASSERT_TRUE(runMainLoopUntil([&] { return !controller_->isVisible(); }));
  EXPECT_EQ(controller_->window(), first);
}

TEST_F(PreferencesWindowTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  const auto entry = home_.configHome() / "autostart" / "pictova.desktop";
  open();
  GtkWidget* check = control("launch-at-login");
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
  click(check);
  ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(entry); }));
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The newline in the searched text proves that nothing follows the program path on the Exec
  // line.
  EXPECT_NE(text.find("Exec=" + program_.string() + "\n"), std::string::npos) << text;
  click(check);
  ASSERT_TRUE(runMainLoopUntil([&] { return !std::filesystem::exists(entry); }));

  // Removed behind our back while the window is hidden: the next showing tells the truth.
  click(check);
  ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(entry); }));
  // The check box was left on, so only a fresh look at the disk when the window is shown can turn
  // it off.
  controller_->close();
  std::filesystem::remove(entry);
  controller_->showWindow();
  ASSERT_TRUE(runMainLoopUntil([&] { return hasFocus(controller_->window()); }));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
}

TEST_F(PreferencesWindowTest, LaunchAtLoginThatCannotBeWrittenGoesBackAndSaysSo) {
  std::filesystem::remove_all(home_.configHome() / "autostart");
  // With a plain file in the folder's place, the entry cannot be created even by a user with full
  // permissions. The temporary stream closes at the end of the statement, so the file is complete
  // before the window opens.
  std::ofstream(home_.configHome() / "autostart") << "a file where the folder should be";
  open();
  GtkWidget* check = control("launch-at-login");
  click(check);
  auto alertShown = [] {
    GList* toplevels = gtk_window_list_toplevels();
    bool found = false;
    for (GList* item = toplevels; item; item = item->next) {
      if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) found = true;
    }
    g_list_free(toplevels);
    return found;
  };
  ASSERT_TRUE(runMainLoopUntil(alertShown));
  // The check box has to be back to off while the alert is still on the screen, not only after it
  // is answered.
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
  keys({"key", "Return"});
  EXPECT_TRUE(runMainLoopUntil([&] { return !alertShown(); }));
}

TEST_F(PreferencesWindowTest, TypedFileNameTemplateIsStoredOnlyWhenItNamesAFile) {
  open();
  GtkWidget* entry = control("default-file-name");
  GtkWidget* note = control("default-file-name-note");
  click(entry);
  // Selects the present text, so that what is typed replaces it.
  keys({"key", "ctrl+a"});
  keys({"type", "--delay", "20", "Shot-{uuid}"});
  // Characters arrive one at a time, so the wait is for the complete template.
  ASSERT_TRUE(runMainLoopUntil([&] { return onDisk("settings.default-file-name") == SettingsValue(std::string("Shot-{uuid}")); }));
  // rfind from position 0 is a starts-with test. The rest of the example comes from a random UUID
  // and cannot be compared.
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(note))).rfind("For example: Shot-", 0), 0u)
      << gtk_label_get_text(GTK_LABEL(note));
  // Typed at the end, so the entry now reads "Shot-{uuid}/x". There is no change to wait for, so
  // the loop runs for a fixed time before the file is checked for the old value.
  keys({"type", "--delay", "20", "/x"});
  runMainLoopFor(0.3);
  EXPECT_EQ(onDisk("settings.default-file-name"), SettingsValue(std::string("Shot-{uuid}")))
      << "a name with a folder in it is not stored";
  EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(note))).find("\"/\""), std::string::npos);
}

TEST_F(PreferencesWindowTest, FileNameHelpShowsTheVariablesBesideItsButton) {
  open();
  click(control("default-file-name-help"));
  TooltipPopover& tooltip = controller_->tooltip();
  ASSERT_TRUE(runMainLoopUntil([&] { return tooltip.visible(); }));
  EXPECT_EQ(gtk_popover_get_relative_to(GTK_POPOVER(tooltip.popover())), control("default-file-name-help"));
  EXPECT_FALSE(gtk_widget_is_visible(tooltip.dontShowAgainButton())) << "not a show-once tooltip";
  GtkWidget* label = nullptr;
  // The label has no name of its own, so it is found by its class name.
  collect(tooltip.popover(), "GtkLabel", &label);
  ASSERT_TRUE(label);
  EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(label))).find("{uuid} - Unique random UUID string"),
            std::string::npos);
}

TEST_F(PreferencesWindowTest, ImageCompressionHelpIsAnAlert) {
  open();
  click(control("image-compression-help"));
  GtkWidget* alert = nullptr;
  // The alert is kept in the outer variable because its text is read after the wait ends.
  ASSERT_TRUE(runMainLoopUntil([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) alert = GTK_WIDGET(item->data);
    }
    g_list_free(toplevels);
    return alert != nullptr;
  }));
  gchar* text = nullptr;
  // g_object_get hands back a copy of the string, which has to be freed here.
  g_object_get(alert, "text", &text, nullptr);
  EXPECT_STREQ(text, "Image Compression");
  g_free(text);
  keys({"key", "Return"});
  EXPECT_TRUE(runMainLoopUntil([&] { return hasFocus(controller_->window()); }));
}

TEST_F(PreferencesWindowTest, WelcomeHintPointsAtTheShortcutsUntilDismissedForGood) {
  // A plain label is enough for the section, since the hint only needs a widget to point at.
  GtkWidget* shortcuts = gtk_label_new("shortcut recorders");
  gtk_widget_set_name(shortcuts, "shortcuts-section");
  open(shortcuts);
  TooltipPopover& tooltip = controller_->tooltip();
  EXPECT_FALSE(tooltip.visible()) << "it waits a second";
  ASSERT_TRUE(runMainLoopUntil([&] { return tooltip.visible(); }, 5.0));
  EXPECT_EQ(gtk_popover_get_relative_to(GTK_POPOVER(tooltip.popover())), shortcuts);
  ASSERT_TRUE(gtk_widget_is_visible(tooltip.dontShowAgainButton()));
  runMainLoopFor(0.3);  // the bubble has drawn
  click(tooltip.dontShowAgainButton());
  ASSERT_TRUE(runMainLoopUntil([&] { return !tooltip.visible(); }));
  EXPECT_EQ(onDisk("tooltip-once-onboard-assign-shortcut"), SettingsValue(true));

  controller_->close();
  controller_->showWindow();
  // Absence can only be shown by waiting past the whole delay, after which an undismissed hint
  // would have appeared.
  runMainLoopFor(OnboardingHint::kDelaySeconds + 0.5);
  EXPECT_FALSE(tooltip.visible()) << "dismissed for good";

  SCOPED_TRACE("another shortcut recorded");
  // With the dismissal mark gone, the recorded shortcut is the only thing left that can hold the
  // hint back.
  store_->remove("tooltip-once-onboard-assign-shortcut");
  store_->set("global-hotkey", KeyboardShortcut{0x0023, KeyboardShortcut::kControl, {}, {}}.toDictionary());
  controller_->close();
  controller_->showWindow();
  runMainLoopFor(OnboardingHint::kDelaySeconds + 0.5);
  EXPECT_FALSE(tooltip.visible());
}

// Records what the redaction settings report.
struct RecordingDelegate : RedactSettingsDelegate {
  // One entry per report, in order: true when a rule changed, false when only the colour did.
  std::vector<bool> calls;
  void onRedactSettingsChanged(bool rulesChanged) override { calls.push_back(rulesChanged); }
};

TEST_F(PreferencesWindowTest, RedactionSettingsStoreColourAndRulesAndTellTheEditor) {
  open();
  // Declared before the view controller, which holds a pointer to it, so it is destroyed after it.
  RecordingDelegate delegate;
  RedactSettingsViewController redact(*store_, &delegate);
  GtkWidget* sender = control("redact-settings-button");
  redact.showPopover(sender);
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(redact.popover()); }));
  runMainLoopFor(0.3);

  GtkWidget* cards = redact.ruleCheckBox("redact-credit-cards");
  ASSERT_TRUE(cards);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(cards)));
  click(cards);
  ASSERT_TRUE(runMainLoopUntil([&] { return onDisk("settings.auto-redact.credit-cards") == SettingsValue(true); }));
  EXPECT_EQ(delegate.calls, std::vector<bool>{true});
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control("redact-credit-cards"))))
      << "the window's own check box follows";

  // The colour well shows the stored colour, and a chosen colour becomes the default.
  GdkRGBA shown;
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(redact.colorButton()), &shown);
  // Colour components are never negative, so a sum of zero means that all three are zero.
  EXPECT_EQ(shown.red + shown.green + shown.blue, 0) << "black when nothing was chosen";
  const GdkRGBA orange{1.0, 0x80 / 255.0, 0.0, 1.0};
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(redact.colorButton()), &orange);
  // Setting the colour from code does not emit color-set, which GTK keeps for a choice made by the
  // user, so the signal is sent by hand.
  g_signal_emit_by_name(redact.colorButton(), "color-set");
  // The orange's green of 0x80 / 255 must come back as exactly 80 in hex. The same colour is
  // expected under both keys, already on disk when the signal returns.
  EXPECT_EQ(onDisk("settings.annotation.redact-color"), SettingsValue(std::string("#FF8000")));
  EXPECT_EQ(onDisk("settings.redact-color"), SettingsValue(std::string("#FF8000")));
  EXPECT_EQ(delegate.calls, (std::vector<bool>{true, false}));

  // Each opening is a new popover around the same controls, showing the colour as stored now.
  GtkWidget* first = redact.popover();
  // The extra reference keeps the old popover's memory in use. Without it the new popover could be
  // given the same address, and the comparison below would fail for no good reason.
  g_object_ref(first);
  AnnotationColorDefaults(*store_).setColor("#00FF00", AnnotationColorType::Redact);
  redact.showPopover(sender);
  EXPECT_NE(redact.popover(), first);
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(redact.colorButton()), &shown);
  EXPECT_EQ(shown.green, 1.0);
  EXPECT_EQ(shown.red, 0.0);
  g_object_unref(first);
}

}  // namespace
}  // namespace pictova::testing

namespace pictova::testing {
namespace {

// Called by GTK when the drop target asks for the data. The list ends with a null, and the escapes
// test the decoding: %20 must become a space and %25 a percent sign.
void offerUris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, unsigned, unsigned, gpointer) {
  const gchar* uris[] = {"file:///tmp/My%20Shots/one.png", "https://example.com/x.png", "file:///tmp/two%25.png",
                         nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

// Files dragged from another window and dropped on the preferences go to the open-files handler;
// what is not a local file is left out.
TEST_F(PreferencesWindowTest, FilesDroppedOnTheWindowAreHandedOnToBeOpened) {
  std::vector<std::vector<std::string>> opened;
  open();
  controller_->setOpenFilesHandler([&](std::vector<std::string> paths) { opened.push_back(std::move(paths)); });
  // Keeps the windows apart: the source will cover x from 20 to 220, while this one starts at 400.
  gtk_window_move(GTK_WINDOW(controller_->window()), 400, 100);

  // A window to drag from, offering two files with awkward names and a web address.
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(source), 200, 200);
  gtk_window_move(GTK_WINDOW(source), 20, 600);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), box);
  // Starts with no targets; the next call adds the URI ones.
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(box);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(offerUris), nullptr);
  gtk_widget_show_all(source);
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(source); }));
  runMainLoopFor(0.5);

  const auto [fromX, fromY] = screenCentre(box);
  // Onto the version label: a place with no drop site of its own (the file-name entry takes text).
  const auto [toX, toY] = screenCentre(control("version-label"));
  std::vector<std::string> drag{"xdotool", "mousemove", "--sync", std::to_string(fromX), std::to_string(fromY),
                                "mousedown", "1"};
  // GTK starts a drag only after the pointer has moved some way with the button down, so the path
  // is cut into ten steps. From 120 to 520 each step is 40, and the tenth lands exactly on the
  // goal. Multiplying before dividing keeps rounding errors from adding up.
  for (int step = 1; step <= 10; ++step) {
    drag.insert(drag.end(), {"mousemove", std::to_string(fromX + (toX - fromX) * step / 10),
                             std::to_string(fromY + (toY - fromY) * step / 10), "sleep", "0.05"});
  }
  // The pause before the release gives the window under the pointer time to answer the drag.
  drag.insert(drag.end(), {"sleep", "0.3", "mouseup", "1"});
  ASSERT_EQ(runChild(drag).exitStatus, 0);
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.empty(); }));
  // One drop makes one call, with both paths decoded and in the order offered.
  EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"/tmp/My Shots/one.png", "/tmp/two%.png"}}));
  // The fixture does not know this window, so the test destroys it itself.
  gtk_widget_destroy(source);
}

}  // namespace
}  // namespace pictova::testing
