#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "app/AppDelegate.h"
#include "app/BeautifyCommand.h"
#include "app/CaptureCommand.h"
#include "app/CommandLine.h"
#include "app/DisplaySession.h"
#include "app/TextCommand.h"
#include "capture/wayland/WaylandScreenAccess.h"
#include "capture/x11/X11DisplayHandle.h"
#include "foundation/AppVersion.h"
#include "foundation/ChildEnvironment.h"
#include "foundation/FreedMemory.h"
#include "text/OpenMpThreadLimit.h"
#include "ui/PermissionsWindow.h"

int main(int argc, char** argv) {
  // Before anything opens a display: capture uses Xlib from worker threads.
  pictova::x11::initThreads();
  pictova::returnLargeBlocksAtOnce();
  using pictova::CommandLine;
  // Text recognition must run single-threaded inside; this may start the program again.
  pictova::restartWithOpenMpThreadLimit(argv);
  // WebKit's memory pressure monitor wakes every few seconds to read /proc and the cgroup files;
  // a tray program waiting for its shortcut must not use the processor. The editor pages are
  // small and WebKit still frees them when an editor closes.
  pictova::child_environment::setForThisProcessOnly("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1");
  const CommandLine line = CommandLine::parse(argc, argv);
  switch (line.action) {
    case CommandLine::Action::Version:
      std::printf("pictova %s\n", pictova::versionString().c_str());
      return 0;
    case CommandLine::Action::Help:
      std::fputs(CommandLine::helpText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Invalid:
      std::fprintf(stderr, "pictova: %s (see pictova --help)\n", line.error.c_str());
      return 2;
    case CommandLine::Action::Subcommand:
      // Each command takes its own name as argv[0], like a program of its own.
      if (line.subcommand == "capture") return pictova::runCaptureCommand(argc - 1, argv + 1);
      if (line.subcommand == "text") return pictova::runTextCommand(argc - 1, argv + 1);
      if (line.subcommand == "beautify") return pictova::runBeautifyCommand(argc - 1, argv + 1);
      std::fprintf(stderr, "pictova: unknown command '%s'\n", line.subcommand.c_str());
      return 2;
    case CommandLine::Action::Run:
    case CommandLine::Action::Command:
      // Commands go to the running program, which this start becomes when there is none.
      break;
  }

  // The windows use the session's own display system: Wayland where the screen is copied there,
  // X11 otherwise.
  const pictova::DisplaySessionChoice choice = pictova::chooseDisplaySession();
  if (!choice.session) {
    std::fprintf(stderr, "pictova: %s\n", choice.problem.c_str());
    // Started from the desktop's menu nobody reads that line: the permissions window says it too,
    // where a window can be shown at all.
    gdk_set_allowed_backends("wayland");
    if (gtk_init_check(&argc, &argv)) {
      pictova::PermissionsWindow window;
      window.showPermissions(pictova::waylandPermissionsText(choice.problem));
      while (window.visible()) gtk_main_iteration();
    }
    return 1;
  }
  gdk_set_allowed_backends(choice.session->gdkBackend());
  if (!gtk_init_check(&argc, &argv)) {
    if (choice.session->route != pictova::CaptureRoute::X11) {
      std::fprintf(stderr, "pictova: cannot connect to the Wayland display\n");
      return 1;
    }
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "pictova: cannot open the X11 display%s%s; start Pictova inside an X11 or Wayland session\n",
                 display && *display ? " " : " (DISPLAY is not set)", display && *display ? display : "");
    return 1;
  }
  pictova::AppDelegate app(*choice.session);
  return app.run(argc, argv);
}
