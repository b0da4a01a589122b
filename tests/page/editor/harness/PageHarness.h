#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _GtkWidget GtkWidget;
typedef struct _GCancellable GCancellable;

namespace pictova::testing {

// One message the page posted to the "events" handler.
struct PageEvent {
  std::string name;
  nlohmann::json payload;  // null when the message had no payload
  bool hasPayload = false;
  std::int64_t receivedAt = 0;  // g_get_monotonic_time() when the message arrived
};

// A picture of the web view, top-down, 8-bit RGBA.
struct PageSnapshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  struct Pixel {
    std::uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
  };
  Pixel at(int x, int y) const;
};

// A real WebKitWebView in an offscreen GTK window, with the two script message handlers of the
// editor ("events", "logging") and a capture scheme ("pictova-capture") that serves what the
// test registered. Everything runs on the default GLib main context; every wait has a deadline.
class PageHarness {
 public:
  explicit PageHarness(int width = 1200, int height = 900);
  ~PageHarness();
  PageHarness(const PageHarness&) = delete;
  PageHarness& operator=(const PageHarness&) = delete;

  // Bytes served for a capture URL, like the editor's scheme handler does.
  void serve(const std::string& url, std::vector<std::uint8_t> bytes);
  void stopServing(const std::string& url);
  // Requests for the URL wait, unanswered, until release() (a picture that is slow to arrive).
  void hold(const std::string& url);
  void release(const std::string& url);
  int requestCount(const std::string& url) const;
  // Every URI the view asked for, in order (page resources included).
  const std::vector<std::string>& requestedURIs() const { return requestedURIs_; }

  // Loads resources/editor/viewer.html with the shell generation as its fragment.
  void loadShell(const std::string& shellGenerationID);
  // Loads a generated document with the editor resources folder as its base.
  void loadDocument(const std::string& html);

  // Evaluates a script and waits for its result, converted through JSON (undefined → null).
  // Empty when the evaluation failed or did not finish in time; error tells why.
  std::optional<nlohmann::json> evaluate(const std::string& script, double timeoutSeconds = 10.0,
                                         std::string* error = nullptr);

  const std::vector<PageEvent>& events() const { return events_; }
  const std::vector<std::string>& logs() const { return logs_; }
  // Lines of the test's error reporter: uncaught page errors and console.error calls.
  std::vector<std::string> pageErrors() const;
  void clearEvents() { events_.clear(); }

  // The first event with that name (after index `from`) that the predicate accepts.
  std::optional<PageEvent> findEvent(const std::string& name,
                                     const std::function<bool(const PageEvent&)>& accept = {},
                                     std::size_t from = 0) const;
  std::size_t countEvents(const std::string& name) const;
  // Runs the main loop until such an event arrived.
  std::optional<PageEvent> waitForEvent(const std::string& name,
                                        const std::function<bool(const PageEvent&)>& accept = {},
                                        double timeoutSeconds = 10.0, std::size_t from = 0);

  // A snapshot of the visible part of the view.
  std::optional<PageSnapshot> snapshot(double timeoutSeconds = 10.0);

  WebKitWebView* view() const { return view_; }
  static std::string resourceDirectory();

 private:
  struct Source;
  static void serveRequest(void* request, void* harness);
  void answer(void* request);
  static void onEventsMessage(WebKitUserContentManager*, void* result, void* harness);
  static void onLoggingMessage(WebKitUserContentManager*, void* result, void* harness);

  int width_;
  int height_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* contentManager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::map<std::string, std::vector<std::uint8_t>> sources_;
  std::map<std::string, int> requestCounts_;
  std::set<std::string> held_;
  std::vector<std::pair<std::string, void*>> waiting_;  // held requests, each with a reference
  std::vector<std::string> requestedURIs_;
  std::vector<PageEvent> events_;
  std::vector<std::string> logs_;
};

// PNG bytes of a picture painted by the callback on a white ARGB surface of the given size.
std::vector<std::uint8_t> makePng(int width, int height, const std::function<void(cairo_t*)>& paint);

// The annotation and redaction settings a load payload carries, with nothing to redact and no
// watermark: what a freshly opened editor sends unless a test says otherwise.
nlohmann::json defaultAnnotationSettings();

}  // namespace pictova::testing
