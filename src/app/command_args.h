// The readers of command arguments: each kind of argument of the command table, read strictly
// from its JSON value. A reader gives the value or the reason it was refused; the dispatcher wraps
// the reason in the shell's "invalid args" refusal naming the key and the command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_value.h"
#include "base/expected.h"

namespace vemra::app {

// ArgKind<T>::read(const JsonValue&) -> vemra::expected<T, std::string>.
template <class T> struct ArgKind;

// An id: any JSON integer in the signed 64-bit range.
template <> struct ArgKind<std::int64_t> {
  static vemra::expected<std::int64_t, std::string> read(const JsonValue& value);
};

// A count or limit: a JSON integer from 0 to 4294967295.
template <> struct ArgKind<std::uint32_t> {
  static vemra::expected<std::uint32_t, std::string> read(const JsonValue& value);
};

template <> struct ArgKind<bool> {
  static vemra::expected<bool, std::string> read(const JsonValue& value);
};

template <> struct ArgKind<std::string> {
  static vemra::expected<std::string, std::string> read(const JsonValue& value);
};

// Ids: a JSON array of ids.
template <> struct ArgKind<std::vector<std::int64_t>> {
  static vemra::expected<std::vector<std::int64_t>, std::string> read(const JsonValue& value);
};

// The refusal of argument text that cannot be read at all (`reason`, a lower-case fragment such
// as "the text is not JSON"): one sentence that names the command, with none of the JSON
// reader's own text.
std::string malformed_args_text(std::string_view command, std::string_view reason);

// The reason texts shared with the Query reader.
std::string invalid_type(const JsonValue& value, std::string_view expected);
std::string invalid_value(const JsonValue& value, std::string_view expected);

// Integer readers with the range of their type, shared with the Query reader.
vemra::expected<std::int64_t, std::string> read_i64(const JsonValue& value);
vemra::expected<std::int32_t, std::string> read_i32(const JsonValue& value);
vemra::expected<std::uint32_t, std::string> read_u32(const JsonValue& value);

} // namespace vemra::app
