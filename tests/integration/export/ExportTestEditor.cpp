/*
 * Builds an editor around a page whose side of the conversation is spoken by the test. Page
 * messages are fed to the session as events, while requests waiting on the page are answered by
 * name. showCapture() comes first, since it sets the generation id that the later messages carry;
 * makePair() then yields one finished image with its document state, and playPage() answers
 * whatever a running close or export is waiting for. The window is a GTK window that counts the
 * calls made on it.
 */
#include "ExportTestEditor.h"

#include <gtk/gtk.h>

#include "editor/EditorPageScripts.h"
#include "foundation/GLibMainQueue.h"

namespace pictova::testing {

TestEditorWindow::TestEditorWindow() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
  // GTK keeps its own reference to a toplevel. This second one keeps the pointer valid until the
  // destructor, even if the window is destroyed earlier.
  g_object_ref_sink(window_);
  gtk_window_set_default_size(GTK_WINDOW(window_), 480, 320);
  gtk_widget_show(window_);
}

TestEditorWindow::~TestEditorWindow() {
  // Destroying makes GTK let go of the window; only then is our own reference dropped.
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void TestEditorWindow::freezeInput() {
  ++freezes;
  gtk_widget_set_sensitive(window_, FALSE);
}

void TestEditorWindow::unfreezeInput() {
  ++unfreezes;
  gtk_widget_set_sensitive(window_, TRUE);
}

// The window turns transparent but stays mapped, so being invisible and being closed remain
// separate states. It also reads as frozen() afterwards, though the freezes counter doesn't move.
void TestEditorWindow::hideForClosing() {
  gtk_widget_set_opacity(window_, 0);
  gtk_widget_set_sensitive(window_, FALSE);
}

void TestEditorWindow::closeWindow() {
  ++closes;
  // Only hidden, not destroyed, so a test can still query the window after it has closed.
  gtk_widget_hide(window_);
}

bool TestEditorWindow::isInvisible() const { return gtk_widget_get_opacity(window_) == 0; }

bool TestEditorWindow::optionKeyHeld() const {
  // Reads the keyboard's present state rather than that of an event, so the answer can differ from
  // one call to the next.
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  return (gdk_keymap_get_modifier_state(keymap) & GDK_MOD1_MASK) != 0;
}

void TestEditorWindow::bringToFront() { gtk_window_present(GTK_WINDOW(window_)); }

void TestEditorWindow::setTitle(const std::string& title) { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }

GtkWindow* TestEditorWindow::window() const { return GTK_WINDOW(window_); }

bool TestEditorWindow::frozen() const { return !gtk_widget_get_sensitive(window_); }

std::string TestEditorWindow::title() const {
  const char* title = gtk_window_get_title(GTK_WINDOW(window_));
  // GTK returns null while no title has been set, and a std::string can't be built from null.
  return title ? title : "";
}

// Members are built in the order the class declares them, not in the order of this list. The
// session has to exist before the exporter, and the exporter before the closer.
TestEditor::TestEditor(SettingsStore& s, ScreenshotArchive& archive, const std::filesystem::path& pageFolder)
    : settings(s),
      notifier(GLibMainQueue::shared()),
      session({GLibMainQueue::shared(), page, sources, notifier, host, pageFolder}),
      clipboard(GLibMainQueue::shared()),
      alerts(window.window()),
      panels(window.window()),
      sounds(s),
      workers(GLibMainQueue::shared(), 2),
      exporter({session, imageState, s, workers, archive, clipboard, alerts, panels, sounds, window, [this] { ++hints; }}),
      closer({session, s, window, exporter}) {
  exporter.assignDefaultFileName();
}

TestEditor::~TestEditor() = default;

Uuid TestEditor::showCapture() {
  session.loadEditorShell(0, true);
  // The reply must quote the id of the shell load just recorded, so loadEditorShell() has to run
  // before this line.
  session.onWebViewUserEvents("editorReady", nlohmann::json{{"shellGenerationID", page.shellLoads.back().second}});
  const Uuid id = Uuid::generate();
  session.beginCaptureLoad(id, 5.0, [](std::optional<EditorCaptureLoadError>) {});
  session.onWebViewUserEvents("captureReady", nlohmann::json{{"generationID", id.string()}, {"outputRevision", 0},
                                                             {"documentSerial", 0}});
  generation = id;
  return id;
}

namespace {

// A 100 by 80 canvas with the image inset by 10 on every side: 10 + 80 + 10 across and 10 + 60 +
// 10 down. The image is shown at its own size, and only the serial varies.
nlohmann::json documentState(std::uint64_t serial) {
  return {{"version", 1},
          {"documentSerial", serial},
          {"canvasRect", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 80}}},
          {"imageRect", {{"x", 10}, {"y", 10}, {"width", 80}, {"height", 60}}},
          {"imageSize", {{"width", 80}, {"height", 60}}},
          {"annotations", nlohmann::json::array()}};
}

}  // namespace

