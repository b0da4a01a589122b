#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/AnnotationTools.h"
#include "editor/EditorCaptureLoader.h"
#include "editor/EditorWindowControl.h"
#include "foundation/OnceCallback.h"
#include "ui/ImageEditorViewController.h"
#include "ui/OffscreenHost.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace pictova {

// The editor window: a header bar with Copy, Save and the zoom button, the canvas area below,
// the editor's keys, and two ways of being on screen: presented to the user, or invisibly
// (mapped but transparent, without input or focus, outside the task bar) for a prewarmed editor
// and the copy workflow. A close request (Ctrl+W, Escape, the close button) goes through the
// editor's close finalization; closeEditor() closes at once. It is the window half of what the
// exports and the close ask of the editor (EditorWindowControl). Main thread only.
class AnnotationInspector;
class EditorInspectorController;
class EditorToolbar;
class ShareMenu;

class ImageEditorWindowController : public std::enable_shared_from_this<ImageEditorWindowController>,
                                    public EditorWindowControl,
                                    private AnnotationToolsView {
 public:
  using Dependencies = ImageEditorViewController::Dependencies;
  using LoadCompletion = OnceCallback<std::optional<EditorCaptureLoadError>>;

  static constexpr int kInitialWidth = 1200;
  static constexpr int kInitialHeight = 600;
  // How far outside the screen an invisible window waits where nothing can draw it transparent.
  static constexpr int kOffScreenMargin = 200;

  static std::shared_ptr<ImageEditorWindowController> create(Dependencies dependencies);
  ~ImageEditorWindowController() override;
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
  // bar (placed off screen when the desktop cannot draw transparent windows). On Wayland, where a
  // window can be neither, the window stays unmapped and its content is drawn offscreen.
  void presentInvisibly();
  bool isInvisible() const override { return invisible_; }
  bool isPresented() const { return window_ && !invisible_ && mapped(); }
  // The window has the keyboard focus.
  bool isActive() const;

  // Closes the window for good; the closed handler runs once.
  void closeEditor();
  void setClosedHandler(std::function<void()> handler) { closedHandler_ = std::move(handler); }
  // The user asks to close: the editor finishes its image first when it has to.
  void requestClose();
  // While an export runs, no input reaches the window.
  bool inputFrozen() const { return frozen_; }

  // EditorWindowControl
  bool hasWindow() const override { return window_ != nullptr; }
  void freezeInput() override;
  void unfreezeInput() override;
  void hideForClosing() override;
  void closeWindow() override { closeEditor(); }
  bool optionKeyHeld() const override;
  void bringToFront() override;
  void setTitle(const std::string& title) override;

  std::string title() const;
  std::string zoomButtonTitle() const;
  // The widgets of the header bar, for tests and the exporter's freeze.
  GtkWidget* copyButton() const { return copyButton_; }
  GtkWidget* saveButton() const { return saveButton_; }
  GtkWidget* zoomButton() const { return zoomButton_; }
  GtkWidget* menuButton() const { return menuButton_; }
  GtkWidget* inspectorToggle() const { return inspectorToggle_; }
  EditorInspectorController& inspector() { return *inspector_; }
  EditorToolbar& toolbar() { return *toolbar_; }
  ShareMenu& shareMenu() { return *share_; }
  AnnotationInspector& annotationInspector() { return *annotationInspector_; }

  // The window's own keys; true when the key was one of them.
  bool handleKey(unsigned keyval, unsigned modifiers);
  // Runs a command given with these modifiers held (Alt changes what some exports do).
  void runCommand(unsigned modifiers, const std::function<void()>& command);

 private:
  ImageEditorWindowController();
  void build(SettingsStore& settings);
  bool mapped() const;
  void setInputEnabled(bool enabled);
  void hideOffScreen();

  // AnnotationToolsView: the toolbar and the inspector's annotation groups.
  void showActiveTool(std::optional<AnnotationColorType> tool) override;
  void showToolbarColor(const std::string& color) override;
  void showAnnotationInspector(const AnnotationInspectorState& state) override;
  void presentBetaMessage() override;
  void showTips() override;

  std::shared_ptr<ImageEditorViewController> viewController_;
  GtkWindow* window_ = nullptr;
  GtkWidget* headerBar_ = nullptr;
  GtkWidget* copyButton_ = nullptr;
  GtkWidget* saveButton_ = nullptr;
  GtkWidget* zoomButton_ = nullptr;
  GtkWidget* menuButton_ = nullptr;
  GtkWidget* inspectorToggle_ = nullptr;
  GtkWidget* inspectorRevealer_ = nullptr;
  std::unique_ptr<EditorInspectorController> inspector_;
  std::unique_ptr<EditorToolbar> toolbar_;
  std::unique_ptr<ShareMenu> share_;
  std::unique_ptr<AnnotationInspector> annotationInspector_;
  bool invisible_ = false;
  bool frozen_ = false;
  bool closed_ = false;
  // The modifiers of the command being carried out, while it runs.
  std::optional<unsigned> commandModifiers_;
  std::optional<std::pair<int, int>> placedOffScreenFrom_;
  std::unique_ptr<OffscreenHost> offscreen_ = std::make_unique<OffscreenHost>();
  std::function<void()> closedHandler_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pictova
