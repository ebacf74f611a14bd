/*
 * Turns a parsed JSON value into an `index::Query`, or into a message saying why it was refused.
 * The query may come as an array, read by position, or as an object, read by key; both lead to
 * `read_field`, which picks the reader for one field by its position in `kQueryKeys`. That table
 * and the switch in `read_field` must therefore keep the same order. The first field that fails
 * ends the reading, and its message travels up unchanged until `read_query` adds the key.
 */
#include "app/query_reader.h"

#include <array>
#include <functional>
#include <span>
#include <string_view>

namespace vemra::app {

namespace {

using Type = JsonValue::Type;

template <class T> using Read = vemra::expected<T, std::string>;

// The keys of the object form, in declaration order (the order of the array form).
constexpr std::array<std::string_view, 13> kQueryKeys = {
    "kinds", "date", "dateKind", "folder", "subdir", "text",  "tag",
    "auto",  "id",   "collapse", "sort",   "limit",  "offset"};

// "`Pdf`, `Word`, ..." for the unknown-variant message.
template <class E, std::size_t N> std::string variant_list(const std::array<E, N>& cases) {
  std::string out;
  for (E c : cases) {
    if (!out.empty())
      out += ", ";
    out += "`" + std::string(index::json_name(c)) + "`";
  }
  return out;
}

// Names are compared byte for byte, so a different letter case is an unknown variant. The refusal
// lists the accepted names in the order of `cases`.
template <class E, std::size_t N>
Read<E> read_variant_name(std::string_view name, const std::array<E, N>& cases) {
  for (E c : cases) {
    if (index::json_name(c) == name)
      return c;
  }
  return vemra::unexpected("unknown variant `" + std::string(name) + "`, expected one of " +
                           variant_list(cases));
}

// A case name, or the one-key object form {"Name": null}.
template <class E, std::size_t N>
Read<E> read_enum(const JsonValue& v, const std::array<E, N>& cases) {
  if (v.type == Type::String)
    return read_variant_name(v.text, cases);
  if (v.type == Type::Object) {
    if (v.members.size() != 1) {
      return vemra::unexpected("invalid value: a map with " + std::to_string(v.members.size()) +
                               " keys, expected a map with a single key");
    }
    const auto& [name, content] = v.members.front();
    auto found = read_variant_name(name, cases);
    // The content is checked only once the name is known: {"Nope": 1} is refused for its name, and
    // a known name with 1 as its content for the content's type.
    if (found && content.type != Type::Null) {
      return vemra::unexpected(invalid_type(content, "unit"));
    }
    return found;
  }
  return vemra::unexpected(invalid_type(v, "a variant name"));
}

// Null is a valid value here and gives an empty optional; a value of another type or out of range
// fails with the message of `read_i64`.
Read<std::optional<std::int64_t>> read_optional_i64(const JsonValue& v) {
  if (v.type == Type::Null)
    return std::optional<std::int64_t>();
  auto n = read_i64(v);
  if (!n)
    return vemra::unexpected(n.error());
  return std::optional<std::int64_t>(*n);
}

Read<std::optional<std::uint32_t>> read_optional_u32(const JsonValue& v) {
  if (v.type == Type::Null)
    return std::optional<std::uint32_t>();
  auto n = read_u32(v);
  if (!n)
    return vemra::unexpected(n.error());
  return std::optional<std::uint32_t>(*n);
}

Read<std::optional<std::string>> read_optional_string(const JsonValue& v) {
  if (v.type == Type::Null)
    return std::optional<std::string>();
  if (v.type != Type::String)
    return vemra::unexpected(invalid_type(v, "a string"));
  return std::optional<std::string>(v.text);
}

Read<std::vector<index::DocKind>> read_kinds(const JsonValue& v) {
  if (v.type != Type::Array)
    return vemra::unexpected(invalid_type(v, "a sequence"));
  std::vector<index::DocKind> kinds;
  kinds.reserve(v.items.size());
  // One bad item refuses the whole list. Order and repeats are kept, and an empty array gives an
  // empty list.
  for (const JsonValue& item : v.items) {
    auto kind = read_enum(item, index::kDocKinds);
    if (!kind)
      return vemra::unexpected(kind.error());
    kinds.push_back(*kind);
  }
  return kinds;
}

// The array form needs all three places, with null for a part left out, as in [2024, null, null].
// The object form needs only "year", so {"year": 2024} gives the same filter.
Read<index::DateFilter> read_date_filter(const JsonValue& v) {
  index::DateFilter date;
  if (v.type == Type::Array) {
    if (v.items.size() != 3) {
      return vemra::unexpected("invalid length " + std::to_string(v.items.size()) +
                               ", expected a date filter of 3 elements");
    }
    auto year = read_i32(v.items[0]);
    if (!year)
      return vemra::unexpected(year.error());
    auto month = read_optional_u32(v.items[1]);
    if (!month)
      return vemra::unexpected(month.error());
    auto day = read_optional_u32(v.items[2]);
    if (!day)
      return vemra::unexpected(day.error());
    return index::DateFilter{*year, *month, *day};
  }
  if (v.type != Type::Object)
    return vemra::unexpected(invalid_type(v, "a date filter"));
  bool seen_year = false, seen_month = false, seen_day = false;
  for (const auto& [name, field] : v.members) {
    // Points at the flag of the key just read, or is null for an unknown one. The flags record
    // that a key was present, not its value, so "month" given twice is refused even when the first
    // was null.
    bool* seen = name == "year"    ? &seen_year
                 : name == "month" ? &seen_month
                 : name == "day"   ? &seen_day
                                   : nullptr;
    if (!seen)
      continue; // unknown keys are skipped
    if (*seen)
      return vemra::unexpected("duplicate field `" + name + "`");
    *seen = true;
    if (name == "year") {
      auto year = read_i32(field);
      if (!year)
        return vemra::unexpected(year.error());
      date.year = *year;
    } else {
      auto part = read_optional_u32(field);
      if (!part)
        return vemra::unexpected(part.error());
      (name == "month" ? date.month : date.day) = *part;
    }
  }
  // Checked after the loop because the keys may come in any order.
  if (!seen_year)
    return vemra::unexpected(std::string("missing field `year`"));
  return date;
}

Read<std::optional<index::DateFilter>> read_date(const JsonValue& v) {
  if (v.type == Type::Null)
    return std::optional<index::DateFilter>();
  auto date = read_date_filter(v);
  if (!date)
    return vemra::unexpected(date.error());
  return std::optional<index::DateFilter>(*date);
}

// Reads field `index` (the position in kQueryKeys) into the query.
vemra::expected<void, std::string> read_field(std::size_t index, const JsonValue& v,
                                              index::Query& q) {
  // Joins a reader's result to its field: the field is assigned only on success, so a failed read
  // leaves it as it was.
  auto take = [](auto read, auto& field) -> vemra::expected<void, std::string> {
    if (!read)
      return vemra::unexpected(read.error());
    field = std::move(*read);
    return {};
  };
  // The case numbers are positions in `kQueryKeys`: "sort" is entry 10, hence case 10. The default
  // stands for position 12, "offset", so a key appended to the table needs its own case or it
  // would be read into `q.offset`.
  switch (index) {
  case 0:
    return take(read_kinds(v), q.kinds);
  case 1:
    return take(read_date(v), q.date);
  case 2:
    return take(read_enum(v, index::kDateKinds), q.date_kind);
  case 3:
    return take(read_optional_i64(v), q.folder);
  case 4:
    return take(read_optional_string(v), q.subdir);
  case 5:
    return take(read_optional_string(v), q.text);
  case 6:
    return take(read_optional_i64(v), q.tag);
  case 7:
    return take(read_optional_string(v), q.auto_category);
  case 8:
    return take(read_optional_i64(v), q.id);
  case 9:
    return take(ArgKind<bool>::read(v), q.collapse);
  case 10:
    return take(read_enum(v, index::kSorts), q.sort);
  case 11:
    return take(read_optional_u32(v), q.limit);
  default:
    return take(read_u32(v), q.offset);
  }
}

// The field's message names it, so that a refusal says which key was wrong.
std::string at_key(std::string_view key, const std::string& message) {
  // Only the query's own key is named: a bad month inside "date" is reported at key `date`.
  return message + " at key `" + std::string(key) + "`";
}

} // namespace

vemra::expected<index::Query, std::string> read_query(const JsonValue& value) {
  index::Query query;
  if (value.type == Type::Array) {
    // A shorter array is accepted, and the fields past its end keep the defaults of
    // `index::Query`. Earlier places cannot all be skipped with null: the kinds, the date kind and
    // the sort refuse it.
    if (value.items.size() > kQueryKeys.size()) {
      return vemra::unexpected("invalid length " + std::to_string(value.items.size()) +
                               ", expected a query of at most 13 elements");
    }
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      auto read = read_field(i, value.items[i], query);
      if (!read)
        return vemra::unexpected(at_key(kQueryKeys[i], read.error()));
    }
    return query;
  }
  if (value.type != Type::Object)
    return vemra::unexpected(invalid_type(value, "a query"));
  std::array<bool, kQueryKeys.size()> seen{};
  for (const auto& [name, field] : value.members) {
    // The search gives the key's position, the same number the array form uses; 13, the size of
    // the table, means that no key matched.
    std::size_t index = 0;
    while (index < kQueryKeys.size() && kQueryKeys[index] != name)
      ++index;
    if (index == kQueryKeys.size())
      continue; // unknown keys are skipped unread
    // Unknown keys have already been passed over, so repeating one of those is not an error.
    if (seen[index])
      return vemra::unexpected("duplicate field `" + name + "`");
    seen[index] = true;
    auto read = read_field(index, field, query);
    if (!read)
      return vemra::unexpected(at_key(name, read.error()));
  }
  return query;
}

} // namespace vemra::app
