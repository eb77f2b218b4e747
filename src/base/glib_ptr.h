#pragma once

#include <glib-object.h>

#include <memory>

namespace lumaquill {

// unique_ptr owners of GLib memory and references: g_autoptr frees only at the end of a scope
// (a compiler cleanup attribute), so it can be no member, return value or moved argument.
template <auto Free>
struct GFree {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};

template <typename T, auto Free>
using GPtr = std::unique_ptr<T, GFree<Free>>;

template <typename T>
using GObjectPtr = GPtr<T, g_object_unref>;
using GErrorPtr = GPtr<GError, g_error_free>;
using GCharPtr = GPtr<char, g_free>;
using GBytesPtr = GPtr<GBytes, g_bytes_unref>;
using GUriPtr = GPtr<GUri, g_uri_unref>;
using GVariantPtr = GPtr<GVariant, g_variant_unref>;
using GVariantIterPtr = GPtr<GVariantIter, g_variant_iter_free>;
using GMainLoopPtr = GPtr<GMainLoop, g_main_loop_unref>;

// A list of strings the list and the strings of which are the caller's (GTK's file names).
inline void free_string_list(GSList* list) { g_slist_free_full(list, g_free); }
using GStringListPtr = GPtr<GSList, free_string_list>;

// A list of URIs the list and the URIs of which are the caller's (a server's listening URIs).
inline void free_uri_list(GSList* list) {
  g_slist_free_full(list, [](gpointer uri) { g_uri_unref(static_cast<GUri*>(uri)); });
}
using GUriListPtr = GPtr<GSList, free_uri_list>;

// A GClosureNotify that lets go of the reference handed to a signal handler as its data.
inline void unref_closure_data(gpointer data, GClosure*) { g_object_unref(data); }

// Lends an owner to a `GError**` parameter: g_foo(..., out(error)). The owner takes the error
// when the full expression ends, so it is read from the next statement on.
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& owner) : owner_(owner) {}
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() { owner_.reset(error_); }
  operator GError**() { return &error_; }

 private:
  GErrorPtr& owner_;
  GError* error_ = nullptr;
};

inline GErrorOut out(GErrorPtr& owner) { return GErrorOut(owner); }

}  // namespace lumaquill
