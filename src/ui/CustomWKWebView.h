#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/EditorPageView.h"
#include "editor/ScreenshotQueue.h"
#include "foundation/MainQueue.h"
#include "foundation/WeakGuard.h"
#include "ui/CaptureImageSchemeHandler.h"
#include "ui/FileDragSource.h"
#include "ui/UserEventsHandler.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitHitTestResult WebKitHitTestResult;
typedef union _GdkEvent GdkEvent;
typedef struct _cairo_surface cairo_surface_t;

namespace pictova {

// What the editor window adds to the web view: its menu items, the close on Escape, the drag.
class CustomWKWebViewDelegate {
 public:
  virtual ~CustomWKWebViewDelegate() = default;
  // "Copy Image & Close" in the context menu.
  virtual void copyImageAndClose() {}
  // "Share Image" is offered while this answers true.
  virtual bool canShareImage() { return false; }
  virtual void shareImage() {}
  // The pointer left the view; optionKeyAlone: Alt (our Option) is the only modifier held.
  virtual void pointerLeftView(bool /*optionKeyAlone*/) {}
  // Escape that the page did not consume.
  virtual void performClose() {}
  // The picture to drag out, or none (the editor tells the user why).
  virtual EditorImage dragOutputImage() { return nullptr; }
  // The export file name; empty for the default one.
  virtual std::string exportFileName() { return {}; }
  // The drag ended; copied when the target took the file.
  virtual void dragEnded(bool /*copied*/) {}
  // The web process that showed the page ended (crashed or was killed); the page is gone.
  virtual void webProcessTerminated() {}
};

// Hides the view behind a still picture of itself while a snapshot switches its zoom.
class CustomWKWebViewCover {
 public:
  virtual ~CustomWKWebViewCover() = default;
  // Shows the picture (of the view's size) over the view.
  virtual void cover(cairo_surface_t* still) = 0;
  virtual void uncover() = 0;
};

// The editor's web view on WebKitGTK. It shows only our page (other navigation is refused),
// serves the capture image scheme, relays the page's events, injects our page scripts, and
// produces snapshots one at a time through the screenshot queue.
class CustomWKWebView final : public EditorPageView, public ScreenshotSurface, public UserEventsHandlerDelegate {
 public:
  // The longest a still picture may cover the view after a snapshot at another zoom.
  static constexpr double kCoverLimitSeconds = 1.0;

  explicit CustomWKWebView(MainQueue& mainQueue, std::filesystem::path resourceDirectory);
  ~CustomWKWebView() override;
  CustomWKWebView(const CustomWKWebView&) = delete;
  CustomWKWebView& operator=(const CustomWKWebView&) = delete;

  GtkWidget* widget() const;
  WebKitWebView* webView() const { return webView_; }
  CaptureImageSchemeHandler& captureImageSchemeHandler() { return captureImageSchemeHandler_; }
  // Both delegates are held weakly: a page event, key press or menu choice that arrives after
  // its delegate is gone is dropped and logged. A delegate that is not owned by a shared_ptr can
  // be passed as an aliasing pointer on its owner's lifetime token.
  void setDelegate(std::weak_ptr<EditorPageViewDelegate> delegate) { delegate_ = std::move(delegate); }
  void setUIDelegate(std::weak_ptr<CustomWKWebViewDelegate> delegate) { uiDelegate_ = std::move(delegate); }
  // Held weakly, like the delegates.
  void setCover(std::weak_ptr<CustomWKWebViewCover> cover) { cover_ = std::move(cover); }

  // The page's canvas at 100% in CSS pixels, and the zoom it is shown at. The widget asks for
  // canvas x zoom; snapshots are always the canvas at 100%.
  void setCanvasSize(int width, int height);
  void setDisplayZoom(double zoom);
  double displayZoom() const { return displayZoom_; }
  int canvasWidth() const { return canvasWidth_; }
  int canvasHeight() const { return canvasHeight_; }
  // Whether a still picture covers the view now (a snapshot is switching the zoom).
  bool covered() const { return covered_; }

  // EditorPageView
  void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override;
  void getScreenshot(bool saveCache, ScreenshotCallback callback, std::string joinKey = {}) override;
  void discardCachedScreenshot() override { screenshots_.discardCachedScreenshot(); }
  void windowLoaded() override { screenshots_.windowLoaded(); }
  void markPageNotLoaded() override { screenshots_.markPageNotLoaded(); }
  bool isPageLoaded() const override { return screenshots_.isPageLoaded(); }
  void cancelPendingScreenshots() override { screenshots_.cancelPendingScreenshots(); }
  void loadShell(const std::filesystem::path& file, const std::string& fragment) override;
  void loadDocument(const std::string& html, const std::string& baseURI) override;

  // ScreenshotSurface
  bool hasDrawableBounds() const override;
  void takeSnapshot(SnapshotCompletion completion) override;

  // UserEventsHandlerDelegate: decodes the envelope and hands the event to the delegate.
  void onUserEventsMessage(const nlohmann::json& message) override;

  // Asks the page to leave its current operation; true when it did.
  void handleCancelOperation(std::function<void(bool handled)> completion);
  EditorImage lastScreenshot() const { return screenshots_.lastScreenshot(); }
  // Drags the output picture out as a file (JPEG when compressed, else PNG). Needs the event
  // that is being handled (a press or a motion) to start from.
  void startDragImage(bool withCompression);

  // Only the document we loaded (the shell, with any fragment, or the generated document).
  bool navigationAllowed(const std::string& uri) const;
  // The editor's side while it exists; null (and logged, naming what was dropped) once it is gone.
  std::shared_ptr<CustomWKWebViewDelegate> uiDelegate(const char* dropped) const;

 private:
  void applySizeRequest();
  // The whole document at zoom 1, cut to the canvas.
  void takeFullDocumentSnapshot(SnapshotCompletion completion);
  void takeZoomedSnapshot(SnapshotCompletion completion);
  void restoreDisplayZoom();
  // The view as GTK last drew it, or null when it has no size; the caller owns the surface.
  cairo_surface_t* drawLastFrame();
  void uncoverAfterFrame();
  void uncoverNow();
  static int prepareContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, void* self);

  MainQueue& mainQueue_;
  const std::filesystem::path resourceDirectory_;
  CaptureImageSchemeHandler captureImageSchemeHandler_;
  WebKitUserContentManager* contentManager_ = nullptr;
  WebKitWebView* webView_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::string allowedDocumentURI_;
  std::weak_ptr<EditorPageViewDelegate> delegate_;
  std::weak_ptr<CustomWKWebViewDelegate> uiDelegate_;
  std::weak_ptr<CustomWKWebViewCover> cover_;
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  double displayZoom_ = 1.0;
  bool covered_ = false;
  std::uint64_t coverSerial_ = 0;
  unsigned tickCallbackID_ = 0;
  TimerHandle uncoverFallback_;
  ScreenshotQueue screenshots_;
  FileDragSource drag_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<UserEventsHandler> userEventsHandler_;
  WeakGuard guard_;
};

}  // namespace pictova
