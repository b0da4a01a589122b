// A window for the program tests that shows a PNG file 1:1 at an exact place on the screen,
// outside the window manager's care. Prints "ready" once drawn and runs until killed.
// Usage: pictova-image-window FILE X Y
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

gboolean drawn(GtkWidget*, cairo_t*, gpointer) {
  static bool told = false;
  if (!told) {
    told = true;
    std::printf("ready\n");
    std::fflush(stdout);
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE X Y\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!picture) {
    std::fprintf(stderr, "%s\n", error->message);
    g_error_free(error);
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_title(GTK_WINDOW(window), "pictova image window");
  GtkWidget* image = gtk_image_new_from_pixbuf(picture);
  g_object_unref(picture);
  gtk_container_add(GTK_CONTAINER(window), image);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  g_signal_connect_after(image, "draw", G_CALLBACK(drawn), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
