/*
 * Hosts the editor page in a WebKitGTK view and turns what the page paints into straight RGBA
 * pictures. The constructor joins content manager, settings, view and signal handlers; a load then
 * stores the one permitted URI before it starts, since the navigation check compares against it.
 * Screenshot requests pass through the queue, which calls back into takeSnapshot, and at a zoom
 * other than 1 the snapshot runs behind a still picture until the restored zoom has been drawn.
 * WebKit answers asynchronously, sometimes after the view is gone, so callbacks that touch the
 * view go through the alive flag or the guard, and the destructor invalidates both before it tears
 * anything down.
 */
#include "ui/CustomWKWebView.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "editor/DragExport.h"
#include "editor/EditorPageScripts.h"
#include "foundation/PrivateFolder.h"
#include "editor/UserEventMessage.h"
#include "foundation/Log.h"
#include "ui/GObjectPtr.h"
#include "ui/InjectedScripts.h"
#include "ui/JavaScriptValue.h"
#include "ui/LoggingMessageHandler.h"

namespace pictova {

namespace {

// Names the object data under which each web view carries a plain pointer to its own scheme
// handler. The shared context has no other way to tell the views apart. The pointer owns nothing,
// so the destructor clears it before the handler member dies.
constexpr const char* kSchemeHandlerKey = "pictova-capture-scheme-handler";

// One web context for every editor view: ephemeral, so nothing of a screenshot reaches a disk
// cache, and with the capture scheme routed to the handler of the view that asks.
WebKitWebContext* editorWebContext() {
  // Built on the first call and kept for the life of the process, so the scheme is registered just
  // once however many editors open.
  static WebKitWebContext* context = [] {
    WebKitWebContext* created = webkit_web_context_new_ephemeral();
    // This model turns the memory cache off, which suits a view that shows one document and does
    // not browse.
    webkit_web_context_set_cache_model(created, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(
        created, CaptureImageSchemeHandler::kScheme,
        [](WebKitURISchemeRequest* request, gpointer) {
          WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
          auto* handler = view ? static_cast<const CaptureImageSchemeHandler*>(
                                     g_object_get_data(G_OBJECT(view), kSchemeHandlerKey))
                               : nullptr;
          // There may be no view for the request, or a view whose destructor has already cleared
          // the key. The request still has to be finished, or the page would wait for the image
          // without end.
          if (!handler) {
            GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no capture images here"));
            webkit_uri_scheme_request_finish_error(request, error.get());
            return;
          }
          handler->start(request);
        },
        nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(created);
    // The page comes from another scheme, such as file, so its requests for capture images are
    // cross-origin. The first registration lets them take part in CORS; the second keeps them from
    // being treated as insecure content.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, CaptureImageSchemeHandler::kScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, CaptureImageSchemeHandler::kScheme);
    return created;
  }();
  return context;
}

// Without a '#', find gives npos and substr returns the whole string.
std::string withoutFragment(const std::string& uri) { return uri.substr(0, uri.find('#')); }

// Snapshot surfaces are premultiplied native-endian ARGB; our images are straight RGBA. A limit
// above zero cuts the picture to that many pixels from the top-left corner.
EditorImage imageFromSurface(cairo_surface_t* surface, int widthLimit = 0, int heightLimit = 0) {
  // Returns null for a missing surface, one that is not an image surface, or a pixel format other
  // than the two handled below. The pixels are copied, so the caller may destroy the surface as
  // soon as this returns.
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  // Cairo may still hold pending drawing; the pixel data may be read directly only after a flush.
  cairo_surface_flush(surface);
  const auto format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  if (widthLimit > 0) width = std::min(width, widthLimit);
  if (heightLimit > 0) height = std::min(height, heightLimit);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  auto buffer = PixelBuffer::create(width, height);
  if (!buffer || !data) return nullptr;
  for (int y = 0; y < height; ++y) {
    // The stride counts bytes and can exceed width * 4, so the row start is computed on the byte
    // pointer before the cast. Reading whole 32-bit words makes the shifts below right on either
    // byte order.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t argb = row[x];
      // The top byte of an RGB24 pixel is undefined, so it counts as opaque.
      const std::uint32_t alpha = format == CAIRO_FORMAT_RGB24 ? 255 : (argb >> 24) & 0xff;
      std::uint32_t r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
      // Undoes the premultiplication, rounding to nearest: red 64 at alpha 128 gives (64 * 255 +
      // 64) / 128 = 128. Alpha 255 needs no change, and alpha 0 would divide by zero.
      if (alpha != 0 && alpha != 255) {
        r = (r * 255 + alpha / 2) / alpha;
        g = (g * 255 + alpha / 2) / alpha;
        b = (b * 255 + alpha / 2) / alpha;
      }
      auto* out = buffer->pixel(x, y);
      // A colour above its alpha would leave the byte range: red 101 at alpha 100 gives 258, which
      // would wrap to 2 without the clamp.
      out[0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(r, 255));
      out[1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(g, 255));
      out[2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(b, 255));
      out[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return std::make_shared<const PixelBuffer>(std::move(*buffer));
}

// A view pointer that may be stored past the view's life. Both tests in get are needed: the flag
// turns false at the start of the destructor, while another holder may still keep it allocated,
// and once it is freed the lock fails.
struct ViewReference {
  std::weak_ptr<bool> alive;
  CustomWKWebView* view;
  CustomWKWebView* get() const {
    auto locked = alive.lock();
    return locked && *locked ? view : nullptr;
  }
};

// What one menu item needs when it is chosen, allocated per item and owned by its signal
// connection. The label is stored uncopied and also names the action in the log, so it has to
// outlive the menu, as a string literal does. A plain function pointer is enough because the
// lambdas passed in capture nothing.
struct MenuAction {
  ViewReference view;
  const char* label;
  void (*run)(CustomWKWebViewDelegate&);
};

// Runs after prepareContextMenu has returned, when the editor may have closed under the open menu.
// A view that is gone ends it silently; a missing delegate is logged by uiDelegate.
void activateMenuAction(GSimpleAction*, GVariant*, gpointer data) {
  auto* action = static_cast<MenuAction*>(data);
  auto* view = action->view.get();
  if (!view) return;
  if (auto delegate = view->uiDelegate(action->label)) action->run(*delegate);
}

void appendMenuAction(WebKitContextMenu* menu, CustomWKWebView* view, std::weak_ptr<bool> alive, const char* name,
                      const char* label, void (*run)(CustomWKWebViewDelegate&)) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
  // The destroy notify frees the MenuAction together with the connection, so an item that is never
  // chosen does not leak it.
  g_signal_connect_data(action.get(), "activate", G_CALLBACK(activateMenuAction),
                        new MenuAction{ViewReference{std::move(alive), view}, label, run},
                        [](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); }, GConnectFlags(0));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label, nullptr));
}

}  // namespace

// The page's own menu, without what makes no sense for a screenshot (reload, saving or opening
// the image elsewhere), plus our copy-and-close and, when there is an image, share.
gboolean CustomWKWebView::prepareContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                             gpointer data) {
  auto* self = static_cast<CustomWKWebView*>(data);
  // Entries are gathered first and removed afterwards, because removing one frees the list node
  // the loop is standing on.
  std::vector<WebKitContextMenuItem*> removed;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    switch (webkit_context_menu_item_get_stock_action(entry)) {
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        removed.push_back(entry);
        break;
      default:
        break;
    }
  }
  for (auto* entry : removed) webkit_context_menu_remove(menu, entry);
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  appendMenuAction(menu, self, self->alive_, "copy-image-and-close", "Copy Image & Close",
                   [](CustomWKWebViewDelegate& delegate) { delegate.copyImageAndClose(); });
  // Locks the pointer directly instead of calling uiDelegate: nothing is dropped here, the item is
  // just left out, so there is nothing to log. The answer is taken afresh each time a menu opens.
  if (auto delegate = self->uiDelegate_.lock(); delegate && delegate->canShareImage()) {
    appendMenuAction(menu, self, self->alive_, "share-image", "Share Image",
                     [](CustomWKWebViewDelegate& delegate) { delegate.shareImage(); });
  }
  // FALSE lets WebKit show the menu as changed; TRUE would suppress it.
  return FALSE;
}

