/* The floor for bench/desktop: a bare GTK window with a WebKitGTK view that
 * shows a note's text as it is, from a custom scheme. Usage: floor NOTE */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* Set once in main before the page is loaded, then only read by serve; it is held until the
   process ends. */
static GBytes* page;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    /* The stream takes its own reference to the bytes, so page stays valid for another request,
       such as a reload. */
    GInputStream* stream = g_memory_input_stream_new_from_bytes(page);
    webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(page), "text/html");
    g_object_unref(stream);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gchar* text = NULL;
    gsize length = 0;
    if (argc < 2 || !g_file_get_contents(argv[1], &text, &length, NULL)) {
        g_printerr("usage: floor NOTE\n");
        return 2;
    }
    gchar* escaped = g_markup_escape_text(text, (gssize)length);
    /* The app's scrollbar style: GTK's own overlay scrollbar fades out over
     * seconds after the page shows, and a long note would keep this window
     * changing on screen until then. */
    gchar* html = g_strconcat("<!doctype html><html><head><style>"
                              "::-webkit-scrollbar{width:10px;height:10px}::-webkit-scrollbar-track{background:transparent}"
                              "::-webkit-scrollbar-thumb{background:#3f3f46;border-radius:9999px}</style></head>"
                              "<body style=\"background:#09090b;color:#fafafa\">"
                              "<pre style=\"white-space:pre-wrap;font:14px/1.7 monospace\">",
                              escaped, "</pre></body></html>", NULL);
    page = g_bytes_new_take(html, strlen(html));
    g_free(escaped);
    g_free(text);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
