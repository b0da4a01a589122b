#include "capture/portal/PortalScreenshot.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <utility>

#include <gio/gio.h>

#include "capture/portal/PortalPicture.h"
#include "foundation/Log.h"

namespace pictova {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// How long the portal has to say whether it is there (activation included).
constexpr int kAvailableMilliseconds = 5000;
// Closing a request that ran out of time; the Screenshot call's own limit lies this much past
// the grab's deadline.
constexpr int kCloseMilliseconds = 1000;

// The portal's response codes.
constexpr std::uint32_t kResponseSuccess = 0;
constexpr std::uint32_t kResponseCancelled = 1;

bool fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

// The bus given, or the session bus.
portal::ObjectPtr<GDBusConnection> busOrSession(GDBusConnection* bus, std::string* error) {
  if (bus) return portal::ObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(bus)));
  GError* raw = nullptr;
  portal::ObjectPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  const portal::ErrorPtr failure(raw);
  if (!session) fail(error, "no session bus: " + (failure ? log::printable(failure->message) : "unknown reason"));
  return session;
}

// What a failed call to the portal means for the user.
std::string tooLate(std::chrono::milliseconds deadline) {
  const auto seconds = std::chrono::duration<double>(deadline).count();
  return "the desktop portal did not answer within " + fmt::format("{:g}", seconds) +
         (seconds == 1 ? " second" : " seconds");
}

std::string callFailure(const GError* failure, std::chrono::milliseconds deadline) {
  if (!failure) return "the desktop portal did not answer";
  if (g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    return "no desktop portal on the session bus (org.freedesktop.portal.Desktop)";
  }
  if (g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
      g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY) ||
      g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
      g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS)) {
    return "the desktop portal offers no screenshots";
  }
  if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) {
    return tooLate(deadline);
  }
  if (g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED))
    return "the desktop portal refused the screenshot";
  return "the desktop portal failed: " + log::printable(failure->message);
}

// A token for one request, unique in this process: the request's object path is made of the
// caller's bus name and this token, so that we can listen for its answer before asking.
std::string nextToken() {
  static std::atomic<unsigned> counter{0};
  return "pictova_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

std::string requestPath(GDBusConnection* bus, const std::string& token) {
  // ":1.42" becomes "1_42".
  std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) : "";
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// A main context of our own, the calling thread's default while it lives: the call's reply,
// the Response signal and the deadline are dispatched there, and nowhere else.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~PrivateContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

  GMainContext* get() const { return context_; }
  // Runs what is ready without waiting (the callbacks that end a subscription or a call).
  void drain() const {
    while (g_main_context_iteration(context_, FALSE)) {
    }
  }

 private:
  GMainContext* context_;
};

// A deadline on the private context; removed with the holder.
class ContextTimer {
 public:
  ContextTimer(GMainContext* context, unsigned milliseconds, bool* expired)
      : source_(g_timeout_source_new(milliseconds)) {
    g_source_set_callback(
        source_,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        expired, nullptr);
    g_source_attach(source_, context);
  }
  ~ContextTimer() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  ContextTimer(const ContextTimer&) = delete;
  ContextTimer& operator=(const ContextTimer&) = delete;

 private:
  GSource* source_;
};

// One subscription to a request's Response signal; ended with the holder.
class ResponseSubscription {
 public:
  struct Answer {
    bool received = false;
    std::uint32_t code = 2;
    portal::VariantPtr results;
  };

  ResponseSubscription(GDBusConnection* bus, const std::string& path, Answer* answer)
      : bus_(bus),
        id_(g_dbus_connection_signal_subscribe(bus, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
                                               G_DBUS_SIGNAL_FLAGS_NONE, &ResponseSubscription::onResponse, answer,
                                               nullptr)) {}
  ~ResponseSubscription() { g_dbus_connection_signal_unsubscribe(bus_, id_); }
  ResponseSubscription(const ResponseSubscription&) = delete;
  ResponseSubscription& operator=(const ResponseSubscription&) = delete;

 private:
  static void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    if (answer->received || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer->code, &results);
    answer->results.reset(results);
    answer->received = true;
  }

  GDBusConnection* bus_;
  guint id_;
};

// The reply to the Screenshot call itself (the request's path), which comes before the answer.
struct CallReply {
  bool done = false;
  std::string handle;
  portal::ErrorPtr failure;
};

void onScreenshotReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reply = static_cast<CallReply*>(data);
  GError* raw = nullptr;
  const portal::VariantPtr value(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  reply->failure.reset(raw);
  if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(o)"))) {
    const gchar* handle = nullptr;
    g_variant_get(value.get(), "(&o)", &handle);
    reply->handle = handle;
  }
  reply->done = true;
}