// The queue receives *this while webView_ is still null, and alive_ and guard_ are initialized
// after it by declaration order. The message handlers and scripts go onto the content manager
// before the view exists, so they are in place for the first page load.
CustomWKWebView::CustomWKWebView(MainQueue& mainQueue, std::filesystem::path resourceDirectory)
    : mainQueue_(mainQueue), resourceDirectory_(std::move(resourceDirectory)), screenshots_(mainQueue, *this) {
  cancellable_ = g_cancellable_new();
  contentManager_ = webkit_user_content_manager_new();
  LoggingMessageHandler::registerOn(contentManager_);
  userEventsHandler_ = std::make_unique<UserEventsHandler>(*this, alive_);
  userEventsHandler_->registerOn(contentManager_);
  InjectedScripts::addTo(contentManager_, resourceDirectory_);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page is painted in software: exports are snapshots of exactly what the page paints, and
  // without a GPU (a virtual display) blurred shadows on composited layers stall the frames.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The web context and content manager can be set only at construction, hence g_object_new with
  // properties instead of setters afterwards.
  webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", editorWebContext(),
                                          "user-content-manager", contentManager_, "settings", settings, nullptr));
  g_object_unref(settings);
  // A new widget has a floating reference. Sinking it gives this object its own, so the view
  // survives being taken out of its container until the destructor releases it.
  g_object_ref_sink(webView_);
  g_object_set_data(G_OBJECT(webView_), kSchemeHandlerKey, &captureImageSchemeHandler_);
  // Parts the page leaves unpainted stay see-through, which lets snapshots keep their alpha.
  const GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_set_background_color(webView_, &transparent);

  // FALSE passes the decision on to WebKit's default; TRUE means it was settled here. Requests for
  // a new window are refused outright, and navigation is held to navigationAllowed, which our own
  // loads must pass as well.
  g_signal_connect(webView_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) -> gboolean {
                     auto* self = static_cast<CustomWKWebView*>(data);
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     auto* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (self->navigationAllowed(uri ? uri : "")) return FALSE;
                     PLOG_WARNING("refused navigation away from the editor page to {}", uri ? uri : "(none)");
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   this);

  g_signal_connect(webView_, "context-menu", G_CALLBACK(prepareContextMenu), this);

  // Escape goes to the page first as a request to leave its current tool; only when the page
  // has nothing to leave does the editor close.
  g_signal_connect(webView_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                     // The default mask leaves out Caps Lock and Num Lock, so Escape still works
                     // with those on, while Ctrl+Escape or Shift+Escape is passed along.
                     if (event->keyval != GDK_KEY_Escape ||
                         (event->state & gtk_accelerator_get_default_mod_mask()) != 0) {
                       return FALSE;
                     }
                     auto* self = static_cast<CustomWKWebView*>(data);
                     // The key counts as consumed at once because the page's answer comes later. A
                     // script that fails reports false, so a broken page cannot keep the editor
                     // from closing. The guard drops the answer when the view is gone by then.
                     self->handleCancelOperation(self->guard_.wrap([self](bool handled) {
                       if (handled) return;
                       if (auto delegate = self->uiDelegate("Escape")) delegate->performClose();
                     }));
                     return TRUE;
                   }),
                   this);

  g_signal_connect(webView_, "leave-notify-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* event, gpointer data) -> gboolean {
                     auto* self = static_cast<CustomWKWebView*>(data);
                     // Quietly: the pointer leaves a closing editor all the time.
                     if (auto delegate = self->uiDelegate_.lock()) {
                       // An exact comparison: Alt+Shift does not count as Alt alone, but Alt with
                       // Num Lock on does.
                       const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
                       delegate->pointerLeftView(modifiers == GDK_MOD1_MASK);
                     }
                     return FALSE;
                   }),
                   this);

  // The wheel scrolls the editor's scroll view around the page, not the page.
  g_signal_connect(webView_, "scroll-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent* event, gpointer) -> gboolean {
                     // With no scrolled window above the view its direct parent gets the event;
                     // with no parent at all the page keeps it.
                     GtkWidget* scroller = gtk_widget_get_ancestor(widget, GTK_TYPE_SCROLLED_WINDOW);
                     if (!scroller) scroller = gtk_widget_get_parent(widget);
                     if (!scroller) return FALSE;
                     gtk_widget_event(scroller, event);
                     return TRUE;
                   }),
                   nullptr);

  g_signal_connect(webView_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto* self = static_cast<CustomWKWebView*>(data);
                     PLOG_ERROR("the editor's web process ended: {}",
                                reason == WEBKIT_WEB_PROCESS_CRASHED           ? "crashed"
                                : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                               : "terminated");
                     // Nothing the old process was asked for will be answered.
                     self->uncoverNow();
                     if (auto delegate = self->uiDelegate("web process end")) delegate->webProcessTerminated();
                   }),
                   this);
}

