// Copy, save, save as and close of an editor on the real clipboard, alerts, file panels and
// files, answered the way the user and another program would.

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "ExportTestEditor.h"
#include "UiTestSupport.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/SettingsDefaults.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// Expected bytes come from the interlaced encoder, so a byte-for-byte match holds only while the
// exporter encodes the same way. The image must not be null and encoding must succeed, because
// both results are dereferenced directly.
std::vector<std::uint8_t> pngOf(const EditorImage& image) { return *encodeInterlacedPNG(*image); }

// When readFileBytes gives no value the result is an empty vector, which equals no expected PNG,
// so a test can poll this until the file has its full content.
std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
  return readFileBytes(file, 1 << 26).value_or(std::vector<std::uint8_t>{});
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a regular
// file with st_mode 0100600 gives 0600. A failed stat gives 0, which cannot pass for 0600.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// g_object_get hands out a fresh copy of a string property, so it is freed here once it has been
// copied. An unset property reads as an empty string.
std::string propertyText(GtkWidget* dialog, const char* property) {
  gchar* text = nullptr;
  g_object_get(dialog, property, &text, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// Response ids serve as button positions in these tests: 0 is the first button of an alert and 1
// the second. A response without a button gives an empty label.
std::string buttonLabel(GtkWidget* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

// The file chooser on screen, when there is one.
GtkWindow* openFileChooser() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // Being mapped is not enough: confirmFileChooser sends Return to whatever window has the
    // keyboard focus, so a chooser counts only once it is active.
    if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
        gtk_window_is_active(window)) {
      found = window;
    }
  }
  // The caller owns the list but not the windows in it, so only the list is freed and the window
  // found stays valid.
  g_list_free(toplevels);
  return found;
}

// The user confirms the file chooser with Return, as it was offered.
void confirmFileChooser() {
  ASSERT_TRUE(runMainLoopUntil([] { return openFileChooser() != nullptr; }, 20.0));
  runMainLoopFor(0.3);  // the chooser fills its folder view
  ASSERT_EQ(runChild({"xdotool", "key", "Return"}).exitStatus, 0);
}

// Members are built in order and destroyed in reverse: the home folder comes first because the
// settings file lies in it, and the archive comes after the settings it is given. The display is
// started in SetUp, where a failure can be asserted and keeps the test body from running.
class ExporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window manager is needed because it gives windows the focus, and openFileChooser accepts
    // only an active window.
    display_.emplace(displayOptions(1024, 768, /*windowManager=*/true));
    ASSERT_TRUE(display_->ready()) << display_->error();
    std::filesystem::create_directories(shots());
    std::filesystem::create_directories(pageFolder());
    std::ofstream(pageFolder() / "viewer.html") << "<!doctype html>";
    registerDefaults(settings_, DefaultFolders{home_.home() / "Archives", shots()});
    settings_.set("settings.sounds-on", false);
  }

  std::filesystem::path shots() const { return home_.home() / "Shots"; }
  std::filesystem::path pageFolder() const { return home_.home() / "editor"; }
  // The archive uses the exporter's own file name, with its .png extension, whatever format the
  // user's file gets.
  std::filesystem::path archived(const TestEditor& editor) const {
    return home_.home() / "Archives" / "Output" / editor.exporter.fileName();
  }
  // The log covers the whole test, so in a loop a match may stem from an earlier case. Where that
  // matters, the tests compare line counts taken before and after.
  bool bezelShown(const std::string& icon, const std::string& text) const {
    return !log_.linesContaining("bezel [" + icon + "]: " + text).empty();
  }
  // Runs the main loop while the page answers, until the condition holds.
  bool playUntil(TestEditor& editor, const EditorImage& image, const std::function<bool()>& done,
                 const std::string& selection = "") {
    // The page is answered on every check, not once, since an export may put its next question
    // only after the previous answer has been handled.
    return runMainLoopUntil([&] {
      editor.playPage(image, selection);
      return done();
    });
  }
  // EXPECT is used because a fatal assertion cannot stand in a function that returns a value. On a
  // timeout the caller gets a null pointer and has to assert on it.
  GtkWidget* waitForAlert(TestEditor& editor) {
    EXPECT_TRUE(runMainLoopUntil([&] { return !editor.alerts.openDialogs().empty(); }));
    return editor.alerts.openDialogs().empty() ? nullptr : editor.alerts.openDialogs().front();
  }
  // The X server keeps the key down until keyup, so each hold needs a matching release. Waiting
  // until a probe window reads the new state makes sure the next exporter call sees it too.
  void holdAlt(bool held) {
    ASSERT_EQ(runChild({"xdotool", held ? "keydown" : "keyup", "Alt_L"}).exitStatus, 0);
    TestEditorWindow probe;
    ASSERT_TRUE(runMainLoopUntil([&] { return probe.optionKeyHeld() == held; }));
  }

  ScopedHome home_;
  std::optional<PrivateDisplay> display_;
  SettingsStore settings_{home_.configHome() / "pictova" / "settings.json"};
  ScreenshotArchive archive_{settings_, GLibMainQueue::shared()};
  LogCapture log_;
};

