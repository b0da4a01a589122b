// Starts the tray program RUNS times, each in a fresh HOME, and measures how long after the
// start both default shortcuts (Control+Alt+Super+4 and +5) are held on the X server: another
// client's grab of them is refused from then on. Usage: pictova-bench-hotkeys PICTOVA [RUNS]
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool refused = false;
int onError(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) refused = true;
  return 0;
}

// True when another client holds the combination (our own grab of it is refused).
bool heldElsewhere(Display* display, KeySym keysym) {
  const unsigned modifiers = ControlMask | Mod1Mask | Mod4Mask;
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  refused = false;
  XGrabKey(display, keycode, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  const bool held = refused;
  if (!held) XUngrabKey(display, keycode, modifiers, DefaultRootWindow(display));
  XSync(display, False);
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PICTOVA [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetErrorHandler(onError);
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    g_autofree gchar* home = g_dir_make_tmp("pictova-bench-XXXXXX", nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      setenv("HOME", home, 1);
      for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        setenv(name, (std::string(home) + "/" + name).c_str(), 1);
      execl(argv[1], argv[1], static_cast<char*>(nullptr));
      _exit(127);
    }
    bool grabbed = false;
    while (!grabbed && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      grabbed = heldElsewhere(display, XK_4) && heldElsewhere(display, XK_5);
      if (!grabbed) usleep(2000);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(home);
    if (!grabbed) {
      std::fprintf(stderr, "run %d: the shortcuts were not grabbed within a minute\n", run + 1);
      return 1;
    }
    std::printf("run %d: %.3f s\n", run + 1, seconds);
    times.push_back(seconds);
  }
  double sum = 0;
  for (double t : times) sum += t;
  std::printf("start to shortcuts grabbed: mean %.3f s, best %.3f s over %d runs\n", sum / runs,
              *std::min_element(times.begin(), times.end()), runs);
  XCloseDisplay(display);
  return 0;
}
