// Word 97 lists: the list and override tables (PlfLst, PlfLfo), and the list decision and label
// of each paragraph with the running numbers of one story.
#include <algorithm>

#include "base/utf8.h"
#include "render/model/list_numbers.h"
#include "render/text/word97/word97_story.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;

// Sizes and offsets are in bytes. The flags byte at offset 26 and the 28-byte step must both fit
// the stored record, or every list after the first is read from the wrong place.
constexpr std::uint64_t kLstfSize = 28;
constexpr std::uint64_t kLstfFlagsAt = 26;
constexpr std::uint8_t kSimpleList = 0x01;
constexpr std::uint64_t kLvlFixedSize = 28;
constexpr std::uint64_t kLvlChpxSizeAt = 24;
constexpr std::uint64_t kLvlPapxSizeAt = 25;
constexpr std::uint64_t kLfoSize = 16;
constexpr std::size_t kLevelsOfList = 9;
// Number formats with a meaning of their own for the decision.
constexpr std::uint8_t kBulletFormat = 23;
constexpr std::uint8_t kNoNumberFormat = 255;
// Units below this in a level text stand for the number of that level.
constexpr char16_t kLevelPlaceholders = 9;

// Reads one variable-length level and moves `at` past it only on success: 28 fixed bytes, two byte
// runs sized by bytes 24 and 25, a 16-bit count, then that many UTF-16 units. With at = 100, runs
// of 4 and 6 bytes and 3 units, the count lies at 138, the text at 140, and `at` becomes 146.
std::optional<DocListLevel> read_level(const ByteReader& area, std::uint64_t& at) {
  if (!area.has(at, kLvlFixedSize))
    return std::nullopt;
  DocListLevel level;
  level.start = *area.i32(at);
  level.format = *area.u8(at + 4);
  const std::uint64_t x =
      at + kLvlFixedSize + *area.u8(at + kLvlChpxSizeAt) + *area.u8(at + kLvlPapxSizeAt);
  auto cch = area.u16(x);
  if (!cch || !area.has(x + 2, 2 * std::uint64_t{*cch}))
    return std::nullopt;
  // The bounds check above limits the reserve to units that exist and lets the loop dereference
  // each read.
  level.text.reserve(*cch);
  for (std::uint64_t i = 0; i < *cch; ++i)
    level.text.push_back(static_cast<char16_t>(*area.u16(x + 2 + 2 * i)));
  at = x + 2 + 2 * std::uint64_t{*cch};
  return level;
}

} // namespace

// A malformed list or override makes the whole result empty; half-read tables are not returned.
std::optional<DocLists> read_doc_lists(Bytes table, std::uint32_t fc_lst, std::uint32_t fc_lfo,
                                       std::uint32_t lcb_lfo) {
  const ByteReader stream(table);
  if (stream.size() < std::max(fc_lst, fc_lfo) || !stream.has(fc_lfo, lcb_lfo))
    return std::nullopt;
  // Leaves room for the 16-bit count and keeps the subtraction below from wrapping. The sum is
  // widened to 64 bits so a huge fc_lst cannot wrap either.
  if (std::uint64_t{fc_lfo} < std::uint64_t{fc_lst} + 2)
    return std::nullopt;
  const ByteReader area(*stream.bytes(fc_lst, std::uint64_t{fc_lfo} - fc_lst));
  const std::uint64_t count = *area.u16(0);
  if (count > kDocMaxLists)
    return std::nullopt;
  DocLists lists;
  lists.lists.reserve(static_cast<std::size_t>(count));
  // The levels follow all fixed records, in list order, so `at` runs on across lists. With 3 lists
  // the first level starts at 2 + 28 * 3 = 86.
  std::uint64_t at = 2 + kLstfSize * count;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t lstf = 2 + kLstfSize * k;
    auto lsid = area.i32(lstf);
    auto flags = area.u8(lstf + kLstfFlagsAt);
    if (!lsid || !flags)
      return std::nullopt;
    DocList list;
    list.lsid = *lsid;
    // A wrong level count here would shift the reading of all later lists.
    const std::size_t levels = (*flags & kSimpleList) ? 1 : kLevelsOfList;
    for (std::size_t i = 0; i < levels; ++i) {
      auto level = read_level(area, at);
      if (!level)
        return std::nullopt;
      list.levels.push_back(std::move(*level));
    }
    lists.lists.push_back(std::move(list));
  }
  const ByteReader lfo(*stream.bytes(fc_lfo, lcb_lfo));
  if (lcb_lfo < 4)
    return std::nullopt;
  const std::uint64_t overrides = *lfo.u32(0);
  if (overrides > kDocMaxOverrides)
    return std::nullopt;
  lists.override_lsids.reserve(static_cast<std::size_t>(overrides));
  for (std::uint64_t i = 0; i < overrides; ++i) {
    // Just the first four bytes of each 16-byte entry are used: the id of the list it points to.
    auto lsid = lfo.u32(4 + kLfoSize * i);
    if (!lsid)
      return std::nullopt;
    lists.override_lsids.push_back(*lsid);
  }
  return lists;
}

