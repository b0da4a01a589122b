/*
 * Starts helper programs through GLib and looks at the X display for UI tests. runChild and
 * focusedWindow depend on the main loop turning while a child runs, because the child may need
 * answers from windows or selections in this very process. BackgroundChild instead leaves its
 * program running after handing it its input, until the object goes. FocusWindow combines GTK's
 * view of focus with the X server's, which it gets by running xdotool through runChild.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <csignal>

#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// On failure this records a non-fatal test failure and returns null, so callers must check the
// pointer before using it.
GSubprocess* spawn(const std::vector<std::string>& argv, GSubprocessFlags flags) {
  std::vector<const char*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(args.data(), flags, &error);
  if (error) {
    ADD_FAILURE() << "cannot start " << argv.front() << ": " << error->message;
    g_error_free(error);
  }
  return process;
}

struct Communication {
  bool done = false;
  GBytes* output = nullptr;
};

}  // namespace

ChildResult runChild(const std::vector<std::string>& argv, const std::vector<std::uint8_t>& input) {
  ChildResult result;
  const auto flags = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDIN_PIPE);
  GSubprocess* process = spawn(argv, flags);
  if (!process) return result;
  Communication communication;
  // g_bytes_new copies the input, and the pending operation holds its own reference, so ours can
  // be dropped right after the call.
  GBytes* stdinBytes = g_bytes_new(input.data(), input.size());
  g_subprocess_communicate_async(
      process, stdinBytes, nullptr,
      [](GObject* source, GAsyncResult* asyncResult, gpointer data) {
        auto* state = static_cast<Communication*>(data);
        g_subprocess_communicate_finish(G_SUBPROCESS(source), asyncResult, &state->output, nullptr, nullptr);
        state->done = true;
      },
      &communication);
  g_bytes_unref(stdinBytes);
  result.finished = runMainLoopUntil([&] { return communication.done; }, 20.0);
  if (!result.finished) {
    g_subprocess_force_exit(process);
    // The kill makes the pending communication complete; this second wait lets its callback write
    // into the local state while that still exists. finished stays false.
    runMainLoopUntil([&] { return communication.done; }, 5.0);
  }
  if (communication.output) {
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(communication.output, &size));
    result.output.assign(bytes, bytes + size);
    g_bytes_unref(communication.output);
  }
  // The exit status has a meaning only after a normal exit. A program ended by a signal or by the
  // deadline keeps -1.
  if (result.finished && g_subprocess_get_if_exited(process)) result.exitStatus = g_subprocess_get_exit_status(process);
  g_object_unref(process);
  return result;
}

BackgroundChild::BackgroundChild(const std::vector<std::string>& argv, const std::vector<std::uint8_t>& input) {
  process_ = spawn(argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
  if (!process_) return;
  GOutputStream* in = g_subprocess_get_stdin_pipe(process_);
  gsize written = 0;
  g_output_stream_write_all(in, input.data(), input.size(), &written, nullptr, nullptr);
  // Closing the pipe gives the program its end of input; one that reads stdin to the end goes on
  // only after this.
  g_output_stream_close(in, nullptr, nullptr);
}

void BackgroundChild::pause() {
  if (process_) g_subprocess_send_signal(process_, SIGSTOP);
}

void BackgroundChild::resume() {
  if (process_) g_subprocess_send_signal(process_, SIGCONT);
}

BackgroundChild::~BackgroundChild() {
  if (!process_) return;
  resume();
  g_subprocess_force_exit(process_);
  // Waiting after the kill means the process has ended before the destructor returns.
  g_subprocess_wait(process_, nullptr, nullptr);
  g_object_unref(process_);
}

FocusWindow::FocusWindow(std::uint32_t rgb) : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), rgb_(rgb) {
  // Our own reference keeps the pointer valid through gtk_widget_destroy, until the destructor's
  // unref.
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), "Pictova test: focused window");
  gtk_widget_set_app_paintable(window_, TRUE);
  // The colour travels inside the callback's data pointer, so nothing needs freeing. 0xffd800
  // becomes red 255/255, green 216/255 and blue 0.
  g_signal_connect(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                     const auto rgb = static_cast<std::uint32_t>(GPOINTER_TO_UINT(data));
                     cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                                          (rgb & 0xff) / 255.0);
                     cairo_paint(cr);
                     // TRUE ends the signal here, so GTK's own drawing does not cover the colour.
                     return TRUE;
                   }),
                   GUINT_TO_POINTER(rgb));
  gtk_window_fullscreen(GTK_WINDOW(window_));
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

FocusWindow::~FocusWindow() {
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

bool FocusWindow::waitUntilFocused() {
  return runMainLoopUntil([&] {
    // The cheap GTK check comes first: focusedWindow starts a process and turns the main loop
    // again inside this one.
    if (!gtk_window_is_active(GTK_WINDOW(window_))) return false;
    const auto focused = focusedWindow();
    return focused && *focused == xid();
  });
}

unsigned long FocusWindow::xid() const { return xidOf(window_); }

std::optional<unsigned long> focusedWindow() {
  const ChildResult result = runChild({"xdotool", "getwindowfocus"});
  // This also covers a program that did not start or was killed, as both leave -1.
  if (result.exitStatus != 0) return std::nullopt;
  return std::stoul(result.outputText());
}

unsigned long xidOf(GtkWidget* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  // Before the widget is realised it has no GdkWindow, which gives 0.
  return gdkWindow ? gdk_x11_window_get_xid(gdkWindow) : 0;
}

bool clipboardOwned() {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // With False, XInternAtom creates a missing atom, so the owner query gets a real one.
  return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) != None;
}

std::pair<int, int> screenOrigin(GtkWidget* window) {
  int x = 0;
  int y = 0;
  if (GdkWindow* gdkWindow = gtk_widget_get_window(window)) gdk_window_get_origin(gdkWindow, &x, &y);
  return {x, y};
}

}  // namespace pictova::testing
