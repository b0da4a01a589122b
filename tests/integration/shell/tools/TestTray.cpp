// A small system tray for tests, the host side of the freedesktop system tray protocol: owns the
// _NET_SYSTEM_TRAY_S<n> selection, announces itself to the screen's clients, and embeds each
// icon that asks to dock (XEmbed, through GtkSocket) in a row of its window. Appends "ready" to
// the file given as its argument once it owns the selection, and "docked" once per icon; then
// runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <cstdio>
#include <string>

namespace {

constexpr long kRequestDock = 0;

struct Tray {
  GtkWidget* row = nullptr;
  Atom opcode = 0;
  std::string report;
};

void append(const std::string& file, const char* line) {
  if (FILE* out = std::fopen(file.c_str(), "a")) {
    std::fprintf(out, "%s\n", line);
    std::fclose(out);
  }
}

GdkFilterReturn onEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  auto* event = static_cast<XEvent*>(native);
  if (event->type != ClientMessage || event->xclient.message_type != tray->opcode ||
      event->xclient.data.l[1] != kRequestDock)
    return GDK_FILTER_CONTINUE;
  GtkWidget* socket = gtk_socket_new();
  gtk_widget_set_size_request(socket, 24, 24);
  gtk_box_pack_start(GTK_BOX(tray->row), socket, FALSE, FALSE, 0);
  gtk_widget_show(socket);
  gtk_socket_add_id(GTK_SOCKET(socket), static_cast<Window>(event->xclient.data.l[2]));
  append(tray->report, "docked");
  return GDK_FILTER_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s REPORT-FILE\n", argv[0]);
    return 2;
  }
  Tray tray;
  tray.report = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "pictova test tray");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 32);
  tray.row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_container_add(GTK_CONTAINER(window), tray.row);
  // Dark, as trays are, so that a light symbolic icon shows.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background: #303030; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_show_all(window);

  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Window own = GDK_WINDOW_XID(gtk_widget_get_window(window));
  const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, selectionName.c_str(), False);
  tray.opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  long horizontal = 0;
  XChangeProperty(display, own, XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&horizontal), 1);
  gdk_window_add_filter(gtk_widget_get_window(window), onEvent, &tray);
  XSetSelectionOwner(display, selection, own, CurrentTime);
  if (XGetSelectionOwner(display, selection) != own) {
    std::fprintf(stderr, "another tray owns %s\n", selectionName.c_str());
    return 1;
  }
  XClientMessageEvent announce{};
  announce.type = ClientMessage;
  announce.window = DefaultRootWindow(display);
  announce.message_type = XInternAtom(display, "MANAGER", False);
  announce.format = 32;
  announce.data.l[0] = CurrentTime;
  announce.data.l[1] = static_cast<long>(selection);
  announce.data.l[2] = static_cast<long>(own);
  XSendEvent(display, DefaultRootWindow(display), False, StructureNotifyMask, reinterpret_cast<XEvent*>(&announce));
  XFlush(display);
  append(tray.report, "ready");
  gtk_main();
  return 0;
}
