// Starts the tray program RUNS times, each in a fresh HOME, and measures three moments after the
// start: both default shortcuts (Control+Alt+Super+4 and +5) held on the X server (another
// client's grab of them is refused from then on), the status item registered with the tray
// host (this program plays the StatusNotifierWatcher on the session bus), and the first editor
// prewarmed (its line in the program's log). Usage: pictova-bench-hotkeys PICTOVA [RUNS]
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Xlib's error handler takes no user data, so onError reports to heldElsewhere through this
// global.
bool refused = false;

// Replaces Xlib's default handler, which would end the program at the first refused grab.
// BadAccess is the server's answer to a combination held by another client; other errors are
// passed over.
int onError(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) refused = true;
  return 0;
}

// True when another client holds the combination (our own grab of it is refused).
bool heldElsewhere(Display* display, KeySym keysym) {
  // Mod1 is usually Alt and Mod4 Super. A grab conflicts only with one of the same key and
  // modifiers, so these must equal the program's own combination.
  const unsigned modifiers = ControlMask | Mod1Mask | Mod4Mask;
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  refused = false;
  XGrabKey(display, keycode, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  // XGrabKey only queues a request. The round trip brings a possible error to onError before the
  // flag is read; without it the flag would still be false.
  XSync(display, False);
  const bool held = refused;
  // A grab that succeeded has to be given back at once, or the program under test would be refused
  // its own shortcut. The XSync after it makes sure the server has handled the release.
  if (!held) XUngrabKey(display, keycode, modifiers, DefaultRootWindow(display));
  XSync(display, False);
  return held;
}

// The tray host's side of the StatusNotifierItem protocol, as much as an item needs to register.
constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "</interface></node>";

// Filled by the D-Bus callbacks and read by main. Both run on the main thread, since the callbacks
// fire only inside g_main_context_iteration, so no lock is needed.
struct Watcher {
  std::optional<Clock::time_point> registered;
  bool owned = false;
};

// Keeps the time of the first item registration in a run and ignores later ones. Each call gets an
// empty reply, which fits both methods, as neither declares an output.
void onMethod(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
              GDBusMethodInvocation* invocation, gpointer data) {
  auto* watcher = static_cast<Watcher*>(data);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0 && !watcher->registered) watcher->registered = Clock::now();
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* onProperty(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                     gpointer) {
  // Tells the item that a tray host is there, so it has no reason to hold back its registration.
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // The remaining property is the list of items, answered with an empty string array.
  return g_variant_new_strv(nullptr, 0);
}

// Reads the whole log afresh on each call. A file that doesn't exist yet reads as empty and gives
// false, so the caller can simply poll.
bool logHas(const std::filesystem::path& file, const char* text) {
  std::ifstream in(file);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  return log.find(text) != std::string::npos;
}

// Collects one moment over all runs. print() needs at least one value; main calls it only after
// every run, and there is at least one, has succeeded.
struct Summary {
  const char* name;
  std::vector<double> seconds;
  void print() const {
    double sum = 0;
    for (double s : seconds) sum += s;
    std::printf("start to %s: mean %.3f s, best %.3f s over %zu runs\n", name, sum / seconds.size(),
                *std::min_element(seconds.begin(), seconds.end()), seconds.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PICTOVA [RUNS]\n", argv[0]);
    return 2;
  }
  // atoi turns text that isn't a number into 0, which max lifts to one run.
  const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  // Must be in place before the first probe, since a refused grab is an expected answer here.
  XSetErrorHandler(onError);

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  Watcher watcher;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  const GDBusInterfaceVTable vtable{onMethod, onProperty, nullptr, {}};
  // The object is registered before the name is claimed, so an item that sees the name appear can
  // call it at once.
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, &watcher, nullptr,
                                    nullptr);
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer data) { static_cast<Watcher*>(data)->owned = true; }, nullptr,
      &watcher, nullptr);
  // The name is granted through a callback, so the main context has to be turned while waiting.
  // Where a desktop's own watcher holds the name, the request only queues and the program gives up
  // after ten seconds.
  const auto ownDeadline = Clock::now() + std::chrono::seconds(10);
  while (!watcher.owned && Clock::now() < ownDeadline) g_main_context_iteration(nullptr, FALSE);
  if (!watcher.owned) {
    std::fprintf(stderr, "could not own org.kde.StatusNotifierWatcher\n");
    return 1;
  }

  Summary shortcuts{"shortcuts grabbed", {}};
  Summary tray{"tray item registered", {}};
  Summary prewarm{"first editor prewarmed", {}};
  for (int run = 0; run < runs; ++run) {
    g_autofree gchar* home = g_dir_make_tmp("pictova-bench-XXXXXX", nullptr);
    // Must agree with the XDG_CACHE_HOME set in the child, which is a folder of that very name
    // inside the temporary home.
    const auto log = std::filesystem::path(home) / "XDG_CACHE_HOME" / "pictova" / "pictova.log";
    // Cleared before the start time is taken, so a registration from the previous run can't count
    // for this one.
    watcher.registered.reset();
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
      setenv("HOME", home, 1);
      // Inherited XDG variables would win over HOME and lead the program to the user's real
      // settings and cache.
      for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        setenv(name, (std::string(home) + "/" + name).c_str(), 1);
      execl(argv[1], argv[1], static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit skips the parent's exit handlers and doesn't write its
      // buffered output a second time.
      _exit(127);
    }
    std::optional<double> grabbedAt;
    std::optional<double> preparedAt;
    const auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    while ((!grabbedAt || !watcher.registered || !preparedAt) && Clock::now() - start < std::chrono::seconds(60)) {
      // Handles all waiting D-Bus calls without blocking; onMethod sets the tray item's time from
      // in here.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      // Both shortcuts have to be held in the same pass; +5 is probed only once +4 is held.
      if (!grabbedAt && heldElsewhere(display, XK_4) && heldElsewhere(display, XK_5)) grabbedAt = since();
      if (!preparedAt && logHas(log, "editor prewarm ready")) preparedAt = since();
      // The pause keeps the polling from loading the machine it measures, at the cost of times up
      // to about 2 ms late.
      usleep(2000);
    }
    // The child has to be gone before the next run, or its grabs would pass for those of the new
    // process and it could still write into the folder being removed.
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(home);
    // One incomplete run ends the bench, so no mean is printed over partial data.
    if (!grabbedAt || !watcher.registered || !preparedAt) {
      std::fprintf(stderr, "run %d: within a minute: shortcuts %s, tray item %s, prewarm %s\n", run + 1,
                   grabbedAt ? "grabbed" : "NOT grabbed", watcher.registered ? "registered" : "NOT registered",
                   preparedAt ? "ready" : "NOT ready");
      return 1;
    }
    const double trayAt = std::chrono::duration<double>(*watcher.registered - start).count();
    std::printf("run %d: shortcuts %.3f s, tray item %.3f s, editor prewarmed %.3f s\n", run + 1, *grabbedAt, trayAt,
                *preparedAt);
    shortcuts.seconds.push_back(*grabbedAt);
    tray.seconds.push_back(trayAt);
    prewarm.seconds.push_back(*preparedAt);
  }
  shortcuts.print();
  tray.print();
  prewarm.print();
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
  XCloseDisplay(display);
  return 0;
}