TEST_F(ExporterTest, CopyPutsTheSelectedTextOrThePngOfTheRenderedImageOnTheClipboard) {
  struct Case {
    const char* what;
    std::string selection;
    bool closeAfterCopy;
  };
  // The text case has close-after-copy switched on, so it also shows that copying text leaves the
  // editor open despite the setting.
  const Case cases[] = {
      {"text selected in the page", "user@example.com\nsecond line", true},
      {"copy and close", "", true},
      {"copy, the editor stays", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.set("settings.close-after-copy", c.closeAfterCopy);
    auto editor = std::make_unique<TestEditor>(settings_, archive_, pageFolder());
    editor->showCapture();
    const EditorImage image = editor->makePair();
    ASSERT_TRUE(image);
    const std::size_t copiedBefore = log_.linesContaining("Image Copied").size();
    // The archive file's appearance is the signal that the image copy is done. One left by an
    // earlier case under the same name would end the wait at once.
    std::filesystem::remove(archived(*editor));
    editor->exporter.copy();
    // A copy that closes must deliver the pair made before the call. A copy that stays open must
    // deliver the newer revision, serial 1, painted after copy() was called, so the expected image
    // differs between the two.
    const EditorImage shown = c.closeAfterCopy ? image : editor->makePair(1);
    if (!c.selection.empty()) {
      ASSERT_TRUE(playUntil(*editor, shown, [&] { return bezelShown("check", "Text Copied"); }, c.selection));
      std::string text = runChild({"xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-o"}).outputText();
      // Dropping carriage returns lets the two-line text compare equal whichever line ending the
      // clipboard hands over.
      std::erase(text, '\r');
      EXPECT_EQ(text, c.selection);
      EXPECT_FALSE(editor->window.closed());
      EXPECT_EQ(editor->window.freezes, 0);
      continue;
    }
    ASSERT_TRUE(playUntil(*editor, shown, [&] { return std::filesystem::exists(archived(*editor)); }));
    const ChildResult png = runChild({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
    ASSERT_EQ(png.exitStatus, 0);
    EXPECT_EQ(png.output, pngOf(shown)) << "the PNG of the rendered image, byte for byte";
    EXPECT_EQ(bytesOf(archived(*editor)), png.output);
    EXPECT_EQ(editor->window.closed(), c.closeAfterCopy);
    EXPECT_EQ(editor->session.disappeared(), c.closeAfterCopy);
    EXPECT_EQ(log_.linesContaining("Image Copied").size(), copiedBefore + (c.closeAfterCopy ? 1 : 0));
    EXPECT_EQ(editor->window.freezes, c.closeAfterCopy ? 1 : 0);
    if (!c.closeAfterCopy) {
      EXPECT_FALSE(editor->window.frozen());
    }
    // The hint may come later than the archive file. For a copy that stays open, the same pause
    // gives an unwanted hint time to show up.
    runMainLoopFor(0.1);
    EXPECT_EQ(editor->hints, c.closeAfterCopy ? 1 : 0) << "the detected-text hint follows a copy that closes";
  }
}

TEST_F(ExporterTest, SaveWritesJpegExactlyWhenTheSettingAndAltDisagree) {
  struct Case {
    bool compressionSetting;
    bool alt;
    const char* extension;
    const char* notice;  // icon and text start, empty: none
  };
  // The format is the exclusive or of the two flags: setting on with Alt held gives PNG, setting
  // off with Alt held gives JPEG. A notice appears only in the Alt rows, where the key overrode
  // the setting.
  const Case cases[] = {
      {false, false, ".png", ""},
      {true, false, ".jpg", ""},
      {true, true, ".png", "bezel [no-image]: Compression Skipped\n("},
      {false, true, ".jpg", "bezel [compress-solid]: Compressed ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("setting ") + (c.compressionSetting ? "on" : "off") + ", Alt " + (c.alt ? "held" : "up"));
    settings_.set("settings.image-compression", c.compressionSetting);
    auto editor = std::make_unique<TestEditor>(settings_, archive_, pageFolder());
    editor->showCapture();
    const EditorImage image = editor->makePair();
    holdAlt(c.alt);
    // Leaving out the first letter's case, "ompress" matches both "Compression Skipped" and
    // "Compressed", so one count covers either notice.
    const std::size_t noticesBefore = log_.linesContaining("ompress").size();
    editor->exporter.save();
    // Alt is released before the page is answered, so the expected format must follow the key as
    // it was when save() was called, not when the file is written.
    holdAlt(false);
    ASSERT_TRUE(playUntil(*editor, image, [&] { return editor->window.closed(); }));
    const auto file = (shots() / editor->exporter.fileName()).replace_extension(c.extension);
    const auto bytes = bytesOf(file);
    ASSERT_FALSE(bytes.empty()) << file;
    EXPECT_EQ(modeOf(file), 0600u);
    if (std::string(c.extension) == ".png") {
      EXPECT_EQ(bytes, pngOf(image));
    } else {
      // FF D8 is the marker every JPEG stream starts with. The bytes are not compared with an
      // expected encoding, only the kind of file.
      EXPECT_EQ(bytes[0], 0xFF);
      EXPECT_EQ(bytes[1], 0xD8);
      EXPECT_FALSE(std::filesystem::exists(shots() / editor->exporter.fileName()));
    }
    EXPECT_TRUE(bezelShown("check", "File Saved"));
    EXPECT_EQ(log_.linesContaining("ompress").size(), noticesBefore + (*c.notice ? 1 : 0));
    if (*c.notice) {
      EXPECT_FALSE(log_.linesContaining(c.notice).empty());
    }
    // The window can close before the archive copy is written, so that file is waited for
    // separately.
    ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(archived(*editor)); }));
    EXPECT_EQ(bytesOf(archived(*editor)), pngOf(image)) << "the archive copy is always PNG";
    // Removed so that a PNG from this case cannot upset the check in a JPEG case that no .png file
    // lies beside the result.
    std::filesystem::remove(file);
  }
}

TEST_F(ExporterTest, AMissingSaveFolderAsksForAnotherAndLosesNothing) {
  // The folder is never created, but its parent exists. That parent is where the chooser opens
  // later and what gets stored as the new save path.
  const auto gone = shots() / "gone";
  settings_.set("settings.save-path", gone.string());
  TestEditor editor(settings_, archive_, pageFolder());
  editor.showCapture();
  const EditorImage image = editor.makePair();

  // "Keep Editing": the editor stays as it was.
  editor.exporter.save();
  GtkWidget* alert = nullptr;
  ASSERT_TRUE(playUntil(editor, image, [&] { return !editor.alerts.openDialogs().empty(); }));
  alert = editor.alerts.openDialogs().front();
  EXPECT_EQ(propertyText(alert, "text"), "Couldn’t Save Screenshot");
  EXPECT_EQ(propertyText(alert, "secondary-text"),
            "The screenshot could not be saved to the selected folder. The folder “" + gone.string() +
                "” doesn’t exist.");
  EXPECT_EQ(buttonLabel(alert, 0), "Choose Folder…");
  EXPECT_EQ(buttonLabel(alert, 1), "Keep Editing");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(alert)), editor.window.window());
  EXPECT_FALSE(editor.window.frozen());
  gtk_dialog_response(GTK_DIALOG(alert), 1);
  // Nothing is expected to happen, so the main loop runs a moment to let a wrong close or a
  // chooser appear before the checks.
  runMainLoopFor(0.2);
  EXPECT_FALSE(editor.window.closed());
  EXPECT_FALSE(editor.session.disappeared());
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_EQ(openFileChooser(), nullptr);

  // "Choose Folder…": the chooser starts where the folder would have been; the folder chosen is
  // remembered and the same image saved there.
  editor.exporter.save();
  ASSERT_TRUE(playUntil(editor, image, [&] { return !editor.alerts.openDialogs().empty(); }));
  gtk_dialog_response(GTK_DIALOG(editor.alerts.openDialogs().front()), 0);
  ASSERT_TRUE(runMainLoopUntil([] { return openFileChooser() != nullptr; }, 20.0));
  GtkWindow* chooser = openFileChooser();
  EXPECT_STREQ(gtk_window_get_title(chooser), "Choose a Folder to Save Screenshot");
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  confirmFileChooser();
  // The page is no longer answered from here on, so the save has to finish with the image rendered
  // before the alert.
  ASSERT_TRUE(runMainLoopUntil([&] { return editor.window.closed(); }));
  EXPECT_EQ(settings_.readString("settings.save-path", ""), shots().string());
  EXPECT_EQ(bytesOf(shots() / editor.exporter.fileName()), pngOf(image));
}

