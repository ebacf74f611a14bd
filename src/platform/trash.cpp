/*
 * Passes one path to GIO's trash call and turns its GError into a plain string, with two deleters
 * that let unique_ptr release the GLib objects.
 */
#include "platform/trash.h"

#include <gio/gio.h>

#include <memory>

namespace vemra::platform {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

} // namespace

vemra::expected<void, std::string> trash_file(const std::string& path) {
  std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(path.c_str()));
  GError* raw_error = nullptr;
  if (g_file_trash(file.get(), nullptr, &raw_error))
    return {};
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (error == nullptr || error->message == nullptr)
    return vemra::unexpected(std::string("the trash did not take the file"));
  // The message is copied into the string before the error that owns it is freed.
  return vemra::unexpected(std::string(error->message));
}

} // namespace vemra::platform