void closeRequest(GDBusConnection* bus, const std::string& path) {
  GError* raw = nullptr;
  const portal::VariantPtr ignored(
      g_dbus_connection_call_sync(bus, kPortalName, path.c_str(), kRequestInterface, "Close", nullptr, nullptr,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCloseMilliseconds, nullptr, &raw));
  const portal::ErrorPtr failure(raw);
  if (failure) PLOG_DEBUG("Closing the portal request {} failed: {}", path, log::printable(failure->message));
}

}  // namespace

bool PortalScreenshot::available(GDBusConnection* bus, std::string* error) {
  const auto connection = busOrSession(bus, error);
  if (!connection) return false;
  GError* raw = nullptr;
  const portal::VariantPtr reply(g_dbus_connection_call_sync(
      connection.get(), kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kScreenshotInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kAvailableMilliseconds, nullptr, &raw));
  const portal::ErrorPtr failure(raw);
  if (!reply) return fail(error, callFailure(failure.get(), std::chrono::milliseconds(kAvailableMilliseconds)));
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  const portal::VariantPtr version(boxed);
  if (!g_variant_is_of_type(version.get(), G_VARIANT_TYPE_UINT32) || g_variant_get_uint32(version.get()) == 0)
    return fail(error, "the desktop portal offers no screenshots");
  return true;
}

PortalScreenshot::PortalScreenshot(GDBusConnection* bus)
    : bus_(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr) {}

void PortalScreenshot::setDeadlines(std::chrono::milliseconds quick, std::chrono::milliseconds interactive) {
  quick_ = quick;
  interactive_ = interactive;
}

std::optional<PixelBuffer> PortalScreenshot::grab(bool interactive, std::string* error, Outcome* outcome) {
  Outcome ignored = Outcome::failed;
  Outcome& result = outcome ? *outcome : ignored;
  result = Outcome::failed;
  if (!bus_) bus_ = busOrSession(nullptr, error);
  if (!bus_) return std::nullopt;
  GDBusConnection* bus = bus_.get();

  const std::chrono::milliseconds deadlineTime = interactive ? interactive_ : quick_;
  // The call's own time limit is a little longer, so that the deadline always comes first and
  // closes the request.
  const int milliseconds = int(std::clamp<std::chrono::milliseconds::rep>(deadlineTime.count(), 1, INT_MAX / 2));
  const PrivateContext context;
  const std::string token = nextToken();
  std::string path = requestPath(bus, token);

  // Listen before asking: the answer may come before the call's own reply.
  ResponseSubscription::Answer answer;
  auto subscription = std::make_unique<ResponseSubscription>(bus, path, &answer);
  bool expired = false;
  const ContextTimer deadline(context.get(), unsigned(milliseconds), &expired);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(interactive));
  CallReply reply;
  const portal::ObjectPtr<GCancellable> cancellable(g_cancellable_new());
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kScreenshotInterface, "Screenshot",
                         g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                         milliseconds + kCloseMilliseconds, cancellable.get(), onScreenshotReply, &reply);

  while (!expired && !answer.received) {
    if (reply.done && reply.handle.empty()) break;  // the call itself failed
    if (reply.done && reply.handle != path) {
      // A portal older than handle tokens names another path: follow it.
      PLOG_DEBUG("The portal answers on {} rather than {}", reply.handle, path);
      path = reply.handle;
      subscription = std::make_unique<ResponseSubscription>(bus, path, &answer);
    }
    g_main_context_iteration(context.get(), TRUE);
  }

  // End what is still under way, and let its callbacks run while what they touch is alive.
  if (!reply.done) g_cancellable_cancel(cancellable.get());
  if (expired && !answer.received) closeRequest(bus, path);
  subscription.reset();
  while (!reply.done) g_main_context_iteration(context.get(), TRUE);
  context.drain();

  if (!answer.received) {
    if (reply.done && reply.handle.empty() && reply.failure &&
        !g_error_matches(reply.failure.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      fail(error, callFailure(reply.failure.get(), deadlineTime));
    } else {
      fail(error, tooLate(deadlineTime));
    }
    return std::nullopt;
  }
  if (answer.code == kResponseCancelled) {
    result = Outcome::cancelled;
    fail(error, "the screenshot was cancelled");
    return std::nullopt;
  }
  if (answer.code != kResponseSuccess) {
    result = Outcome::refused;
    fail(error, interactive ? "the desktop portal could not take the screenshot"
                            : "the desktop did not allow a screenshot without asking");
    return std::nullopt;
  }
  const gchar* uri = nullptr;
  if (!answer.results || !g_variant_lookup(answer.results.get(), "uri", "&s", &uri) || !uri) {
    fail(error, "the desktop portal's answer holds no picture");
    return std::nullopt;
  }
  auto pixels = takePortalPicture(uri, error);
  if (pixels) result = Outcome::captured;
  return pixels;
}

}  // namespace pictova
