/* The bare host that bench/startup.sh measures the program against: the same web engine with the
 * program's web settings (a web context with its own data folders and the smallest caches, no page
 * cache), one window of the given size showing a blank page, mapped once the page has loaded, as
 * the program shows its main window once the page has drawn. The graphics environment comes from
 * the script, as the program chose it. Built by the script; not shipped.
 *   bare_web_host <data folder> <width> <height> */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdlib.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show_all(GTK_WIDGET(window));
}

int main(int argc, char **argv) {
  if (argc != 4) {
    g_printerr("usage: bare_web_host <data folder> <width> <height>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  gchar *data = g_build_filename(argv[1], "data", NULL);
  gchar *cache = g_build_filename(argv[1], "cache", NULL);
  WebKitWebsiteDataManager *manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  /* Realised but not mapped, as the program's hidden main window is until its page asks. */
  gtk_widget_realize(window);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(view, "<!doctype html><html><head><title></title></head><body></body></html>", NULL);
  gtk_main();
  g_free(data);
  g_free(cache);
  return 0;
}
