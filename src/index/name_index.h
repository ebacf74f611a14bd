// File names held in memory for the name condition of a search: which files have a name that
// holds every term as a substring, with ASCII letters matched without regard to case (as SQLite's
// LIKE matches them). Three-byte sequences of the folded names, hashed into a fixed number of
// buckets, point to the names holding them, so a term of three bytes or more is looked up instead
// of tested against every name; every candidate is then tested, so a shared bucket costs only a
// few more tests.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::index {

class NameIndex {
public:
  // Empties the index; add every file, then finish() before the first lookup.
  void clear();
  void add(std::int64_t id, std::string_view name);
  void finish();

  // The ids, in the order they were added, of the files whose name holds every text of `texts`
  // (texts the caller has checked: well-formed UTF-8 without NUL). No text at all matches nothing.
  std::vector<std::int64_t> containing_all(std::span<const std::string> texts) const;

  std::size_t size() const { return ids_.size(); }

private:
  std::string_view folded_name(std::size_t i) const;
  // The names holding every trigram of `needle` (at least three bytes, folded), as name indexes.
  std::vector<std::uint32_t> trigram_candidates(std::string_view needle) const;

  std::vector<std::int64_t> ids_;
  std::vector<std::uint32_t> starts_; // where each folded name begins in folded_, plus the end
  std::string folded_;
  // Bucket b's names are postings_[bucket_starts_[b]] up to postings_[bucket_starts_[b + 1]],
  // ascending and each once.
  std::vector<std::uint32_t> bucket_starts_;
  std::vector<std::uint32_t> postings_;
};

// Whether `texts` can be matched by NameIndex exactly as LIKE matches them: well-formed UTF-8
// without NUL (a NUL ends a LIKE pattern early).
bool name_index_can_match(std::span<const std::string> texts);

} // namespace vemra::index