// The order matters. The alive flag is already false and the guard is invalidated before the
// cancel, so calls that end as cancelled find nobody to report to. Signals are disconnected before
// gtk_widget_destroy, which could otherwise emit them into a half-destroyed object. The scroll
// handler stays connected, as its data is null and it uses no member.
CustomWKWebView::~CustomWKWebView() {
  *alive_ = false;
  if (tickCallbackID_) gtk_widget_remove_tick_callback(GTK_WIDGET(webView_), tickCallbackID_);
  guard_.invalidate();
  g_cancellable_cancel(cancellable_);
  g_signal_handlers_disconnect_by_data(webView_, this);
  g_object_set_data(G_OBJECT(webView_), kSchemeHandlerKey, nullptr);
  userEventsHandler_.reset();
  LoggingMessageHandler::unregisterFrom(contentManager_);
  gtk_widget_destroy(GTK_WIDGET(webView_));
  g_object_unref(webView_);
  g_object_unref(contentManager_);
  g_object_unref(cancellable_);
}

GtkWidget* CustomWKWebView::widget() const { return GTK_WIDGET(webView_); }

std::shared_ptr<CustomWKWebViewDelegate> CustomWKWebView::uiDelegate(const char* dropped) const {
  auto delegate = uiDelegate_.lock();
  if (!delegate) PLOG_INFO("{} dropped: the editor is gone", dropped);
  return delegate;
}

