/*
 * Paths are first turned into URIs and launched only in that form, so a path without one fails
 * before GIO is asked to launch anything.
 */
#include "platform/launcher.h"

#include "platform/gio_handles.h"

namespace vemra::platform {

vemra::expected<std::string, std::string> file_uri(const std::string& path) {
  GError* raw = nullptr;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
  GErrorPtr error(raw);
  if (!uri)
    return vemra::unexpected(error_text(error.get(), "the path cannot be written as a URI"));
  return std::string(uri.get());
}

vemra::expected<void, std::string> open_uri_with_default_application(const std::string& uri) {
  GError* raw = nullptr;
  // No launch context: the application starts on the display and in the environment of ours.
  gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
  // Owns the error from here on, so each return frees it; after a successful launch raw is still
  // null and nothing is freed.
  GErrorPtr error(raw);
  if (!launched)
    return vemra::unexpected(error_text(error.get(), "the file could not be opened"));
  return {};
}

vemra::expected<void, std::string> open_with_default_application(const std::string& path) {
  auto uri = file_uri(path);
  if (!uri)
    return vemra::unexpected(uri.error());
  return open_uri_with_default_application(*uri);
}

} // namespace vemra::platform
