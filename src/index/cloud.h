// Cloud files: which cloud service holds a file (told from its path), whether it is an online-only
// placeholder now, and freeing its local space by making it online-only again. Works on paths
// only and leaves the library alone: the next scan records a file's new state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "platform/file_attributes.h"
#include "platform/file_metadata.h"
#include "platform/process.h"

namespace vemra::index {

// Where a file lies in the cloud. JSON (with the file's id): {"id", "provider", "onlineOnly",
// "canFree"} in this order.
struct CloudInfo {
  // "iCloud", "OneDrive", "Dropbox", "Google Drive", or kUnknownProvider.
  std::string provider;
  // The file is an online-only placeholder now.
  bool online_only = false;
  // make_online_only may free it: only where the platform has a program for that.
  bool can_free = false;

  friend bool operator==(const CloudInfo&, const CloudInfo&) = default;
};

// The provider of a placeholder whose path names no known service.
inline constexpr std::string_view kUnknownProvider = "the cloud";

// The failures of make_online_only that need nothing done; the application counts a text holding
// "not in a cloud folder" or "already online only" as skipped, not as a problem.
inline constexpr std::string_view kNotCloudText = "that file is not in a cloud folder";
inline constexpr std::string_view kAlreadyOnlineOnlyText = "that file is already online only";
// Where no program frees a cloud file's local copy (Linux has none).
inline constexpr std::string_view kCannotFreeHereText =
    "freeing the space of a cloud file is not possible on this system";

// The platform services of cloud files.
struct CloudServices {
  const platform::FileMetadataReader& metadata;
  const platform::FileAttributeProvider& attributes;
  // Runs the system's "attrib" program; none where the platform has no program that frees a
  // cloud file's space (this one), which makes can_free false.
  const platform::ProcessRunner* runner = nullptr;
};

// The service the path names (Unicode lower-case text searched anywhere, the first of iCloud,
// OneDrive, Dropbox, Google Drive that matches), or none.
std::optional<std::string> cloud_provider(std::string_view path);

// The file's cloud facts, following links; none when it is no cloud file (no service in its path
// and not a placeholder). A file that cannot be read but whose path names a service is a local
// copy of that service.
std::optional<CloudInfo> cloud_info(const std::string& path, const CloudServices& services);

// Asks the cloud service to drop the file's local copy by running "attrib" with "+U", "-P" and
// the path. Fails, as text, with kNotCloudText, kAlreadyOnlineOnlyText, kCannotFreeHereText, the
// system's reason when the program cannot start, or its trimmed standard error when it exits with
// another code than 0.
vemra::expected<void, std::string> make_online_only(const std::string& path,
                                                    const CloudServices& services);

} // namespace vemra::index
