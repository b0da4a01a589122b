/*
 * Reads the clipboard, lets ClipboardOpenDecision choose what to do with the content, and passes a
 * file or image bytes to the image opener. Each step answers through a callback wrapped by the
 * guard, and failures end in an alert with a single OK button.
 */
#include "app/ClipboardImageOpener.h"

#include "app/ImageFileOpener.h"
#include "editor/AlertPresenter.h"
#include "editor/Clipboard.h"
#include "foundation/Log.h"

namespace pictova {

ClipboardImageOpener::ClipboardImageOpener(Clipboard& clipboard, ImageFileOpener& opener, AlertPresenter& alerts)
    : clipboard_(clipboard), opener_(opener), alerts_(alerts) {}

// Callbacks still pending at the clipboard or the opener must not reach this object once it is
// gone.
ClipboardImageOpener::~ClipboardImageOpener() { guard_.invalidate(); }

void ClipboardImageOpener::activateFromClipboard() {
  clipboard_.readForOpening(guard_.wrap([this](ClipboardOpenContent content) { open(content); }));
}

void ClipboardImageOpener::open(const ClipboardOpenContent& content) {
  const ClipboardOpenDecision decision = ClipboardOpenDecision::decide(content);
  switch (decision.kind) {
    case ClipboardOpenDecision::Kind::openFile:
      PLOG_INFO("Opening the copied file {}", log::quoted(decision.file.string()));
      opener_.openFile(decision.file, guard_.wrap([this](std::optional<std::string> error) {
        if (error) alert("Error", *error);
      }));
      return;
    case ClipboardOpenDecision::Kind::openImage:
      // The decision is openImage only when content.image is set and has bytes, so it can be read
      // here without a check.
      PLOG_INFO("Opening the clipboard's {}", content.image->mimeType);
      opener_.openImageData(content.image->bytes, "the clipboard's " + content.image->mimeType,
                            guard_.wrap([this](std::optional<std::string> error) {
                              if (!error) return;
                              // The detailed error goes to the log only and the user sees a fixed
                              // text, whereas a failed file shows its own error.
                              PLOG_ERROR("open from clipboard error: {}", *error);
                              alert("Error", UNABLE_TO_OPEN);
                            }));
      return;
    case ClipboardOpenDecision::Kind::notAnImage:
      PLOG_INFO("The copied file {} is not an image", log::quoted(decision.file.string()));
      alert("Error", ImageFileOpener::NOT_AN_IMAGE);
      return;
    case ClipboardOpenDecision::Kind::noImage:
      alert(NO_IMAGE, NO_IMAGE_TEXT);
      return;
  }
}

void ClipboardImageOpener::alert(const char* message, const std::string& text) {
  PLOG_INFO("Alert \"{}\": {}", message, text);
  AlertRequest request;
  request.messageText = message;
  request.informativeText = text;
  request.buttons = {"OK"};
  // There is only one button, so the answer has nothing to decide.
  alerts_.runAlert(request, [](std::optional<std::size_t>) {});
}

}  // namespace pictova
