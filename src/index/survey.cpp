/*
 * Tallies a folder's documents in a single pass over the walker's entries, putting the tests on
 * name and extension ahead of the metadata read.
 */
#include "index/survey.h"

#include "index/kinds.h"
#include "index/scanner.h"

namespace vemra::index {

Survey survey_folder(const std::string& path, std::uint32_t limit, const platform::FileSystem& fs) {
  Survey survey;
  if (!fs.walker.can_list(path)) {
    survey.unreadable = true;
    return survey;
  }
  auto walk = fs.walker.walk(path);
  platform::WalkEntry entry;
  std::uint32_t looked_at = 0;
  while (walk->next(entry)) {
    if (entry.is_error())
      continue;
    // Tested before counting, so a folder of exactly `limit` entries is not capped: with limit 2,
    // only a third non-error entry sets the flag.
    if (looked_at == limit) {
      survey.capped = true;
      break;
    }
    ++looked_at;
    if (entry.type != platform::EntryType::File)
      continue;
    if (is_ignored_name(entry.name()))
      continue;
    if (kind_from_extension(entry.path) == DocKind::Other)
      continue;
    // A document whose metadata cannot be read still counts, only not as online-only.
    auto meta = fs.metadata.read(entry.path, platform::FollowLinks::No);
    // `meta` is tested first because its size is added below.
    if (meta && platform::is_online_only(fs.attributes.attributes(entry.path))) {
      ++survey.online_only;
      survey.online_only_bytes += meta->size;
    }
    ++survey.documents;
  }
  return survey;
}

} // namespace vemra::index
