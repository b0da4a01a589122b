/*
 * Runs a page in an offscreen WebKitGTK view and lets a test use it in straight-line code. Page
 * messages are collected in events_ and logs_, started loads in requestedURIs_, and requests of
 * the capture scheme go through serveRequest, which either parks them or has answer() send the
 * bytes registered for the URL. evaluate, snapshot and waitForEvent run the main loop until their
 * result is there or the time is up, and the page's messages are taken in while that loop runs. A
 * URL therefore has to be served or held before the page gets to ask for it.
 */
#include "PageHarness.h"

#include "pictova/BuildPaths.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>

#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// Reports uncaught errors and console.error calls of the page to the "logging" handler, so tests
// can require a page that runs without script errors.
constexpr const char* kErrorReporter = R"JS(
(function () {
  const report = (text) => {
    try { window.webkit.messageHandlers.logging.postMessage('page-error: ' + text); } catch (e) {}
  };
  window.addEventListener('error', (e) => report(`${e.message} at ${e.filename}:${e.lineno}:${e.colno}`));
  window.addEventListener('unhandledrejection', (e) => report(`unhandled rejection: ${e.reason}`));
  const original = console.error;
  console.error = function (...args) { report(args.map(String).join(', ')); original.apply(console, args); };
})();
)JS";

// A missing or undefined value, or one without a JSON form, becomes "null". A script that ends in
// undefined thus still gives a result and differs from one that failed.
std::string jsonText(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value)) return "null";
  char* text = jsc_value_to_json(value, 0);
  std::string result = text ? text : "null";
  g_free(text);
  return result;
}

// Bad text gives a discarded value instead of an exception. is_object() is false for it, so the
// message handler drops such input.
nlohmann::json parseJson(const std::string& text) {
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// Shared by evaluate() and its callback. Once done is set, an empty result means that the script
// failed, and error says why.
struct EvaluationCall {
  bool done = false;
  std::optional<nlohmann::json> result;
  std::string error;
};

// Owns the surface and frees it when the last holder lets go, be it snapshot() or a late callback,
// so the early returns need no cleanup. It must stay behind its shared_ptr, since a copy would
// destroy the same surface twice.
struct SnapshotCall {
  bool done = false;
  cairo_surface_t* surface = nullptr;
  std::string error;
  ~SnapshotCall() {
    if (surface) cairo_surface_destroy(surface);
  }
};

}  // namespace

// Pixels lie row by row with four bytes each: in a snapshot 800 wide, (30, 30) starts at byte (30
// * 800 + 30) * 4 = 96120. The range is not checked, so the caller must stay inside width and
// height.
PageSnapshot::Pixel PageSnapshot::at(int x, int y) const {
  const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[offset], rgba[offset + 1], rgba[offset + 2], rgba[offset + 3]};
}

std::string PageHarness::resourceDirectory() { return std::string(PICTOVA_SOURCE_RESOURCES) + "/editor"; }