bool CustomWKWebView::navigationAllowed(const std::string& uri) const {
  if (uri == "about:blank") return true;
  return !allowedDocumentURI_.empty() && withoutFragment(uri) == withoutFragment(allowedDocumentURI_);
}

// The completion travels through the C callback as a heap object, which the unique_ptr there takes
// back and frees. It is called on failure and cancellation too, and cancellation can come after
// this view is destroyed. It is not guarded here, so a caller that captures the view has to wrap
// it.
void CustomWKWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
  auto* call = new ScriptCompletion(std::move(completion));
  webkit_web_view_evaluate_javascript(
      webView_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ScriptCompletion> completion(static_cast<ScriptCompletion*>(data));
        GError* rawError = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &rawError);
        GErrorPtr error(rawError);
        if (!value) {
          (*completion)(ScriptResult::failure(error ? error->message : "the script could not be evaluated"));
          return;
        }
        auto json = javaScriptValueToJSON(value);
        g_object_unref(value);
        (*completion)(ScriptResult::success(std::move(json)));
      },
      call);
}

void CustomWKWebView::getScreenshot(bool saveCache, ScreenshotCallback callback, std::string joinKey) {
  screenshots_.getScreenshot(saveCache, std::move(callback), std::move(joinKey));
}

// A relative path cannot become a file URI; it is logged and leaves the current page, its cached
// screenshot and the permitted URI as they were. The conversion escapes a '#' in the file name, so
// the first '#' in the full URI starts the fragment.
void CustomWKWebView::loadShell(const std::filesystem::path& file, const std::string& fragment) {
  GErrorPtr error;
  GError* rawError = nullptr;
  GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, &rawError));
  error.reset(rawError);
  if (!uri) {
    PLOG_ERROR("unable to load the editor page shell {}: {}", file.string(), error ? error->message : "bad path");
    return;
  }
  screenshots_.discardCachedScreenshot();
  // Set before the load starts, because decide-policy checks that very navigation against it.
  allowedDocumentURI_ = uri.get();
  const std::string full = allowedDocumentURI_ + "#" + fragment;
  webkit_web_view_load_uri(webView_, full.c_str());
}

