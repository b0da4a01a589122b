#pragma once

#include "app/ClipboardOpenDecision.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class AlertPresenter;
class Clipboard;
class ImageFileOpener;

// Opens what is on the clipboard in an editor: a copied image file as that file, else the image
// itself; otherwise the user is told in an alert. Main thread only.
class ClipboardImageOpener {
 public:
  static constexpr const char* NO_IMAGE = "No Image";
  static constexpr const char* NO_IMAGE_TEXT = "No image found in your clipboard.";
  static constexpr const char* UNABLE_TO_OPEN = "Unable to open image from clipboard.";

  ClipboardImageOpener(Clipboard& clipboard, ImageFileOpener& opener, AlertPresenter& alerts);
  ~ClipboardImageOpener();
  ClipboardImageOpener(const ClipboardImageOpener&) = delete;
  ClipboardImageOpener& operator=(const ClipboardImageOpener&) = delete;

  // Returns at once; the editor or the alert follows.
  void activateFromClipboard();

 private:
  void open(const ClipboardOpenContent& content);
  void alert(const char* message, const std::string& text);

  Clipboard& clipboard_;
  ImageFileOpener& opener_;
  AlertPresenter& alerts_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