TEST_F(ExporterTest, SaveAsAsksBeforeReplacingTheFileItWillWrite) {
  struct Case {
    const char* what;
    bool compression;
    const char* existing;  // the extension of the file already there
  };
  // In the second case only the .jpg file exists while the exporter's name ends in .png. A check
  // of the .png name would find nothing and never ask.
  const Case cases[] = {
      {"a PNG file of the name", false, ".png"},
      {"compressed: the JPEG file it would replace", true, ".jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.set("settings.image-compression", c.compression);
    auto editor = std::make_unique<TestEditor>(settings_, archive_, pageFolder());
    editor->showCapture();
    const EditorImage image = editor->makePair();
    const auto existing = (shots() / editor->exporter.fileName()).replace_extension(c.existing);
    std::ofstream(existing) << "the user's own file";

    // Cancel goes first because it must leave the user's file in place for the OK round, which
    // also shows that the same editor can save again after a cancel.
    for (const int answer : {1, 0}) {  // "Cancel", then "OK"
      editor->exporter.saveAs();
      ASSERT_TRUE(playUntil(*editor, image, [] { return openFileChooser() != nullptr; }));
      confirmFileChooser();
      GtkWidget* alert = waitForAlert(*editor);
      ASSERT_TRUE(alert);
      EXPECT_EQ(propertyText(alert, "text"), "File already exists");
      EXPECT_EQ(propertyText(alert, "secondary-text"), "Do you want to override the existing file?");
      EXPECT_EQ(buttonLabel(alert, 0), "OK");
      EXPECT_EQ(buttonLabel(alert, 1), "Cancel");
      EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(alert)), nullptr) << "modal to the program";
      const std::size_t savedBefore = log_.linesContaining("File Saved").size();
      gtk_dialog_response(GTK_DIALOG(alert), answer);
      if (answer == 1) {
        runMainLoopFor(0.3);
        std::string kept;
        std::getline(std::ifstream(existing), kept);
        EXPECT_EQ(kept, "the user's own file");
      } else {
        ASSERT_TRUE(runMainLoopUntil([&] { return log_.linesContaining("File Saved").size() > savedBefore; }));
        // One loop body serves PNG and lossy JPEG, so the result is decoded and its width compared
        // instead of its bytes. The user's text would not decode, which proves the replacement.
        const DecodeResult decoded = decodeImageFile(existing);
        ASSERT_TRUE(decoded) << decoded.message;
        EXPECT_EQ(decoded.image->pixels.width(), image->width());
      }
    }
    EXPECT_FALSE(editor->window.closed()) << "save as keeps the editor open";
    EXPECT_EQ(editor->window.freezes, 0);
    std::filesystem::remove(existing);
  }
}

