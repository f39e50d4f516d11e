/* Asks the app's main window to close, as a window manager's close button
 * does: a WM_DELETE_WINDOW client message to every top-level window titled
 * "Folioray" that is not a dialog. Used by the end-to-end tests, which run on
 * an X server without a window manager. Exits 1 when no window was found. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static int closeMatching(Display* dpy, Window w, Atom protocols, Atom del, const char* title) {
    int sent = 0;
    char* name = NULL;
    Window transientFor = 0;
    if (XFetchName(dpy, w, &name) && name) {
        if (strcmp(name, title) == 0 && !XGetTransientForHint(dpy, w, &transientFor)) {
            XEvent ev;
            memset(&ev, 0, sizeof ev);
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = protocols;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = (long)del;
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, w, False, NoEventMask, &ev);
            sent = 1;
        }
        XFree(name);
    }
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; i++) sent += closeMatching(dpy, children[i], protocols, del, title);
        if (children) XFree(children);
    }
    return sent;
}

int main(int argc, char** argv) {
    const char* title = argc > 1 ? argv[1] : "Folioray";
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "close_window: cannot open display\n");
        return 2;
    }
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    int sent = closeMatching(dpy, DefaultRootWindow(dpy), protocols, del, title);
    XFlush(dpy);
    XCloseDisplay(dpy);
    return sent > 0 ? 0 : 1;
}
