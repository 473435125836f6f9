#pragma once
// Owning pointers for GLib and GObject handles.

#include <glib-object.h>

#include <memory>

namespace pelmor::webview {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace pelmor::webview
