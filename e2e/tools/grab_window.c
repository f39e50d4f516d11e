/* Saves what the X server shows inside the app's main window (the top-level
 * window titled "Folioray", dialogs on top of it included) as a PNG. The
 * end-to-end tests use it instead of WebDriver's page capture: it shows the
 * real window, header bar and native dialogs, and it does not depend on how
 * the web view composites. Usage: grab_window OUT.png [TITLE] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <string.h>

static Window best;
static unsigned long bestArea;

static void findLargest(Display* dpy, Window w, const char* title) {
    char* name = NULL;
    Window transientFor = 0;
    if (XFetchName(dpy, w, &name) && name) {
        XWindowAttributes a;
        if (strcmp(name, title) == 0 && !XGetTransientForHint(dpy, w, &transientFor) &&
            XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) {
            unsigned long area = (unsigned long)a.width * (unsigned long)a.height;
            if (area > bestArea) {
                best = w;
                bestArea = area;
            }
        }
        XFree(name);
    }
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; i++) findLargest(dpy, children[i], title);
        if (children) XFree(children);
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: grab_window OUT.png [TITLE]\n");
        return 2;
    }
    const char* title = argc > 2 ? argv[2] : "Folioray";
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "grab_window: cannot open display\n");
        return 2;
    }
    Window root = DefaultRootWindow(dpy);
    findLargest(dpy, root, title);
    if (!best) {
        fprintf(stderr, "grab_window: no window titled %s\n", title);
        return 1;
    }
    XWindowAttributes a;
    XGetWindowAttributes(dpy, best, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy, best, root, 0, 0, &x, &y, &child);
    // Read from the root window so that dialogs above the main window are in the picture.
    XImage* image = XGetImage(dpy, root, x, y, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!image) {
        fprintf(stderr, "grab_window: XGetImage failed\n");
        return 1;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, a.width, a.height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int row = 0; row < a.height; row++) {
        for (int col = 0; col < a.width; col++) {
            unsigned long p = XGetPixel(image, col, row);
            guchar* out = pixels + row * stride + col * 3;
            out[0] = (guchar)((p & image->red_mask) >> 16);
            out[1] = (guchar)((p & image->green_mask) >> 8);
            out[2] = (guchar)(p & image->blue_mask);
        }
    }
    GError* error = NULL;
    int ok = gdk_pixbuf_save(pixbuf, argv[1], "png", &error, NULL);
    if (!ok) fprintf(stderr, "grab_window: %s\n", error ? error->message : "cannot save");
    g_clear_error(&error);
    g_object_unref(pixbuf);
    XDestroyImage(image);
    XCloseDisplay(dpy);
    return ok ? 0 : 1;
}