void CustomWKWebView::loadDocument(const std::string& html, const std::string& baseURI) {
  screenshots_.discardCachedScreenshot();
  screenshots_.markPageNotLoaded();
  // The load is judged by its base URI, so that is what has to be permitted.
  allowedDocumentURI_ = baseURI;
  webkit_web_view_load_html(webView_, html.c_str(), baseURI.c_str());
}

bool CustomWKWebView::hasDrawableBounds() const {
  return gtk_widget_get_allocated_width(GTK_WIDGET(webView_)) > 0 &&
         gtk_widget_get_allocated_height(GTK_WIDGET(webView_)) > 0;
}

// Negative sizes become 0, which stands for no canvas yet: applySizeRequest then leaves the
// widget's request alone, and a snapshot is not cut on that side.
void CustomWKWebView::setCanvasSize(int width, int height) {
  canvasWidth_ = std::max(width, 0);
  canvasHeight_ = std::max(height, 0);
  applySizeRequest();
}

void CustomWKWebView::setDisplayZoom(double zoom) {
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(zoom > 0)) return;
  displayZoom_ = zoom;
  // While a snapshot holds the page at 100% the zoom comes back when it is done.
  if (!covered_) webkit_web_view_set_zoom_level(webView_, zoom);
  applySizeRequest();
}

void CustomWKWebView::applySizeRequest() {
  if (canvasWidth_ <= 0 || canvasHeight_ <= 0) return;
  // A canvas 801 wide at zoom 0.5 asks for 401, since lround takes 400.5 away from zero. The lower
  // bound of 1 keeps a tiny canvas at a low zoom from asking for nothing.
  gtk_widget_set_size_request(GTK_WIDGET(webView_), std::max(1, static_cast<int>(std::lround(canvasWidth_ * displayZoom_))),
                              std::max(1, static_cast<int>(std::lround(canvasHeight_ * displayZoom_))));
}

namespace {

using SnapshotCompletion = ScreenshotSurface::SnapshotCompletion;

struct SnapshotCall {
  std::weak_ptr<bool> alive;
  CustomWKWebView* view;
  std::function<void(cairo_surface_t*, std::string error)> done;
};

// webkit_web_view_get_snapshot with a completion that sees the surface (or the error) once.
void getSnapshot(WebKitWebView* webView, GCancellable* cancellable, WebKitSnapshotRegion region,
                 std::function<void(cairo_surface_t*, std::string)> done) {
  // The surface is only lent to the completion and destroyed right after it, so the completion
  // must copy what it wants to keep.
  webkit_web_view_get_snapshot(
      webView, region, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(cairo_surface_t*, std::string)>> done(
            static_cast<std::function<void(cairo_surface_t*, std::string)>*>(data));
        GError* rawError = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &rawError);
        GErrorPtr error(rawError);
        (*done)(surface, surface ? std::string() : std::string(error ? error->message : "the snapshot failed"));
        if (surface) cairo_surface_destroy(surface);
      },
      new std::function<void(cairo_surface_t*, std::string)>(std::move(done)));
}

}  // namespace

// Only an uncovered view at exactly 100% can be snapshot as it stands. A covered one takes the
// other path even at 100%, because an earlier snapshot's zoom switch is not finished and
// restoreDisplayZoom has to begin a new wait.
void CustomWKWebView::takeSnapshot(SnapshotCompletion completion) {
  if (webkit_web_view_get_zoom_level(webView_) == 1.0 && !covered_) {
    takeFullDocumentSnapshot(std::move(completion));
    return;
  }
  takeZoomedSnapshot(std::move(completion));
}

void CustomWKWebView::takeFullDocumentSnapshot(SnapshotCompletion completion) {
  // The whole document, not the part in view: at 100% that is the canvas, whatever the widget's
  // size; a widget larger than the canvas adds transparent space below and to the right.
  const int width = canvasWidth_;
  // Both sizes are captured when the snapshot is requested, so a canvas resized meanwhile does not
  // change the cut. A canvas of 800x600 in a widget of 1000x700 yields a larger surface, of which
  // the top-left 800x600 is kept.
  const int height = canvasHeight_;
  const gint64 started = g_get_monotonic_time();
  getSnapshot(webView_, cancellable_, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT,
              [completion = std::move(completion), width, height, started](cairo_surface_t* surface, std::string error) {
                PLOG_DEBUG("page snapshot of {}x{} took {} ms", width, height,
                           (g_get_monotonic_time() - started) / 1000);
                // The completion gets either an image with no error or a null image with a
                // message.
                if (!surface) {
                  completion(nullptr, std::move(error));
                  return;
                }
                auto image = imageFromSurface(surface, width, height);
                if (!image) {
                  completion(nullptr, std::string("the snapshot has an unexpected pixel format"));
                  return;
                }
                completion(std::move(image), std::nullopt);
              });
}

