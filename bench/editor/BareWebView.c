/* The smallest WebKitGTK program: one window with one web view showing a short page. Its memory,
 * with its web process, is what any program that shows a WebKitGTK page pays at least; the editor
 * bench compares the program's idle memory with it. Prints "ready <pid>" once the page has loaded,
 * then runs until it is killed. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("ready %d\n", (int)getpid());
  fflush(stdout);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 600);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body style=\"margin:0;background:#f4f4f6\">"
                            "<canvas id=c width=800 height=400></canvas>"
                            "<script>var g=document.getElementById('c').getContext('2d');"
                            "g.fillStyle='#40a5d2';g.fillRect(40,40,720,320);</script></body></html>",
                            "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