TEST_F(ExporterTest, TheOriginalImageIsCopiedAndSavedUnstyled) {
  TestEditor editor(settings_, archive_, pageFolder());
  auto original = std::make_shared<DecodedImage>();
  auto pixels = PixelBuffer::create(13, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      // The largest values are 12 * 19 = 228 and 6 * 30 = 180, so nothing wraps and every pixel
      // has its own colour. Swapped or shifted pixels would change the PNG.
      p[0] = static_cast<std::uint8_t>(x * 19);
      p[1] = static_cast<std::uint8_t>(y * 30);
      p[2] = 7;
      p[3] = 255;
    }
  original->pixels = std::move(*pixels);
  editor.imageState.originalImage = original;
  const auto expected = *encodeInterlacedPNG(original->pixels);

  editor.exporter.copyOriginal();
  // The clipboard is read anew on each check until it matches, as the PNG may not be on offer yet
  // when copyOriginal() returns.
  ASSERT_TRUE(runMainLoopUntil([&] {
    return runChild({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}).output == expected;
  }));

  editor.exporter.saveOriginal();
  confirmFileChooser();
  const auto file = shots() / editor.exporter.fileName();
  // Content is polled rather than existence, so a file that is still being written does not end
  // the wait early.
  ASSERT_TRUE(runMainLoopUntil([&] { return bytesOf(file) == expected; }));
  EXPECT_FALSE(std::filesystem::exists(archived(editor))) << "no archive copy of the original";
  EXPECT_FALSE(editor.window.closed());
}

}  // namespace
}  // namespace pictova::testing

