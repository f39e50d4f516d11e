/* The floor for bench/startup: a bare GTK window with a WebKitGTK view that
 * loads an almost empty page from a custom scheme, and traces its start-up
 * steps and its first frame exactly as Folioray does under
 * FOLIORAY_TRACE_STARTUP. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* The empty inner div gives root a childElementCount of 1, so the check in loadChanged passes
   without any page script having to fill it. */
static const char kPage[] = "<!doctype html><html><body><div id=\"root\"><div></div></div></body></html>";

/* Wall-clock microseconds divided by 1000 give milliseconds, so these lines can be set against
   times taken in another process on the same machine. */
static void step(const char* name, const char* detail) {
    fprintf(stderr, "folioray-trace: %s %.1f%s%s\n", name, g_get_real_time() / 1000.0, detail ? " " : "", detail ? detail : "");
}

static void serve(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    gint64 start = g_get_monotonic_time();
    /* The minus 1 keeps the string's closing NUL out of the page; no destroy function is passed
       because kPage is static. */
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
    webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
    g_object_unref(stream);
    char detail[256];
    /* The time covers only building the stream and handing it over, not the web process reading
       it. */
    snprintf(detail, sizeof detail, "%s %zu B in %.3f ms", webkit_uri_scheme_request_get_path(request), sizeof kPage - 1,
             (g_get_monotonic_time() - start) / 1000.0);
    step("served", detail);
}

static void painted(GObject* source, GAsyncResult* result, gpointer data) {
    (void)source; (void)result; (void)data;
    step("first-frame", NULL);
}

static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    /* Indexed by WebKitLoadEvent, so the order must follow the enum: WEBKIT_LOAD_COMMITTED is 2
       and picks "load-committed". */
    static const char* const kSteps[] = {"load-started", "load-redirected", "load-committed", "load-finished"};
    (void)data;
    step(kSteps[event], NULL);
    if (event != WEBKIT_LOAD_FINISHED) return;
    /* Looks every 2 ms until root has a child, then waits two animation frames: the first callback
       runs before its frame is painted, the second only in the following one. The awaited promise
       delays painted until then. */
    webkit_web_view_call_async_javascript_function(
        view,
        "await new Promise((done) => { const check = () => document.getElementById('root')?.childElementCount"
        " ? requestAnimationFrame(() => requestAnimationFrame(done)) : setTimeout(check, 2); check(); }); return true;",
        -1, NULL, NULL, NULL, NULL, painted, NULL);
}

static void webProcess(WebKitWebContext* context, gpointer data) {
    (void)context; (void)data;
    step("web-process-launch", NULL);
}

int main(int argc, char** argv) {
    step("main", NULL);
    gtk_init(&argc, &argv);
    step("gtk-ready", NULL);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
    /* Connected before the view exists, so the launch of its web process cannot be missed. */
    g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(webProcess), NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    GtkWidget* view = webkit_web_view_new();
    step("view-created", NULL);
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
    gtk_widget_show_all(window);
    step("host-ready", NULL);
    gtk_main();
    return 0;
}