// Call it once per paragraph in story order, as a numbered paragraph advances `counters`. They are
// keyed by lsid, so two overrides of one list continue the same numbering.
ListLabel list_label(const ParaProps& props, bool has_mark, const std::optional<DocLists>& lists,
                     std::vector<ListCounters>& counters) {
  const bool in_list = props.list_override && *props.list_override != 0;
  if (!in_list)
    return ListLabel::not_listed();
  if (!has_mark || !lists)
    return ListLabel::bullet();
  // Overrides count from 1, and 0 was turned away above, so the subtraction cannot wrap.
  const std::uint64_t override_index = *props.list_override - 1u;
  if (override_index >= lists->override_lsids.size())
    return ListLabel::bullet();
  const std::int32_t lsid = static_cast<std::int32_t>(lists->override_lsids[override_index]);
  auto list = std::find_if(lists->lists.begin(), lists->lists.end(),
                           [lsid](const DocList& l) { return l.lsid == lsid; });
  if (list == lists->lists.end() || list->levels.empty())
    return ListLabel::bullet();
  // A level beyond the list falls back to its last one; a simple list thus uses level 0 for any
  // value.
  const std::size_t level =
      std::min<std::size_t>(props.list_level.value_or(0), list->levels.size() - 1);
  const DocListLevel& lvl = list->levels[level];
  if (lvl.format == kBulletFormat)
    return ListLabel::bullet();
  if (lvl.format == kNoNumberFormat)
    return ListLabel::not_listed();

  auto entry = std::find_if(counters.begin(), counters.end(),
                            [lsid](const ListCounters& c) { return c.lsid == lsid; });
  if (entry == counters.end()) {
    counters.push_back(ListCounters{lsid, {}});
    // The push may reallocate, so the iterator is taken afresh.
    entry = counters.end() - 1;
  }
  std::optional<std::int32_t>& counter = entry->counters[level];
  if (!counter)
    counter = lvl.start;
  else if (*counter < INT32_MAX)
    ++*counter;
  // Deeper levels start over after a shallower number: 1, 1.1, 1.2, 2, 2.1.
  for (std::size_t deeper = level + 1; deeper < entry->counters.size(); ++deeper)
    entry->counters[deeper].reset();

  std::string text;
  for (char16_t unit : lvl.text) {
    if (unit < kLevelPlaceholders) {
      const bool has_level = unit < list->levels.size();
      // A level not yet counted shows its start value without storing it.
      std::int32_t value = entry->counters[unit].value_or(has_level ? list->levels[unit].start : 1);
      if (value < 1)
        value = 0;
      text += format_list_number(static_cast<std::uint32_t>(value),
                                 has_level ? list->levels[unit].format : 0);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Each surrogate half becomes one space, since units are converted one at a time.
      text += ' ';
    } else {
      append_utf8(text, unit);
    }
  }
  return ListLabel::label(std::string(trim_white_space(text)));
}

} // namespace vemra::render
