#include "platform/file_manager.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/gio_handles.h"
#include "platform/launcher.h"

namespace vemra::platform {

namespace {

// The interface's reply came, or its request was taken in but not answered in time (the file
// manager is still starting): both count as shown.
bool file_manager_showed(const std::string& uri) {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr bus_error(raw);
  if (!bus)
    return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  raw = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus.get(), kFileManagerName, kFileManagerPath, kFileManagerName,
                                  "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, kFileManagerCallTimeoutMs, nullptr, &raw);
  GErrorPtr error(raw);
  if (reply) {
    g_variant_unref(reply);
    return true;
  }
  return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
}

// The file manager's call, and the folder opened where it failed.
vemra::expected<void, std::string> show_or_open_folder(const std::string& path,
                                                       const std::string& uri) {
  if (file_manager_showed(uri))
    return {};
  std::string parent = std::filesystem::path(path).parent_path().string();
  return open_with_default_application(parent.empty() ? std::string("/") : parent);
}

} // namespace

vemra::expected<void, std::string> reveal_in_file_manager(const std::string& path) {
  auto uri = file_uri(path);
  if (!uri)
    return vemra::unexpected(uri.error());
  // The call can take up to its time-out while the file manager starts; the caller (the one
  // command thread) does not wait for it. What happens after the hand-off is the desktop's, so a
  // failure of both ways there has no one to be told to.
  try {
    std::thread([path, uri = *uri] {
      try {
        (void)show_or_open_folder(path, uri);
      } catch (...) {
        // An exception leaving a detached thread would end the process.
      }
    }).detach();
    return {};
  } catch (const std::system_error&) {
    // No thread to be had: the hand-off runs here, as it must happen at all.
    return show_or_open_folder(path, *uri);
  }
}

} // namespace vemra::platform