PageHarness::PageHarness(int width, int height) : width_(width), height_(height) {
  cancellable_ = g_cancellable_new();
  // An ephemeral context keeps its data in memory, so cookies or caches of one test cannot reach
  // the next.
  context_ = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(
      context_, "pictova-capture",
      [](WebKitURISchemeRequest* request, gpointer self) { serveRequest(request, self); }, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // The page comes from a file URL, so its requests to this scheme are cross-origin. This setting
  // and the allow-origin header sent by answer() belong together.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "pictova-capture");

  contentManager_ = webkit_user_content_manager_new();
  // The signals are connected before the handlers are registered, so no message can arrive
  // unheard. The part after the double colon must equal the registered handler name. The plus sign
  // turns the lambda into a plain function pointer, which G_CALLBACK needs.
  g_signal_connect(contentManager_, "script-message-received::events",
                   G_CALLBACK(+[](WebKitUserContentManager* m, WebKitJavascriptResult* r, gpointer self) {
                     onEventsMessage(m, r, self);
                   }),
                   this);
  g_signal_connect(contentManager_, "script-message-received::logging",
                   G_CALLBACK(+[](WebKitUserContentManager* m, WebKitJavascriptResult* r, gpointer self) {
                     onLoggingMessage(m, r, self);
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(contentManager_, "events");
  webkit_user_content_manager_register_script_message_handler(contentManager_, "logging");
  // Injected at document start, so that it runs ahead of the page's own scripts and also catches
  // errors they raise while loading.
  WebKitUserScript* reporter =
      webkit_user_script_new(kErrorReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contentManager_, reporter);
  webkit_user_script_unref(reporter);

  // The context and the content manager can be set only while the view is being constructed.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       contentManager_, nullptr));
  // Takes over the floating reference. The harness then owns the view itself, and the destructor
  // can still use it after the window is gone.
  g_object_ref_sink(view_);
  // Recorded when a load starts, so requests that fail later are listed as well.
  g_signal_connect(view_, "resource-load-started",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer self) {
                     static_cast<PageHarness*>(self)->requestedURIs_.emplace_back(
                         webkit_uri_request_get_uri(request));
                   }),
                   this);
  // The offscreen window gives the view a place to be laid out and painted without appearing on
  // the screen.
  window_ = gtk_offscreen_window_new();
  g_object_ref_sink(window_);
  gtk_window_set_default_size(GTK_WINDOW(window_), width_, height_);
  gtk_widget_set_size_request(GTK_WIDGET(view_), width_, height_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
}

PageHarness::~PageHarness() {
  // Pending evaluations and snapshots are cancelled first. Their callbacks touch only their own
  // shared state and not the harness, so they may still arrive later.
  g_cancellable_cancel(cancellable_);
  // A parked request has to be finished before it is dropped, or WebKit would go on waiting for
  // it. The unref gives back the reference taken in serveRequest.
  for (auto& [uri, request] : waiting_) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the page went away");
    webkit_uri_scheme_request_finish_error(static_cast<WebKitURISchemeRequest*>(request), error);
    g_error_free(error);
    g_object_unref(request);
  }
  waiting_.clear();
  // The handlers carry a bare pointer to this object, so they are cut off before the teardown
  // below can emit anything more.
  g_signal_handlers_disconnect_by_data(contentManager_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  webkit_user_content_manager_unregister_script_message_handler(contentManager_, "events");
  webkit_user_content_manager_unregister_script_message_handler(contentManager_, "logging");
  // Destroying the window releases the widgets' hold on each other; the unrefs after it drop the
  // harness's own references.
  gtk_widget_destroy(window_);
  g_object_unref(window_);
  g_object_unref(view_);
  g_object_unref(contentManager_);
  g_object_unref(context_);
  g_object_unref(cancellable_);
  // Let the destroyed objects' idle work finish before the next test creates new ones.
  runMainLoopFor(0.05);
}

// Replaces earlier bytes for the same URL. The lookup happens when a request is answered, so bytes
// may also be registered while it is held.
void PageHarness::serve(const std::string& url, std::vector<std::uint8_t> bytes) { sources_[url] = std::move(bytes); }

// Later requests for the URL fail as not found, and so does one that is still held when it gets
// released.
void PageHarness::stopServing(const std::string& url) { sources_.erase(url); }

// Affects requests that have yet to arrive. They are still counted while they wait.
void PageHarness::hold(const std::string& url) { held_.insert(url); }

// The hold is lifted first, so new requests are answered at once. The list is then rebuilt:
// entries for this URL are answered in order of arrival, and the others go back in their old order
// with the reference they already hold.
void PageHarness::release(const std::string& url) {
  held_.erase(url);
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [uri, request] : waiting) {
    if (uri != url) {
      waiting_.emplace_back(uri, request);
      continue;
    }
    answer(request);
    // Balances the g_object_ref of serveRequest, and comes last because answer() still uses the
    // request.
    g_object_unref(request);
  }
}

// Counts parked and failed requests too, as serveRequest counts before it decides. A URL that was
// never asked for gives 0.
int PageHarness::requestCount(const std::string& url) const {
  auto it = requestCounts_.find(url);
  return it == requestCounts_.end() ? 0 : it->second;
}

void PageHarness::serveRequest(void* requestPointer, void* harness) {
  auto* self = static_cast<PageHarness*>(harness);
  auto* request = static_cast<WebKitURISchemeRequest*>(requestPointer);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  self->requestCounts_[uri]++;
  if (self->held_.contains(uri)) {
    // The extra reference keeps the request alive after this handler returns, until release() or
    // the destructor finishes it.
    self->waiting_.emplace_back(uri, g_object_ref(request));
    return;
  }
  self->answer(request);
}

void PageHarness::answer(void* requestPointer) {
  auto* request = static_cast<WebKitURISchemeRequest*>(requestPointer);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // The whole URI is the key, so it must equal the string given to serve() exactly.
  auto it = sources_.find(uri);
  if (it == sources_.end()) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no capture registered for %s", uri.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // g_bytes_new copies the data, so a later serve() or stopServing() cannot pull it away from a
  // response that is still being read.
  GBytes* bytes = g_bytes_new(it->second.data(), it->second.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(it->second.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "image/png");
  // The response takes over the headers, which is why they are not freed with the other objects
  // below.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  // Keeps the response out of caches, so that a repeated fetch comes back here and shows in
  // requestCount().
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Length", std::to_string(it->second.size()).c_str());
  soup_message_headers_append(headers, "Content-Type", "image/png");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void PageHarness::onEventsMessage(WebKitUserContentManager*, void* result, void* harness) {
  auto* self = static_cast<PageHarness*>(harness);
  JSCValue* value = webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
  nlohmann::json body = parseJson(jsonText(value));
  // Messages that are not objects, or have no string as their name, are dropped without a trace in
  // the log.
  if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) return;
  PageEvent event;
  // Monotonic microseconds, so differences between events stay right when the system clock is
  // changed.
  event.receivedAt = g_get_monotonic_time();
  event.name = body["name"].get<std::string>();
  // Kept apart from the payload, so that an event sent with a null payload differs from one sent
  // without any.
  event.hasPayload = body.contains("payload");
  if (event.hasPayload) event.payload = body["payload"];
  self->events_.push_back(std::move(event));
}

void PageHarness::onLoggingMessage(WebKitUserContentManager*, void* result, void* harness) {
  auto* self = static_cast<PageHarness*>(harness);
  JSCValue* value = webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
  // Strings are stored as they are. As JSON they would begin with a quotation mark, and
  // pageErrors() would no longer find its prefix at the start.
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    self->logs_.emplace_back(text ? text : "");
    g_free(text);
  } else {
    self->logs_.push_back(jsonText(value));
  }
}

std::vector<std::string> PageHarness::pageErrors() const {
  std::vector<std::string> errors;
  // The prefix must stay the same as the one written by kErrorReporter; other log lines are left
  // out.
  for (const auto& line : logs_)
    if (line.rfind("page-error: ", 0) == 0) errors.push_back(line);
  return errors;
}

// Only starts the load. The caller has to wait for an event from the page before using it.
void PageHarness::loadShell(const std::string& shellGenerationID) {
  GError* error = nullptr;
  const std::string path = resourceDirectory() + "/viewer.html";
  char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    logs_.push_back(std::string("cannot build the shell URI: ") + error->message);
    g_error_free(error);
    return;
  }
  // The fragment is added after the conversion, because g_filename_to_uri would escape the # sign
  // and make it part of the file name.
  webkit_web_view_load_uri(view_, (std::string(uri) + "#" + shellGenerationID).c_str());
  g_free(uri);
}

void PageHarness::loadDocument(const std::string& html) {
  char* base = g_filename_to_uri((resourceDirectory() + "/viewer.html").c_str(), nullptr, nullptr);
  // With the shell's own URI as base, relative links in the given HTML resolve just as they do in
  // the shell.
  webkit_web_view_load_html(view_, html.c_str(), base);
  g_free(base);
}

// Gives no value when the script throws or the time runs out, with the reason in error if the
// caller passed one. A script whose value is undefined gives JSON null instead.
std::optional<nlohmann::json> PageHarness::evaluate(const std::string& script, double timeoutSeconds,
                                                    std::string* error) {
  // The callback gets its own heap-allocated shared_ptr to this state. If the wait times out and
  // evaluate() returns, a late callback still writes into living memory.
  auto call = std::make_shared<EvaluationCall>();
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes over the pointer created with new below, so it is freed on each way out of the
        // callback.
        std::unique_ptr<std::shared_ptr<EvaluationCall>> holder(static_cast<std::shared_ptr<EvaluationCall>*>(data));
        EvaluationCall& call = **holder;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        call.done = true;
        if (!value) {
          call.error = error ? error->message : "unknown error";
          if (error) g_error_free(error);
          return;
        }
        call.result = parseJson(jsonText(value));
        g_object_unref(value);
      },
      new std::shared_ptr<EvaluationCall>(call));
  if (!runMainLoopUntil([&] { return call->done; }, timeoutSeconds)) {
    if (error) *error = "evaluation did not finish in time";
    return std::nullopt;
  }
  if (!call->result && error) *error = call->error;
  return call->result;
}