// At another zoom the page goes to 100% for the snapshot and back. Between the two the view
// could show a frame at the wrong size, so a still picture of it covers it from before the switch
// until a frame at the restored zoom has been drawn. The still is the view's last frame drawn by
// GTK, which needs no work from the web process (a web snapshot of it took as long as the
// snapshot itself).
void CustomWKWebView::takeZoomedSnapshot(SnapshotCompletion completion) {
  auto cover = cover_.lock();
  // An existing cover is kept instead of drawing a second still, and an unmapped view shows
  // nothing that needs hiding. When no still can be made the snapshot goes ahead uncovered.
  if (cover && !covered_ && gtk_widget_get_mapped(GTK_WIDGET(webView_))) {
    if (cairo_surface_t* still = drawLastFrame()) {
      // Our reference is dropped right after the call, so a cover that keeps the picture has to
      // take its own.
      cover->cover(still);
      covered_ = true;
      cairo_surface_destroy(still);
    }
  }
  webkit_web_view_set_zoom_level(webView_, 1.0);
  // The zoom is restored on failure as well as on success, and before the completion runs, so the
  // caller does not find the page left at 100%.
  takeFullDocumentSnapshot(guard_.wrap([this, completion = std::move(completion)](
                                           EditorImage image, std::optional<std::string> error) {
    restoreDisplayZoom();
    completion(std::move(image), std::move(error));
  }));
}

cairo_surface_t* CustomWKWebView::drawLastFrame() {
  GtkWidget* widget = GTK_WIDGET(webView_);
  // A resize still queued (the window just placed, say) is carried out first: GTK refuses to
  // draw a widget that waits for its size.
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  if (GTK_IS_CONTAINER(toplevel) && gtk_widget_get_realized(toplevel)) gtk_container_check_resize(GTK_CONTAINER(toplevel));
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* still = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo does not return null when it cannot create a surface, but an object in an error state,
  // which still has to be destroyed.
  if (cairo_surface_status(still) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(still);
    return nullptr;
  }
  cairo_t* cr = cairo_create(still);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(still);
  return still;
}

void CustomWKWebView::restoreDisplayZoom() {
  webkit_web_view_set_zoom_level(webView_, displayZoom_);
  if (covered_) uncoverAfterFrame();
}

void CustomWKWebView::uncoverAfterFrame() {
  // Numbers this wait. If a second snapshot ends while the cover from the first is still up, the
  // serial goes from 1 to 2, and a late answer or timer carrying 1 no longer matches and does
  // nothing.
  const std::uint64_t serial = ++coverSerial_;
  // The page has drawn at the restored zoom once two of its animation frames have passed; the
  // cover goes on the next frame of ours after that.
  static const char* kTwoFrames =
      "return await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));";
  // This call waits for the promise the script returns, whereas a plain evaluation would come back
  // before the frames had passed. The result itself is ignored: a failed call also goes on to lift
  // the cover.
  webkit_web_view_call_async_javascript_function(
      webView_, kTwoFrames, -1, nullptr, nullptr, nullptr, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::pair<std::weak_ptr<bool>, std::pair<CustomWKWebView*, std::uint64_t>>> call(
            static_cast<std::pair<std::weak_ptr<bool>, std::pair<CustomWKWebView*, std::uint64_t>>*>(data));
        GError* rawError = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &rawError);
        GErrorPtr error(rawError);
        if (value) g_object_unref(value);
        // Destroying the view cancels this call, and the cancelled answer arrives afterwards, so
        // the pointer may be used only once the flag has been checked.
        auto locked = call->first.lock();
        if (!locked || !*locked) return;
        CustomWKWebView* self = call->second.first;
        if (call->second.second != self->coverSerial_ || !self->covered_) return;
        if (self->tickCallbackID_) return;
        self->tickCallbackID_ = gtk_widget_add_tick_callback(
            GTK_WIDGET(self->webView_),
            [](GtkWidget*, GdkFrameClock*, gpointer view) -> gboolean {
              auto* me = static_cast<CustomWKWebView*>(view);
              // Cleared first, or uncoverNow would remove the very callback that is running, which
              // the return value already does.
              me->tickCallbackID_ = 0;
              me->uncoverNow();
              return G_SOURCE_REMOVE;
            },
            self, nullptr);
      },
      new std::pair<std::weak_ptr<bool>, std::pair<CustomWKWebView*, std::uint64_t>>(alive_, {this, serial}));
  // A page that draws no frames (its window went away meanwhile) must not keep the cover.
  uncoverFallback_ = mainQueue_.postAfter(kCoverLimitSeconds, guard_.wrap([this, serial] {
    if (serial == coverSerial_) uncoverNow();
  }));
}

