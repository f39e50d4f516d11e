/* Watches what the X server shows, for bench/desktop.
 *
 *   screen_watch settle QUIET_MS TIMEOUT_MS -- COMMAND [ARGS...]
 *     starts COMMAND, prints "pid N", then "settled MS": the time from the
 *     start until the screen last changed, once it has not changed for
 *     QUIET_MS. COMMAND is left running.
 *   screen_watch key X Y W H TIMEOUT_MS
 *     types one letter through the XTest extension and prints "changed MS":
 *     the time until the pixels of the rectangle change.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static uint64_t checksum(Display* dpy, int x, int y, int w, int h) {
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!image) return 0;
    uint64_t sum = 1469598103934665603ull;
    size_t size = (size_t)image->bytes_per_line * (size_t)image->height;
    const unsigned char* bytes = (const unsigned char*)image->data;
    for (size_t i = 0; i < size; i += 3) sum = (sum ^ bytes[i]) * 1099511628211ull;
    XDestroyImage(image);
    return sum;
}

static int settle(Display* dpy, int quietMs, int timeoutMs, char** command) {
    int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
    uint64_t last = checksum(dpy, 0, 0, w, h);
    double start = nowMs();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(command[0], command);
        perror("screen_watch: exec");
        _exit(127);
    }
    printf("pid %d\n", (int)pid);
    fflush(stdout);
    double changed = -1;
    for (;;) {
        usleep(100 * 1000);
        double t = nowMs();
        uint64_t sum = checksum(dpy, 0, 0, w, h);
        if (sum != last) {
            last = sum;
            changed = t;
        }
        if (changed >= 0 && t - changed >= quietMs) break;
        if (t - start >= timeoutMs) {
            printf("timeout\n");
            return 1;
        }
    }
    printf("settled %.0f\n", changed - start);
    return 0;
}

static int key(Display* dpy, int x, int y, int w, int h, int timeoutMs) {
    uint64_t before = checksum(dpy, x, y, w, h);
    KeyCode code = XKeysymToKeycode(dpy, XK_x);
    double start = nowMs();
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
    for (;;) {
        double t = nowMs();
        if (checksum(dpy, x, y, w, h) != before) {
            printf("changed %.0f\n", t - start);
            return 0;
        }
        if (t - start >= timeoutMs) {
            printf("timeout\n");
            return 1;
        }
        usleep(5 * 1000);
    }
}

int main(int argc, char** argv) {
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "screen_watch: cannot open display\n");
        return 2;
    }
    if (argc >= 6 && strcmp(argv[1], "settle") == 0 && strcmp(argv[4], "--") == 0)
        return settle(dpy, atoi(argv[2]), atoi(argv[3]), argv + 5);
    if (argc == 7 && strcmp(argv[1], "key") == 0)
        return key(dpy, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    fprintf(stderr, "usage: screen_watch settle QUIET_MS TIMEOUT_MS -- COMMAND... | key X Y W H TIMEOUT_MS\n");
    return 2;
}
