// Owners of the GLib objects that the GIO services hold for one call.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace vemra::platform {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};

template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

// The error's message, or `fallback` when it has none.
inline std::string error_text(const GError* error, const char* fallback) {
  return error && error->message ? std::string(error->message) : std::string(fallback);
}

} // namespace vemra::platform
