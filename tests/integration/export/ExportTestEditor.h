#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FakePageView.h"
#include "editor/CaptureImageSources.h"
#include "editor/CloseFinalizer.h"
#include "editor/EditorExporter.h"
#include "editor/EditorSession.h"
#include "editor/EditorWindowControl.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "image/EditorImageState.h"
#include "ui/CanberraSoundEffect.h"
#include "ui/GtkAlertPresenter.h"
#include "ui/GtkBezelNotifier.h"
#include "ui/GtkFilePanels.h"
#include "ui/SystemClipboard.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace pictova::testing {

// An editor window for these tests: a real GtkWindow whose input is switched off while frozen;
// Alt is read from the keyboard as the X server reports it.
class TestEditorWindow final : public EditorWindowControl {
 public:
  TestEditorWindow();
  ~TestEditorWindow() override;
  TestEditorWindow(const TestEditorWindow&) = delete;
  TestEditorWindow& operator=(const TestEditorWindow&) = delete;

  bool hasWindow() const override { return true; }
  void freezeInput() override;
  void unfreezeInput() override;
  void hideForClosing() override;
  void closeWindow() override;
  bool isInvisible() const override;
  bool optionKeyHeld() const override;
  void bringToFront() override;
  void setTitle(const std::string& title) override;

  GtkWindow* window() const;
  bool frozen() const;
  bool closed() const { return closes > 0; }
  std::string title() const;

  int freezes = 0;
  int unfreezes = 0;
  int closes = 0;

 private:
  GtkWidget* window_;
};

class Host final : public EditorSessionHost {
 public:
  std::optional<EditorRenderContextSnapshot> currentRenderContext() const override {
    return EditorRenderContextSnapshot{{{"raw", nlohmann::json::object()}}, {{"padding", 10}}, {}};
  }
  bool hasCurrentImage() const override { return true; }
};

// One editor's export parts on the real GTK implementations, with the scripted page.
struct TestEditor {
  // pageFolder holds the page shell "viewer.html".
  TestEditor(SettingsStore& settings, ScreenshotArchive& archive, const std::filesystem::path& pageFolder);
  ~TestEditor();

  // A ready page shell showing a new capture.
  Uuid showCapture();
  // The page paints a revision of the document with this serial; the snapshot of it becomes the
  // authoritative pair.
  EditorImage makePair(std::uint64_t serial = 0);
  // Answers whatever the page was asked: its document, renders, snapshots (with `image`) and
  // version questions; the selected text is `selection`.
  void playPage(const EditorImage& image, const std::string& selection = "");

  SettingsStore& settings;
  FakePageView page;
  CaptureImageSources sources;
  GtkBezelNotifier notifier;
  Host host;
  EditorSession session;
  EditorImageState imageState;
  TestEditorWindow window;
  SystemClipboard clipboard;
  GtkAlertPresenter alerts;
  GtkFilePanels panels;
  CanberraSoundEffect sounds;
  WorkerPool workers;
  int hints = 0;
  EditorExporter exporter;
  CloseFinalizer closer;
  std::optional<Uuid> generation;
};

}  // namespace pictova::testing
