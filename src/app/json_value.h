// Command arguments as the front end sent them, read strictly: integers stay apart from numbers
// with a fraction or an exponent, and an object keeps every member in order, a key given twice
// included, so that the readers can refuse what a plain JSON library would quietly accept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"

namespace vemra::app {

struct JsonMember;

struct JsonValue {
  enum class Type { Null, Bool, Int, Uint, Float, String, Array, Object };

  Type type = Type::Null;
  bool boolean = false;
  std::int64_t int_value = 0;      // Int: a negative integer
  std::uint64_t uint_value = 0;    // Uint: a non-negative integer
  double float_value = 0;          // Float
  std::string text;                // String: the text; Float: the number as written
  std::vector<JsonValue> items;    // Array
  std::vector<JsonMember> members; // Object, in order, repeats kept

  // The last member with this key (as a map of the members would hold it), or null.
  const JsonValue* find(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Nesting deeper than this is refused: argument objects are shallow, and the limit keeps the
// reader's stack bounded.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Why a text that is not JSON was refused (the parser's own message is not passed on).
inline constexpr std::string_view kNotJsonReason = "the text is not JSON";

// Fails with kNotJsonReason, or with the reason of a value refused while it was read (nesting
// too deep), as lower-case fragments.
vemra::expected<JsonValue, std::string> parse_json_value(std::string_view text);

// How a value is named in a reader's message: `string "5"`, `floating point 5.0`, `null`, ...
std::string describe_json(const JsonValue& value);

} // namespace vemra::app