// Returns a copy of the earliest match at or after from. An empty accept takes any event of that
// name, and a start beyond the end finds nothing.
std::optional<PageEvent> PageHarness::findEvent(const std::string& name,
                                                const std::function<bool(const PageEvent&)>& accept,
                                                std::size_t from) const {
  for (std::size_t i = from; i < events_.size(); ++i) {
    if (events_[i].name == name && (!accept || accept(events_[i]))) return events_[i];
  }
  return std::nullopt;
}

std::size_t PageHarness::countEvents(const std::string& name) const {
  std::size_t count = 0;
  for (const auto& event : events_) count += event.name == name ? 1 : 0;
  return count;
}

// An event that is already in the log counts as found. To wait for a new one, pass the current log
// size: with 12 events received, from = 12 skips them all.
std::optional<PageEvent> PageHarness::waitForEvent(const std::string& name,
                                                   const std::function<bool(const PageEvent&)>& accept,
                                                   double timeoutSeconds, std::size_t from) {
  std::optional<PageEvent> found;
  runMainLoopUntil(
      [&] {
        found = findEvent(name, accept, from);
        return found.has_value();
      },
      timeoutSeconds);
  return found;
}

std::optional<PageSnapshot> PageHarness::snapshot(double timeoutSeconds) {
  // As in evaluate(), the callback shares ownership of the state, so a snapshot that finishes
  // after the timeout is still stored and then freed.
  auto call = std::make_shared<SnapshotCall>();
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<SnapshotCall>> holder(static_cast<std::shared_ptr<SnapshotCall>*>(data));
        SnapshotCall& call = **holder;
        GError* error = nullptr;
        call.surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        call.done = true;
        if (!call.surface) {
          call.error = error ? error->message : "unknown error";
          if (error) g_error_free(error);
        }
      },
      new std::shared_ptr<SnapshotCall>(call));
  if (!runMainLoopUntil([&] { return call->done; }, timeoutSeconds) || !call->surface) return std::nullopt;
  cairo_surface_t* surface = call->surface;
  // Cairo requires pending drawing to be flushed before the pixels are read directly.
  cairo_surface_flush(surface);
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
  PageSnapshot snapshot;
  snapshot.width = cairo_image_surface_get_width(surface);
  snapshot.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // The cast comes first so that the product is computed in size_t and cannot overflow int.
  snapshot.rgba.resize(static_cast<std::size_t>(snapshot.width) * snapshot.height * 4);
  for (int y = 0; y < snapshot.height; ++y) {
    // The stride is given in bytes and may be larger than width * 4, so rows are located by it and
    // not by the width.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < snapshot.width; ++x) {
      // Cairo keeps a pixel as one 32-bit word in native byte order with alpha on top, so the
      // shifts work on any machine.
      const std::uint32_t argb = row[x];
      const std::uint8_t a = argb >> 24;
      // Cairo stores colours multiplied by alpha; this divides it out again with rounding. With c
      // = 64 and a = 128 the result is (64 * 255 + 64) / 128 = 128. Opaque pixels come out
      // unchanged, which the exact colour checks of the tests rely on. Alpha 0 is handled apart to
      // avoid dividing by zero.
      auto unpremultiply = [a](std::uint32_t c) -> std::uint8_t {
        return a == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      std::uint8_t* out = &snapshot.rgba[(static_cast<std::size_t>(y) * snapshot.width + x) * 4];
      out[0] = unpremultiply((argb >> 16) & 0xff);
      out[1] = unpremultiply((argb >> 8) & 0xff);
      out[2] = unpremultiply(argb & 0xff);
      out[3] = a;
    }
  }
  return snapshot;
}

// The surface is painted opaque white first, so whatever paint() leaves out is white and not
// transparent.
std::vector<std::uint8_t> makePng(int width, int height, const std::function<void(cairo_t*)>& paint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  paint(cr);
  cairo_destroy(cr);
  std::vector<std::uint8_t> bytes;
  // Cairo hands over the file in pieces, so each call appends to what is already there.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// The lists of pairs turn into JSON objects, while the empty lists need array(), since bare braces
// would give null. Each annotation type has its own colour, which lets a test see which default
// was applied.
nlohmann::json defaultAnnotationSettings() {
  return {
      {"watermark", ""},
      {"redactRects", nlohmann::json::array()},
      {"textRects", nlohmann::json::array()},
      {"annotationDefaults", {{"text", "#ff0000"}, {"arrow", "#00ff00"}, {"shape", "#0000ff"}, {"redact", "#000000"}}},
      {"textDefaults", {{"size", 32}}},
      {"redactDefaults", {{"mode", "pixelate"}}},
      {"arrowDefaults", {{"style", "normal"}, {"weight", "medium"}}},
  };
}

}  // namespace pictova::testing