// Ends the wait whichever way it came about: the frame tick, the time limit or the end of the web
// process. The timer and tick are dropped even when nothing is covered, so calling it again does
// no harm.
void CustomWKWebView::uncoverNow() {
  uncoverFallback_.cancel();
  if (tickCallbackID_) {
    gtk_widget_remove_tick_callback(GTK_WIDGET(webView_), tickCallbackID_);
    tickCallbackID_ = 0;
  }
  if (!covered_) return;
  covered_ = false;
  // setDisplayZoom only stores its value while the view is covered, so a change from 1.5 to 2 made
  // in that time reaches the page here, before the cover goes.
  if (webkit_web_view_get_zoom_level(webView_) != displayZoom_) webkit_web_view_set_zoom_level(webView_, displayZoom_);
  if (auto cover = cover_.lock()) cover->uncover();
}

void CustomWKWebView::onUserEventsMessage(const nlohmann::json& message) {
  auto event = UserEventMessage::decode(message);
  if (!event) return;
  auto delegate = delegate_.lock();
  if (!delegate) {
    PLOG_INFO("page event {} dropped: the editor session is gone", event->name);
    return;
  }
  PLOG_DEBUG("user events message: {}", event->name);
  delegate->onWebViewUserEvents(event->name, event->payload);
}

void CustomWKWebView::startDragImage(bool withCompression) {
  // Sent before the checks below, so the page leaves its drag state even when no drag starts.
  evaluateJavaScript(EditorPageScripts::resetDragState(), [](ScriptResult) {});
  if (drag_.dragging()) return;
  auto delegate = uiDelegate("drag");
  if (!delegate) return;
  EditorImage image = delegate->dragOutputImage();
  if (!image) return;
  std::string name = delegate->exportFileName();
  if (name.empty()) name = DragExport::defaultDragFileName();
  std::string error;
  // The file has to be complete before the drag begins, because the target receives just its URI.
  // A failed write is logged and the drag does not start, so dragEnded is not called.
  const auto file = DragExport::writeDragFile(*image, name, withCompression, PrivateFolder::subfolder("drag"), &error);
  if (!file) {
    PLOG_ERROR("fail to drop image: {}", error);
    return;
  }
  GCharPtr uri(g_filename_to_uri(file->c_str(), nullptr, nullptr));
  if (!uri) return;
  drag_.start(gtk_widget_get_toplevel(widget()), uri.get(), image, guard_.wrap([this](bool copied) {
    if (auto delegate = uiDelegate("end of drag")) delegate->dragEnded(copied);
  }));
}

void CustomWKWebView::handleCancelOperation(std::function<void(bool)> completion) {
  // Leaving a tool can change what the page paints, so a cached picture can no longer be relied
  // on.
  screenshots_.discardCachedScreenshot();
  evaluateJavaScript(EditorPageScripts::handleCancelOperation(), [completion = std::move(completion)](ScriptResult result) {
    // Only a boolean true counts as handled; a failed script, null or the number 1 gives false.
    // The type test must precede get<bool>, which throws on other types.
    completion(!result.failed() && result.value.is_boolean() && result.value.get<bool>());
  });
}

}  // namespace pictova
