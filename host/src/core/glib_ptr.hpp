#pragma once

#include <memory>
#include <utility>

#include <glib-object.h>

namespace folioray {

// Owners for GLib handles: every handle the host holds is released by one of
// these, never by hand.

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
struct GErrorFree {
    void operator()(GError* e) const {
        if (e) g_error_free(e);
    }
};
struct GBytesUnref {
    void operator()(GBytes* b) const {
        if (b) g_bytes_unref(b);
    }
};
struct GHashTableUnref {
    void operator()(GHashTable* t) const {
        if (t) g_hash_table_unref(t);
    }
};
struct GMainLoopUnref {
    void operator()(GMainLoop* l) const {
        if (l) g_main_loop_unref(l);
    }
};
struct GListFree {
    void operator()(GList* l) const { g_list_free(l); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;
// A list whose elements are borrowed: only the list itself is freed.
using GListPtr = std::unique_ptr<GList, GListFree>;

// Takes over a reference the caller already owns.
template <class T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference of our own (for objects borrowed from a callback).
template <class T>
GObjectPtr<T> retain(T* object) {
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// The GError** a GLib call fills, handed to `target` when the call returns:
//   GErrorPtr error;
//   if (!g_file_get_contents(path, &text, &size, out(error))) …
class GErrorOut {
public:
    explicit GErrorOut(GErrorPtr& target) : target_(target) {}
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;
    ~GErrorOut() { target_.reset(raw_); }
    operator GError**() { return &raw_; }

private:
    GErrorPtr& target_;
    GError* raw_ = nullptr;
};

inline GErrorOut out(GErrorPtr& target) { return GErrorOut(target); }

// A main-loop source (timeout, signal watch) removed when its owner goes.
class SourceId {
public:
    SourceId() = default;
    explicit SourceId(guint id) : id_(id) {}
    SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    SourceId& operator=(SourceId&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~SourceId() { reset(); }

    // Removes the source unless it has already gone (a one-shot source that
    // fired must call released() first).
    void reset() {
        if (id_) g_source_remove(std::exchange(id_, 0));
    }
    // The source ended by itself (returned G_SOURCE_REMOVE).
    void released() { id_ = 0; }
    explicit operator bool() const { return id_ != 0; }

private:
    guint id_ = 0;
};

}  // namespace folioray
