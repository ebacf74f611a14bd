// Cloud files: the provider by path, the placeholder state and freeing space.
#include "index/cloud.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>

#include "base/app_error.h"

namespace vemra::index {
namespace {

struct ProviderMark {
  std::string_view text; // searched in the lower-cased path
  std::string_view name;
};

// Tested in this order; the first that appears anywhere in the path decides.
constexpr std::array<ProviderMark, 6> kProviderMarks = {{
    {"mobile documents", "iCloud"},
    {"icloud", "iCloud"},
    {"onedrive", "OneDrive"},
    {"dropbox", "Dropbox"},
    {"google drive", "Google Drive"},
    {"googledrive", "Google Drive"},
}};

// The program and its arguments before the path: "+U" marks the file unpinned and "-P" clears
// its pinned mark, which asks the cloud service to drop the local copy.
constexpr std::array<std::string_view, 3> kFreeCommand = {"attrib", "+U", "-P"};

// Bytes as UTF-8 text (ill-formed sequences become U+FFFD) without white space at either end.
std::string trimmed_text(std::string_view bytes) {
  return std::string(trim_white_space(path_text(bytes)));
}

} // namespace

std::optional<std::string> cloud_provider(std::string_view path) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(path_text(path));
  text.toLower(icu::Locale::getRoot());
  std::string lower;
  text.toUTF8String(lower);
  for (const ProviderMark& mark : kProviderMarks) {
    if (lower.find(mark.text) != std::string::npos)
      return std::string(mark.name);
  }
  return std::nullopt;
}

std::optional<CloudInfo> cloud_info(const std::string& path, const CloudServices& services) {
  const bool can_free = services.runner != nullptr;
  std::optional<std::string> provider = cloud_provider(path);
  auto meta = services.metadata.read(path, platform::FollowLinks::Yes);
  if (!meta) {
    if (provider)
      return CloudInfo{std::move(*provider), false, can_free};
    return std::nullopt;
  }
  const bool online_only = platform::is_online_only(services.attributes.attributes(path));
  if (provider)
    return CloudInfo{std::move(*provider), online_only, can_free};
  if (online_only)
    return CloudInfo{std::string(kUnknownProvider), true, can_free};
  return std::nullopt;
}

vemra::expected<void, std::string> make_online_only(const std::string& path,
                                                    const CloudServices& services) {
  std::optional<CloudInfo> info = cloud_info(path, services);
  if (!info)
    return vemra::unexpected(std::string(kNotCloudText));
  if (info->online_only)
    return vemra::unexpected(std::string(kAlreadyOnlineOnlyText));
  if (services.runner == nullptr)
    return vemra::unexpected(std::string(kCannotFreeHereText));

  std::vector<std::string> argv(kFreeCommand.begin(), kFreeCommand.end());
  argv.push_back(path);
  auto ran = services.runner->run(argv);
  if (!ran)
    return vemra::unexpected(ran.error().message());
  if (!ran->succeeded())
    return vemra::unexpected(trimmed_text(ran->errors));
  return {};
}

} // namespace vemra::index
