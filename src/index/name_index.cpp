// The in-memory name index. Folding only ASCII letters keeps UTF-8 intact, so a substring of the
// folded bytes is a substring of characters, as LIKE compares them.
#include "index/name_index.h"
#include "base/ascii.h"

#include <algorithm>

#include <unicode/utf8.h>

namespace vemra::index {
namespace {

char fold(char c) {
  return ascii_lower(c);
}

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = fold(c);
  return out;
}

constexpr unsigned kBucketBits = 18;
constexpr std::uint32_t kBuckets = 1u << kBucketBits;

// The bucket of the three bytes at s[i].
std::uint32_t bucket_at(std::string_view s, std::size_t i) {
  const std::uint32_t gram = static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])) << 16 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + 1])) << 8 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + 2]));
  return (gram * 2654435761u) >> (32 - kBucketBits);
}

} // namespace

void NameIndex::clear() {
  ids_.clear();
  starts_.clear();
  folded_.clear();
  bucket_starts_.clear();
  postings_.clear();
}

void NameIndex::add(std::int64_t id, std::string_view name) {
  ids_.push_back(id);
  starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
  for (char c : name)
    folded_ += fold(c);
}

void NameIndex::finish() {
  starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
  // Two passes over the names: count each bucket's names, then place them, so the postings are
  // one array. A name lands in a bucket once however many of its trigrams share it.
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  std::vector<std::uint32_t> last(kBuckets, kNone);
  const auto n = static_cast<std::uint32_t>(ids_.size());
  auto each_bucket_once = [&](auto&& visit) {
    std::fill(last.begin(), last.end(), kNone);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::string_view name = folded_name(i);
      for (std::size_t at = 0; at + 3 <= name.size(); ++at) {
        const std::uint32_t b = bucket_at(name, at);
        if (last[b] != i) {
          last[b] = i;
          visit(b, i);
        }
      }
    }
  };
  std::vector<std::uint32_t> counts(kBuckets + 1, 0);
  each_bucket_once([&](std::uint32_t b, std::uint32_t) { ++counts[b + 1]; });
  for (std::uint32_t b = 0; b < kBuckets; ++b)
    counts[b + 1] += counts[b];
  bucket_starts_ = counts;
  postings_.assign(counts[kBuckets], 0);
  each_bucket_once([&](std::uint32_t b, std::uint32_t i) { postings_[counts[b]++] = i; });
}

std::string_view NameIndex::folded_name(std::size_t i) const {
  return std::string_view(folded_).substr(starts_[i], starts_[i + 1] - starts_[i]);
}

std::vector<std::uint32_t> NameIndex::trigram_candidates(std::string_view needle) const {
  struct Range {
    std::uint32_t begin;
    std::uint32_t end;
  };
  std::vector<Range> lists;
  for (std::size_t at = 0; at + 3 <= needle.size(); ++at) {
    const std::uint32_t b = bucket_at(needle, at);
    if (bucket_starts_[b] == bucket_starts_[b + 1])
      return {};
    lists.push_back({bucket_starts_[b], bucket_starts_[b + 1]});
  }
  std::sort(lists.begin(), lists.end(),
            [](const Range& a, const Range& b) { return a.end - a.begin < b.end - b.begin; });
  std::vector<std::uint32_t> out(postings_.begin() + lists[0].begin,
                                 postings_.begin() + lists[0].end);
  // The next two shortest lists narrow the rarest one well enough; the substring test that follows
  // decides.
  for (std::size_t l = 1; l < lists.size() && l < 3 && !out.empty(); ++l) {
    std::vector<std::uint32_t> kept;
    std::set_intersection(out.begin(), out.end(), postings_.begin() + lists[l].begin,
                          postings_.begin() + lists[l].end, std::back_inserter(kept));
    out = std::move(kept);
  }
  return out;
}

std::vector<std::int64_t> NameIndex::containing_all(std::span<const std::string> texts) const {
  std::vector<std::int64_t> out;
  if (texts.empty())
    return out;
  std::vector<std::string> needles;
  for (const std::string& t : texts)
    needles.push_back(folded(t));
  // The longest needle is looked up; every needle is then tested on its candidates.
  std::sort(needles.begin(), needles.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  auto holds_all = [&](std::size_t i) {
    const std::string_view name = folded_name(i);
    return std::all_of(needles.begin(), needles.end(), [&](const std::string& n) {
      return name.find(n) != std::string_view::npos;
    });
  };
  if (needles.front().size() >= 3) {
    for (std::uint32_t i : trigram_candidates(needles.front())) {
      if (holds_all(i))
        out.push_back(ids_[i]);
    }
  } else {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (holds_all(i))
        out.push_back(ids_[i]);
    }
  }
  return out;
}

bool name_index_can_match(std::span<const std::string> texts) {
  for (const std::string& t : texts) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(t.data());
    const auto length = static_cast<std::int32_t>(t.size());
    if (t.size() > 0x7FFFFFFF)
      return false;
    std::int32_t i = 0;
    while (i < length) {
      UChar32 c = 0;
      U8_NEXT(s, i, length, c);
      if (c <= 0)
        return false; // ill-formed (negative) or NUL
    }
  }
  return true;
}

} // namespace vemra::index
