#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/EditorCaptureLoader.h"
#include "foundation/OnceCallback.h"
#include "ui/ImageEditorViewController.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace pictova {

// The editor window: a header bar with Copy, Save and the zoom button, the canvas area below,
// the editor's keys, and two ways of being on screen: presented to the user, or invisibly
// (mapped but transparent, without input or focus, outside the task bar) for a prewarmed editor
// and the copy workflow. A close request (Ctrl+W, Escape, the close button, a finished export)
// goes to the handler the owner sets; closeEditor() closes. Main thread only.
class ImageEditorWindowController : public std::enable_shared_from_this<ImageEditorWindowController> {
 public:
  using Dependencies = ImageEditorViewController::Dependencies;
  using LoadCompletion = OnceCallback<std::optional<EditorCaptureLoadError>>;

  static constexpr int kInitialWidth = 1200;
  static constexpr int kInitialHeight = 600;
  // How far outside the screen an invisible window waits where nothing can draw it transparent.
  static constexpr int kOffScreenMargin = 200;

  static std::shared_ptr<ImageEditorWindowController> create(Dependencies dependencies);
  ~ImageEditorWindowController();
  ImageEditorWindowController(const ImageEditorWindowController&) = delete;
  ImageEditorWindowController& operator=(const ImageEditorWindowController&) = delete;

  ImageEditorViewController& viewController() { return *viewController_; }
  // None once closed.
  GtkWindow* window() const { return window_; }

  // A new image is coming (presets, working defaults).
  void prepareForNewImage();
  // The fast route: the prepared capture into the page shell. On success the canvas is zoomed to
  // fit (never above 100%) before the completion runs.
  void loadCapture(EditorCaptureLoadRequest request, LoadCompletion completion);
  // The legacy route from a file.
  void loadLegacy(const std::filesystem::path& file, LoadCompletion completion);

  // Shows the window to the user, in front and focused; recognition of the capture starts.
  void present();
  // Maps the window without showing it: transparent, no input, never focused, not in the task
  // bar (placed off screen when the desktop cannot draw transparent windows).
  void presentInvisibly();
  bool isInvisible() const { return invisible_; }
  bool isPresented() const { return window_ && !invisible_ && mapped(); }

  // Closes the window for good; the closed handler runs once.
  void closeEditor();
  // What a close request does; without a handler the window closes.
  void setCloseRequestHandler(std::function<void()> handler) { closeRequestHandler_ = std::move(handler); }
  void setClosedHandler(std::function<void()> handler) { closedHandler_ = std::move(handler); }
  void requestClose();

  std::string title() const;
  std::string zoomButtonTitle() const;
  // The widgets of the header bar, for tests and the exporter's freeze.
  GtkWidget* copyButton() const { return copyButton_; }
  GtkWidget* saveButton() const { return saveButton_; }
  GtkWidget* zoomButton() const { return zoomButton_; }

  // The window's own keys; true when the key was one of them.
  bool handleKey(unsigned keyval, unsigned modifiers);

 private:
  explicit ImageEditorWindowController(std::shared_ptr<ImageEditorViewController> viewController);
  void build();
  bool mapped() const;
  void setInputEnabled(bool enabled);

  std::shared_ptr<ImageEditorViewController> viewController_;
  GtkWindow* window_ = nullptr;
  GtkWidget* headerBar_ = nullptr;
  GtkWidget* copyButton_ = nullptr;
  GtkWidget* saveButton_ = nullptr;
  GtkWidget* zoomButton_ = nullptr;
  bool invisible_ = false;
  bool closed_ = false;
  std::optional<std::pair<int, int>> placedOffScreenFrom_;
  std::function<void()> closeRequestHandler_;
  std::function<void()> closedHandler_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pictova
