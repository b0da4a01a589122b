// The editor session and the real editor page: a capture opened and left alone has an output
// image the session can hand out at once (drag-out and share use it without waiting).

#include <cairo.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "PageHarness.h"
#include "editor/EditorPageScripts.h"
#include "editor/EditorSession.h"
#include "foundation/GLibMainQueue.h"
#include "support/TestEnvironment.h"
#include "ui/CustomWKWebView.h"
#include "ui/EditorResources.h"

namespace pictova::testing {
namespace {

// Opens a generated capture in the real editor page and checks that an output image appears with
// no edit made. SetUp builds the web view, a session that drives it and an offscreen window to
// hold its widget; openCapture then takes the page from empty shell to loaded capture, and the
// test polls the session. Callbacks arrive through the shared GLib main queue, so each wait runs
// the main loop instead of blocking the thread.
class PageOutputReadinessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    view_ = std::make_unique<CustomWKWebView>(queue_, editorResourceDirectory());
    session_ = std::make_shared<EditorSession>(EditorSession::Dependencies{
        queue_, *view_, view_->captureImageSchemeHandler(), notifier_, host_, editorResourceDirectory()});
    view_->setDelegate(session_);
    window_ = gtk_offscreen_window_new();
    gtk_widget_set_size_request(view_->widget(), 640, 400);
    gtk_container_add(GTK_CONTAINER(window_), view_->widget());
    gtk_widget_show_all(window_);
  }

  void TearDown() override {
    // The session was built with a reference to the view, so it goes first.
    session_.reset();
    view_.reset();
    gtk_widget_destroy(window_);
    runMainLoopFor(0.05);
  }

  // Loads the shell and a 200×120 capture the way the image loader does; true when the
  // capture load ended in success.
  bool openCapture() {
    std::optional<bool> shell;
    session_->loadEditorShell(20.0, false, [&](bool ok) { shell = ok; });
    if (!runMainLoopUntil([&] { return shell.has_value(); }, 25.0) || !*shell) return false;

    const Uuid generation = Uuid::generate();
    // The image is registered under the generation ID before the page runs the script, because the
    // payload's imageURL is built from the same ID.
    view_->captureImageSchemeHandler().registerSource(
        generation, std::make_shared<std::vector<std::uint8_t>>(makePng(200, 120, [](cairo_t* cr) {
          cairo_set_source_rgb(cr, 0.1, 0.5, 0.9);
          cairo_paint(cr);
        })));
    // The outer optional says whether the callback has run, the inner one whether it brought an
    // error. A load that succeeded is therefore a set outer value holding an empty inner one.
    std::optional<std::optional<EditorCaptureLoadError>> outcome;
    // The session starts waiting before the script is sent, so the page cannot finish ahead of it.
    session_->beginCaptureLoad(generation, 5.0, [&](std::optional<EditorCaptureLoadError> error) { outcome = error; });
    view_->markPageNotLoaded();
    nlohmann::json payload{{"generationID", generation.string()},
                           {"outputRevision", session_->latestRequestedOutputRevision()},
                           {"imageURL", EditorPageScripts::captureImageURL(generation)},
                           {"width", 200},
                           {"height", 120},
                           {"scale", 1.0},
                           {"style", "html, body { margin: 0; } .image img { display: block; width: 200px; }"}};
    payload.update(defaultAnnotationSettings());
    view_->evaluateJavaScript(EditorPageScripts::loadCapture(payload), [](ScriptResult) {});
    return runMainLoopUntil([&] { return outcome.has_value(); }, 15.0) && !*outcome;
  }

  GLibMainQueue& queue_ = GLibMainQueue::shared();
  ScopedHome home_;
  LoggingEditorNotifier notifier_;
  EditorSessionHost host_;
  std::unique_ptr<CustomWKWebView> view_;
  std::shared_ptr<EditorSession> session_;
  GtkWidget* window_ = nullptr;
};

TEST_F(PageOutputReadinessTest, APlainCaptureHasAReadyOutputWithoutAnyEdit) {
  ASSERT_TRUE(openCapture());
  EXPECT_TRUE(runMainLoopUntil([&] { return session_->readyOutputImage() != nullptr; }, 10.0))
      << "no output image for the capture as loaded";
  ASSERT_TRUE(session_->cachedDocumentState());
  // Equal serials tie the ready image to the document state now cached, not to an earlier one.
  EXPECT_EQ(session_->cachedDocumentState()->documentSerial, session_->latestReadyDocumentSerial());
}

}  // namespace
}  // namespace pictova::testing
