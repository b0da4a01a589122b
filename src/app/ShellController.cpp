/*
 * Carries out the shell's commands by passing them on to the services, hooks, clipboard and
 * settings held in d_. Zoom and smart wrap look up the current editor at the moment of the call
 * and do nothing without one. Hooks are optional and are tested before use. Callbacks that use
 * this object are wrapped by guard_, which the destructor invalidates; those that only acknowledge
 * an alert capture nothing and go without.
 */
#include "app/ShellController.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/AppServices.h"
#include "app/Editor.h"
#include "app/EditorWindowAdapter.h"
#include "app/ImageFileOpener.h"
#include "ui/status/StatusMenuModel.h"
#include "capture/UserNotifier.h"
#include "editor/AlertPresenter.h"
#include "editor/Clipboard.h"
#include "foundation/FileWrites.h"
#include "foundation/Log.h"
#include "foundation/PrivateFolder.h"
#include "foundation/SettingsStore.h"
#include "foundation/Uuid.h"
#include "ui/GtkFilePanels.h"
#include "ui/ImageEditorViewController.h"
#include "ui/ImageEditorWindowController.h"

namespace pictova {
namespace {

ImageEditorWindowController* editorWindow(const std::shared_ptr<EditorController>& controller) {
  // The cast gives null for a null controller as well as for one of another type, so callers need
  // a single check.
  auto* adapter = dynamic_cast<EditorWindowAdapter*>(controller.get());
  return adapter ? &adapter->window() : nullptr;
}

}  // namespace

ShellController::ShellController(Dependencies dependencies)
    : d_(std::move(dependencies)), panels_(std::make_unique<GtkFilePanels>()) {}

// Comes before any member is destroyed, because the wrapped callbacks capture this and may still
// be waiting.
ShellController::~ShellController() { guard_.invalidate(); }

void ShellController::showError(const std::string& message, const std::string& title) {
  AlertRequest alert;
  alert.messageText = title;
  alert.informativeText = message;
  alert.buttons = {"OK"};
  d_.services.alerts().runAlert(alert, [](std::optional<std::size_t>) {});
}

void ShellController::openFromFilePanel() {
  OpenPanelRequest request;
  request.title = "Select an image";
  request.allowsMultipleSelection = true;
  // The panel's answer and each file's result both use this, so both are wrapped. The files do not
  // depend on each other: one that fails logs and shows its own alert, and the loop does not stop
  // for it. The inner callback copies file, since the vector ends with the outer one.
  panels_->runOpenPanel(request, guard_.wrap([this](std::vector<std::filesystem::path> files) {
    for (const auto& file : files) {
      d_.services.fileOpener().openFile(file, guard_.wrap([this, file](std::optional<std::string> error) {
        if (!error) return;
        PLOG_WARNING("cannot open {}: {}", file.string(), *error);
        showError(*error);
      }));
    }
  }));
}

void ShellController::reopenLastClosed() {
  // d_.hooks is a reference, so a hook connected after this object was built is found here as
  // well.
  if (!d_.hooks.reopenLastClosed) {
    PLOG_INFO("Reopening the last closed screenshot is not available yet");
    return;
  }
  d_.hooks.reopenLastClosed();
}

void ShellController::copyDetectedText(std::size_t index) {
  // entry returns a copy, so text stays valid even if the history changes during the calls below.
  const auto text = d_.detectedText.entry(index);
  if (!text) {
    // The index counts from 0 and the log from 1, so index 0 is reported as 1.
    PLOG_INFO("No detected text at {}", index + 1);
    return;
  }
  if (!d_.clipboard.writeText(*text)) {
    PLOG_WARNING("Cannot put the detected text on the clipboard");
    return;
  }
  d_.notifier.showBezel(std::to_string(StatusMenuModel::characterCount(*text)) + " chars Copied", "check");
  // The same setting that detectedTextHintSeen writes. A missing entry or a failed copy has
  // returned before this and leaves it as it was.
  d_.settings.set("text-detected-seen", true);
}

void ShellController::smartWrapText() {
  auto editor = d_.services.editor().currentEditor();
  if (!editor) return;
  if (!d_.hooks.smartWrapText) {
    PLOG_WARNING("Smart wrap: no text wrapping is connected to the editor");
    return;
  }
  d_.hooks.smartWrapText(*editor);
}

void ShellController::zoom(Zoom command) {
  auto* window = editorWindow(d_.services.editor().currentEditor());
  if (!window) return;
  auto& view = window->viewController();
  // The switch names all four values and has no default, so a compiler that warns about unhandled
  // values points here when one is added.
  switch (command) {
    case Zoom::in:
      view.zoomIn();
      break;
    case Zoom::out:
      view.zoomOut();
      break;
    case Zoom::toFit:
      view.zoomToFit(true);
      break;
    case Zoom::actualSize:
      view.resetZoom();
      break;
  }
}

void ShellController::showArchives() {
  folders_.reveal(d_.settings.readString("settings.screenshot-path", ""));
}

void ShellController::showPreferences() {
  if (!d_.hooks.showPreferences) {
    PLOG_WARNING("Preferences: no preferences window is connected");
    return;
  }
  d_.hooks.showPreferences();
}

void ShellController::startedPlainly(bool atLaunch) {
  // The setting counts at launch only: with atLaunch false the window is shown whatever it says.
  if (atLaunch && d_.settings.readBool("settings.hide-window-at-launch", false)) {
    PLOG_INFO("The preferences window stays hidden at launch (\"Don't show this window at launch\")");
    return;
  }
  showPreferences();
}

void ShellController::hideWindows() {
  // A missing hook is passed over without a log line, and the editors are asked to close all the
  // same.
  if (d_.hooks.hidePreferences) d_.hooks.hidePreferences();
  // Each editor goes through its own close: it finishes its image first when it has to.
  for (const auto& controller : d_.services.editor().registry().controllers())
    if (auto* window = editorWindow(controller)) window->requestClose();
}

void ShellController::factoryReset(bool restart) {
  AlertRequest alert;
  alert.style = AlertStyle::warning;
  alert.messageText = "Factory Reset";
  alert.informativeText = "All settings will be reset to default. Are you sure?";
  alert.buttons = {"OK", "Cancel"};
  d_.services.alerts().runAlert(alert, guard_.wrap([this, restart](std::optional<std::size_t> button) {
    // 0 is the position of "OK" in the buttons above. "Cancel" is 1, and an empty optional
    // compares unequal to 0 too, so anything but a clear OK leaves the settings alone.
    if (button != std::size_t{0}) {
      PLOG_INFO("Factory reset cancelled");
      return;
    }
    d_.settings.removeAll();
    // Flushed before quit(true), so that the removal is not still pending when the next start
    // reads the settings.
    d_.settings.flush();
    PLOG_INFO("Factory reset: every setting removed");
    // A restart leaves through quit and skips the defaults. Otherwise this process carries on with
    // the emptied settings, so the defaults are registered again, provided a function for it was
    // given.
    if (restart) {
      d_.quit(true);
    } else if (d_.registerDefaults) {
      d_.registerDefaults();
    }
  }));
}

// Returns a string literal: it is valid for the whole run and must not be freed.
const char* ShellController::acknowledgementsText() {
  return "Pictova is built on free software: GTK, GLib and GIO, WebKitGTK, cairo, gdk-pixbuf and librsvg, "
         "libayatana-appindicator, keybinder, libcanberra, Tesseract OCR and Leptonica, ICU, libpng, "
         "libdeflate, libjpeg-turbo, SQLite, spdlog, {fmt} and JSON for Modern C++ (nlohmann/json). "
         "Thanks to their authors and to the creators of the background pictures and gradients that ship "
         "with Pictova.";
}

void ShellController::showAcknowledgements() {
  AlertRequest alert;
  alert.style = AlertStyle::informational;
  alert.messageText = "Acknowledgements";
  alert.informativeText = acknowledgementsText();
  alert.buttons = {"OK"};
  d_.services.alerts().runAlert(alert, [](std::optional<std::size_t>) {});
}

void ShellController::detectedTextHintSeen() { d_.settings.set("text-detected-seen", true); }

}  // namespace pictova
