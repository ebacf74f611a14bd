/* Loads one local page in a WebKitGTK web view (the engine of the desktop shell) and writes a
 * PNG of its whole height: webkit_snapshot PAGE.html OUT.png [WIDTH]. Run under an X server. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

/* The work runs as callbacks inside GTK's main loop: main starts the load and blocks in gtk_main,
   on_load asks for the snapshot, and on_snapshot writes the PNG and ends the loop. The path has to
   be set before the loop starts, and the status is read only after it ends. */
static const char* out_path;
/* Starts as failure, so a timeout or a failed snapshot exits with 1; only a successful PNG write
   makes it 0. */
static int status = 1;

static void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  GError* error = NULL;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (surface) {
    status = cairo_surface_write_to_png(surface, out_path) == CAIRO_STATUS_SUCCESS ? 0 : 1;
    cairo_surface_destroy(surface);
  } else {
    fprintf(stderr, "snapshot failed: %s\n", error ? error->message : "?");
  }
  gtk_main_quit();
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  /* load-changed also fires for earlier stages such as started and committed, when the page is not
     yet complete. */
  if (event == WEBKIT_LOAD_FINISHED) {
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, NULL, on_snapshot, NULL);
  }
}

static gboolean give_up(gpointer data) {
  (void)data;
  fprintf(stderr, "timed out\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: webkit_snapshot PAGE.html OUT.png [WIDTH]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  out_path = argv[2];
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), argc > 3 ? atoi(argv[3]) : 1000, 900);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  gtk_widget_show_all(window);
  char* uri = g_filename_to_uri(argv[1], NULL, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  /* Ends the wait after 30 seconds if no snapshot has ended the loop by then. */
  g_timeout_add_seconds(30, give_up, NULL);
  gtk_main();
  return status;
}
