/*
 * Starts an Xvfb server and makes it the display of this process, then adds monitors, openbox and
 * a compositing manager as the options ask, and finally connects GTK to it. The constructor runs
 * the whole sequence; the first step that fails fills error_ and ends it, so callers check ready()
 * before anything else. The environment is set before the window manager and compositor start
 * because they inherit it. Test windows are children whose output is read through a pipe, while
 * the screen queries each open a short connection of their own through name_.
 */
#include "PrivateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/TestProcesses.h"

// POSIX leaves this declaration to the program. It is read at each spawn, so children get the
// variables that start() has set.
extern char** environ;

namespace pictova::testing {
namespace {

// Shared by all instances, because GTK is initialised once per process while a test program may
// create several displays. It is set only after success, so a failed attempt does not send the
// next instance down the wrong branch.
bool gtkInitialised = false;

// A connection to the server, asked for again while a busy machine refuses it; none after ten
// seconds.
Display* openConnection(const std::string& name) {
  Display* display = nullptr;
  // Each try overwrites display, so after the wait it holds the connection or null. The caller
  // closes it.
  pollUntil([&] { return (display = XOpenDisplay(name.c_str())) != nullptr; }, 10.0);
  return display;
}

}  // namespace

// start() runs in the body, not as the initialiser of ready_: server_ and the other members
// declared after ready_ get their defaults later, which would wipe what start() had stored.
PrivateDisplay::PrivateDisplay(PrivateDisplayOptions options) : options_(std::move(options)) { ready_ = start(); }

// Finds argv[0] through PATH, so argv needs at least the program name. Returns the child's pid or
// -1. With stdoutFd the child's output goes to a pipe whose read end belongs to the caller;
// otherwise it is discarded.
pid_t PrivateDisplay::spawn(const std::vector<std::string>& argv, int* stdoutFd) {
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the spawn call; the cast only satisfies the
  // C signature.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (stdoutFd) {
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (stdoutFd) {
    // The parent must drop its copy of the write end, or a reader would never see end of file when
    // the child exits without printing.
    close(pipeFds[1]);
    *stdoutFd = pipeFds[0];
  }
  return rc == 0 ? pid : -1;
}

bool PrivateDisplay::start() {
  // -noreset: without it the server resets when its last client leaves, and refuses connections
  // meanwhile, which is what happens between closing the probe below and GTK's own connection.
  const TestXServer server =
      startTestXServer(std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24",
                       {"-noreset", "-nolisten", "tcp", "+extension", "RANDR", "+extension", "Composite"});
  server_ = server.pid;
  Display* probe = nullptr;
  if (!server.display.empty()) {
    name_ = server.display;
    probe = openConnection(name_);
  }
  if (!probe) {
    // A negative pid means no server process; otherwise it started but gave no display name or
    // refused connections until the wait ran out.
    error_ = server_ < 0 ? "cannot start Xvfb" : "Xvfb did not come up";
    return false;
  }
  // These must precede the children and GTK, which read them at startup. Removing WAYLAND_DISPLAY
  // and naming the x11 backend keeps a developer's Wayland session out, and NO_AT_BRIDGE stops GTK
  // from reaching for the accessibility bus.
  setenv("DISPLAY", name_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  if (options_.scale > 1)
    setenv("GDK_SCALE", std::to_string(options_.scale).c_str(), 1);
  else
    unsetenv("GDK_SCALE");
  if (!options_.monitors.empty()) {
    const Window root = DefaultRootWindow(probe);
    XRRScreenResources* resources = XRRGetScreenResources(probe, root);
    for (std::size_t i = 0; i < options_.monitors.size(); ++i) {
      const PixelRect& rect = options_.monitors[i];
      // The first monitor takes over the server's one output, so the automatic monitor goes.
      XRRMonitorInfo* monitor = XRRAllocateMonitor(probe, i == 0 ? 1 : 0);
      const std::string monitorName = "TEST-" + std::to_string(i);
      monitor->name = XInternAtom(probe, monitorName.c_str(), False);
      monitor->x = rect.x;
      monitor->y = rect.y;
      monitor->width = rect.width;
      monitor->height = rect.height;
      // An inch is 25.4 mm and 96 pixels, so the size in mm is pixels * 254 / 960 in whole
      // numbers: 1920 pixels give 508.
      monitor->mwidth = rect.width * 254 / 960;  // 96 dpi
      monitor->mheight = rect.height * 254 / 960;
      monitor->primary = i == 0;
      // Only the first monitor was allocated with room for an output, so the index test also
      // guards this write.
      if (i == 0 && resources && resources->noutput > 0) monitor->outputs[0] = resources->outputs[0];
      XRRSetMonitor(probe, root, monitor);
      XRRFreeMonitors(monitor);
    }
    if (resources) XRRFreeScreenResources(resources);
    // Waits until the server has handled the monitor requests, so that openbox and GTK find the
    // final layout.
    XSync(probe, False);
    monitorHolder_ = probe;
  } else {
    XCloseDisplay(probe);
  }
  if (options_.windowManager) {
    windowManager_ = spawn({"openbox", "--sm-disable"});
    Display* check = openConnection(name_);
    if (!check) {
      error_ = "cannot connect to " + name_ + " to wait for openbox";
      return false;
    }
    const Atom supporting = XInternAtom(check, "_NET_SUPPORTING_WM_CHECK", False);
    // A window manager that follows EWMH sets this property on the root window once it runs. While
    // it is absent the count is zero and polling goes on.
    const bool up = pollUntil(
        [&] {
          Atom type;
          int format;
          unsigned long count, remaining;
          unsigned char* data = nullptr;
          XGetWindowProperty(check, DefaultRootWindow(check), supporting, 0, 1, False, AnyPropertyType, &type,
                             &format, &count, &remaining, &data);
          if (data) XFree(data);
          return count > 0;
        },
        10.0);
    XCloseDisplay(check);
    if (!up) {
      error_ = "openbox did not start";
      return false;
    }
  }
  if (!options_.compositor.empty()) {
    compositor_ = spawn(options_.compositor);
    // A compositing manager owns the screen's _NET_WM_CM_S0 selection once it is running.
    Display* check = openConnection(name_);
    if (!check) {
      error_ = "cannot connect to " + name_ + " to wait for the compositor";
      return false;
    }
    const Atom selection = XInternAtom(check, "_NET_WM_CM_S0", False);
    // A compositor that could not be spawned fails at once instead of using up the ten seconds.
    const bool up = compositor_ > 0 && pollUntil([&] { return XGetSelectionOwner(check, selection) != None; }, 10.0);
    XCloseDisplay(check);
    if (!up) {
      error_ = options_.compositor.front() + " did not start";
      return false;
    }
  }
  if (!gtkInitialised) {
    // Has to come before GTK is initialised, which is when GDK picks its backend.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
      error_ = "GTK cannot open " + name_;
      return false;
    }
    gtkInitialised = true;
  } else {
    // Initialising GTK again would keep the first display, so a later instance opens its own
    // server and makes that the default.
    GdkDisplay* display = gdk_display_open(name_.c_str());
    if (!display) {
      error_ = "GDK cannot open " + name_;
      return false;
    }
    gdk_display_manager_set_default_display(gdk_display_manager_get(), display);
  }
  return true;
}

unsigned long PrivateDisplay::showWindow(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{PICTOVA_TEST_WINDOW};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int fd = -1;
  const pid_t pid = spawn(argv, &fd);
  if (pid < 0) return 0;
  // Recorded before the output is read, so the destructor stops the child even if it never
  // announces a window.
  windows_.push_back(pid);
  char buffer[64] = {};
  std::size_t used = 0;
  // "ready 0x…" arrives once the window is mapped and drawn.
  while (used < sizeof(buffer) - 1) {
    // The line may arrive in pieces, so reads append until a newline, end of file, an error or 63
    // bytes. The last byte stays zero and terminates the text for sscanf.
    const ssize_t n = read(fd, buffer + used, sizeof(buffer) - 1 - used);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
    if (std::string(buffer, used).find('\n') != std::string::npos) break;
  }
  close(fd);
  unsigned long id = 0;
  if (std::sscanf(buffer, "ready %lx", &id) != 1) return 0;
  // Give the window manager a moment to frame and stack it.
  std::this_thread::sleep_for(std::chrono::milliseconds(options_.windowManager ? 300 : 50));
  return id;
}

int PrivateDisplay::run(const std::string& command) const {
  // The assignment names this server even while a test has changed the process's own DISPLAY.
  const std::string line = "DISPLAY=" + name_ + " " + command;
  return std::system(line.c_str());
}

std::vector<std::uint32_t> PrivateDisplay::screenPixels(const PixelRect& area) const {
  std::vector<std::uint32_t> pixels;
  Display* display = XOpenDisplay(name_.c_str());
  if (!display) return pixels;
  // The area has to lie wholly on the screen: the X server answers a request beyond it with a
  // BadMatch error.
  XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (image) {
    for (int y = 0; y < area.height; ++y)
      for (int x = 0; x < area.width; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixels;
}

std::optional<std::array<int, 4>> PrivateDisplay::frameExtents(unsigned long window) const {
  Display* display = XOpenDisplay(name_.c_str());
  if (!display) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::optional<std::array<int, 4>> extents;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
      data && count == 4 && format == 32) {
    // Xlib hands out format 32 values as C longs, 8 bytes each on 64-bit Linux. Read as 32-bit
    // integers, extents of 1, 1, 20, 5 would come out as 1, 0, 1, 0.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    extents = std::array<int, 4>{static_cast<int>(values[0]), static_cast<int>(values[1]),
                                 static_cast<int>(values[2]), static_cast<int>(values[3])};
  }
  if (data) XFree(data);
  XCloseDisplay(display);
  return extents;
}

// Clients stop before the compositor and window manager that serve them; the loop then handles the
// GLib events already waiting, without blocking for new ones.
PrivateDisplay::~PrivateDisplay() {
  for (auto pid : windows_) stopChild(pid);
  stopChild(compositor_);
  stopChild(windowManager_);
  // GDK cannot let go of a display cleanly and ends the process when its server goes away, so
  // the server stays until the process ends; it was started to die with us.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace pictova::testing