namespace pictova::testing {
namespace {

TEST_F(ExporterTest, ACopyStillUnderWayWhenTheEditorGoesIsAnsweredCancelledOnce) {
  auto editor = std::make_unique<TestEditor>(settings_, archive_, pageFolder());
  editor->showCapture();
  editor->makePair();
  // Declared outside the editor because the callback writes to it while, or after, the editor is
  // destroyed.
  std::vector<std::optional<EditorExportError>> answers;
  editor->exporter.doCopy(true, false, [&](std::optional<EditorExportError> error) { answers.push_back(error); });
  // The page reports its document; the image is being encoded when the editor goes.
  editor->playPage(nullptr);
  editor.reset();
  // A late result from the encoding could still arrive through the main loop. The pause gives it
  // time, so a size of 1 rules out both a missing and a second answer.
  runMainLoopFor(0.5);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], EditorExportError::cancelled);
}

TEST_F(ExporterTest, ADragThatEndsClosesOrBringsTheEditorBack) {
  struct Case {
    bool copied;
    bool compressed;
    bool alt;
    const char* notice;  // empty: none
  };
  // The flags are passed to dragEnded directly, so no key is held here. The last case has Alt and
  // compression set but was refused, and therefore expects no notice.
  const Case cases[] = {
      {true, false, false, ""},
      {true, true, true, "bezel [compress-solid]: Compressed"},
      {true, false, true, "bezel [no-image]: Compression Skipped"},
      {false, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.copied ? "copied" : "refused") + (c.alt ? ", Alt" : ""));
    auto editor = std::make_unique<TestEditor>(settings_, archive_, pageFolder());
    editor->showCapture();
    const EditorImage image = editor->makePair();
    ASSERT_EQ(editor->session.dragOutputImage(), image);
    std::filesystem::remove(archived(*editor));
    const std::size_t noticesBefore = log_.linesContaining("ompress").size();
    editor->exporter.dragEnded(c.copied, c.compressed, c.alt);
    // The setting lasts across the cases, so it is the first one, a copied drag, that shows it
    // being set.
    EXPECT_TRUE(settings_.readBool("first-drag-done", false));
    // Checked without running the main loop: the window must already be closed when dragEnded
    // returns, while the archive copy may follow later.
    EXPECT_EQ(editor->window.closed(), c.copied);
    EXPECT_EQ(editor->session.disappeared(), c.copied);
    const auto notices = log_.linesContaining("ompress");
    ASSERT_EQ(notices.size(), noticesBefore + (*c.notice ? 1 : 0));
    if (*c.notice) {
      EXPECT_NE(notices.back().find(c.notice), std::string::npos);
      EXPECT_EQ(notices.back().find("("), std::string::npos) << "a drag knows no byte count";
    }
    if (c.copied) {
      ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(archived(*editor)); }));
      EXPECT_EQ(bytesOf(archived(*editor)), pngOf(image));
      EXPECT_EQ(editor->session.cachedDocumentState()->documentSerial, 0u);
    } else {
      // A refused drag must leave no archive copy, so time is allowed for a wrong one to be
      // written before looking.
      runMainLoopFor(0.2);
      EXPECT_FALSE(std::filesystem::exists(archived(*editor)));
    }
  }
}

}  // namespace
}  // namespace pictova::testing
