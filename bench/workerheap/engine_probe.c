/* Runs the preview worker's built script in a bare JavaScriptCore context,
 * hands it notes as the page does, and prints after each what the engine's
 * heap keeps after a full collection and what the process holds. Usage:
 * engine_probe WORKER_SCRIPT NOTE... */
#include <JavaScriptCore/JavaScript.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Exported by the library, declared in a header it does not install. */
void JSSynchronousGarbageCollectForDebugging(JSContextRef);

static char* slurp(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(2);
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    rewind(f);
    char* text = malloc((size_t)n + 1);
    if (fread(text, 1, (size_t)n, f) != (size_t)n) exit(2);
    text[n] = 0;
    fclose(f);
    return text;
}

static int run(JSGlobalContextRef context, const char* source) {
    JSStringRef script = JSStringCreateWithUTF8CString(source);
    JSValueRef exception = NULL;
    JSEvaluateScript(context, script, NULL, NULL, 1, &exception);
    JSStringRelease(script);
    if (!exception) return 1;
    JSStringRef text = JSValueToStringCopy(context, exception, NULL);
    char message[1000];
    JSStringGetUTF8CString(text, message, sizeof message);
    JSStringRelease(text);
    fprintf(stderr, "script error: %s\n", message);
    return 0;
}

static long statusField(const char* field) {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    size_t length = strlen(field);
    while (f && fgets(line, sizeof line, f))
        if (!strncmp(line, field, length)) value = atol(line + length);
    if (f) fclose(f);
    return value;
}

static double seconds(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* One line on stderr: label, processor and wall seconds since start, anonymous resident kB.
 * With JSC_logGC set the engine logs its collections there too, so the
 * heap's size after this one comes just before the line. */
static double started;

static void report(JSGlobalContextRef context, const char* label) {
    JSSynchronousGarbageCollectForDebugging(context);
    fprintf(stderr, "%s\t%.2f\t%.2f\t%ld\n", label, seconds(CLOCK_PROCESS_CPUTIME_ID),
            seconds(CLOCK_MONOTONIC) - started, statusField("RssAnon:"));
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: engine_probe WORKER_SCRIPT NOTE...\n");
        return 2;
    }
    started = seconds(CLOCK_MONOTONIC);
    JSGlobalContextRef context = JSGlobalContextCreate(NULL);
    /* What a dedicated worker offers the script; timers run when the queue is drained. */
    if (!run(context, "var self = globalThis; var queue = [];"
                      "function setTimeout(run) { queue.push(run); return queue.length; }"
                      "function clearTimeout() {}"
                      "var performance = { now: () => Date.now() };"
                      "var posted = 0; function postMessage() { posted++; }"
                      "var console = { log() {}, warn() {}, error(...a) { throw new Error(a.join(' ')); } };"
                      "function drain() { while (queue.length) queue.shift()(); }"))
        return 1;
    if (!run(context, slurp(argv[1]))) return 1;
    report(context, "script loaded");
    JSObjectRef global = JSContextGetGlobalObject(context);
    JSStringRef name = JSStringCreateWithUTF8CString("note");
    for (int i = 2; i < argc; i++) {
        JSStringRef note = JSStringCreateWithUTF8CString(slurp(argv[i]));
        JSObjectSetProperty(context, global, name, JSValueMakeString(context, note), 0, NULL);
        JSStringRelease(note);
        if (!run(context, "self.onmessage({ data: { type: 'reset', version: 1, text: note } }); drain(); note = null;"))
            return 1;
        report(context, argv[i]);
    }
    /* What the allocator gives back once the work is done. */
    sleep(6);
    report(context, "6 s later");
    JSStringRelease(name);
    JSGlobalContextRelease(context);
    return 0;
}
