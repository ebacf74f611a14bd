/*
 * Checks parsed JSON values and turns them into typed command arguments, or into a reason why the
 * value was refused. Nothing is converted between JSON types, so the string "5" is refused as an
 * id. The integer readers share one template, which takes its range from the target type. A wrong
 * type and a number out of range are worded differently.
 */
#include "app/command_args.h"

#include <limits>

namespace vemra::app {

std::string malformed_args_text(std::string_view command, std::string_view reason) {
  return "Vemra could not read the arguments of " + std::string(command) + ": " +
         std::string(reason) + ".";
}

std::string invalid_type(const JsonValue& value, std::string_view expected) {
  return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const JsonValue& value, std::string_view expected) {
  return "invalid value: " + describe_json(value) + ", expected " + std::string(expected);
}

namespace {

// A JSON integer within [lo, hi]; a fraction, an exponent or another type is refused.
template <class T>
vemra::expected<T, std::string> read_integer(const JsonValue& value, std::string_view name) {
  constexpr auto lo = std::numeric_limits<T>::min();
  constexpr auto hi = std::numeric_limits<T>::max();
  if (value.type == JsonValue::Type::Uint) {
    // The comparison is made in unsigned 64 bits, before any narrowing: 3000000000 passes for u32
    // but is refused for i32, whose maximum is 2147483647.
    if (value.uint_value <= static_cast<std::uint64_t>(hi))
      return static_cast<T>(value.uint_value);
    return vemra::unexpected(invalid_value(value, name));
  }
  if (value.type == JsonValue::Type::Int) {
    // Only the lower bound is tested, so this relies on Int values never exceeding T's maximum.
    // For an unsigned T the test is compiled out and an Int of -1 falls through to the refusal.
    if constexpr (lo < 0) {
      if (value.int_value >= static_cast<std::int64_t>(lo))
        return static_cast<T>(value.int_value);
    }
    return vemra::unexpected(invalid_value(value, name));
  }
  return vemra::unexpected(invalid_type(value, name));
}

} // namespace

vemra::expected<std::int64_t, std::string> read_i64(const JsonValue& value) {
  return read_integer<std::int64_t>(value, "i64");
}

vemra::expected<std::int32_t, std::string> read_i32(const JsonValue& value) {
  return read_integer<std::int32_t>(value, "i32");
}

vemra::expected<std::uint32_t, std::string> read_u32(const JsonValue& value) {
  return read_integer<std::uint32_t>(value, "u32");
}

vemra::expected<std::int64_t, std::string> ArgKind<std::int64_t>::read(const JsonValue& value) {
  return read_i64(value);
}

vemra::expected<std::uint32_t, std::string> ArgKind<std::uint32_t>::read(const JsonValue& value) {
  return read_u32(value);
}

vemra::expected<bool, std::string> ArgKind<bool>::read(const JsonValue& value) {
  if (value.type != JsonValue::Type::Bool)
    return vemra::unexpected(invalid_type(value, "a boolean"));
  return value.boolean;
}

vemra::expected<std::string, std::string> ArgKind<std::string>::read(const JsonValue& value) {
  if (value.type != JsonValue::Type::String)
    return vemra::unexpected(invalid_type(value, "a string"));
  return value.text;
}

vemra::expected<std::vector<std::int64_t>, std::string>
ArgKind<std::vector<std::int64_t>>::read(const JsonValue& value) {
  if (value.type != JsonValue::Type::Array)
    return vemra::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::int64_t> ids;
  ids.reserve(value.items.size());
  // One bad item refuses the whole list, with a reason that describes the item but not its
  // position. Order and duplicates are kept, and an empty array gives an empty list.
  for (const JsonValue& item : value.items) {
    auto id = read_i64(item);
    if (!id)
      return vemra::unexpected(id.error());
    ids.push_back(*id);
  }
  return ids;
}

} // namespace vemra::app