// Needs showCapture() first, as generation is dereferenced unchecked. Every message repeats the
// same generation, revision and serial, so that the image and the state can be matched as one
// pair.
EditorImage TestEditor::makePair(std::uint64_t serial) {
  session.onWebViewUserEvents("documentChanged", nlohmann::json{{"generationID", generation->string()}, {"serial", serial}});
  const std::uint64_t revision = session.beginOutputRevision();
  session.onWebViewUserEvents("renderReady", nlohmann::json{{"generationID", generation->string()},
                                                            {"outputRevision", revision}, {"documentSerial", serial}});
  session.onWebViewUserEvents("documentStateSnapshot",
                              nlohmann::json{{"generationID", generation->string()}, {"state", documentState(serial)}});
  auto pixels = PixelBuffer::create(41, 27);
  for (int y = 0; y < pixels->height(); ++y) {
    for (int x = 0; x < pixels->width(); ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 6);
      // The last row reaches 26 * 9 = 234, so serials up to 21 fit in the byte and larger ones
      // wrap. Different small serials therefore give different pictures.
      p[1] = static_cast<std::uint8_t>(y * 9 + serial);
      p[2] = 170;
      p[3] = 255;
    }
  }
  EditorImage image = std::make_shared<const PixelBuffer>(std::move(*pixels));
  page.answerScreenshot(image);
  page.answer("currentDocumentVersion", ScriptResult::success({{"generationID", generation->string()},
                                                               {"outputRevision", revision},
                                                               {"documentSerial", serial}}));
  // Null tells the caller that the session did not accept the pair.
  return session.output().authoritativeEditorOutput() ? image : nullptr;
}

// Meant to be called again and again from a main loop check: it answers only what is waiting at
// that moment, and does nothing before a capture is shown.
void TestEditor::playPage(const EditorImage& image, const std::string& selection) {
  if (!generation) return;
  const std::uint64_t serial = session.latestDocumentSerial();
  page.answer("getSelection", ScriptResult::success(selection));
  page.answer("exportDocumentState",
              ScriptResult::success({{"generationID", generation->string()}, {"serial", serial},
                                     {"state", documentState(serial)}}));
  // The render is announced only if someone was waiting for it, and for the newest revision
  // requested.
  if (page.answer("waitForRender", ScriptResult::success(nullptr))) {
    session.onWebViewUserEvents("renderReady", nlohmann::json{{"generationID", generation->string()},
                                                              {"outputRevision", session.latestRequestedOutputRevision()},
                                                              {"documentSerial", serial}});
  }
  while (page.answerScreenshot(image)) {
  }
  // Reports the revision last painted, not the last requested, and reads it afresh for each
  // waiting request.
  while (page.answer("currentDocumentVersion",
                     ScriptResult::success({{"generationID", generation->string()},
                                            {"outputRevision", session.latestReadyOutputRevision()},
                                            {"documentSerial", serial}}))) {
  }
}

}  // namespace pictova::testing
