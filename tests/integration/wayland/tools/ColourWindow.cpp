// A plain toplevel for the Wayland tests: filled with one colour, titled as asked, managed by the
// compositor like any application window. Prints "ready" once drawn and runs until killed.
// Usage: pictova-colour-window RRGGBB TITLE
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Colour {
  double red, green, blue;
};

gboolean draw(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* colour = static_cast<const Colour*>(data);
  cairo_set_source_rgb(cr, colour->red, colour->green, colour->blue);
  cairo_paint(cr);
  static bool told = false;
  if (!told) {
    told = true;
    std::printf("ready\n");
    std::fflush(stdout);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RRGGBB TITLE\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  const unsigned long rgb = std::strtoul(argv[1], nullptr, 16);
  Colour colour{double((rgb >> 16) & 0xff) / 255, double((rgb >> 8) & 0xff) / 255, double(rgb & 0xff) / 255};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[2]);
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(draw), &colour);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
