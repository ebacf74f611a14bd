// Strict reading of command arguments: the JSON value kept as sent, and each argument kind.
#include "app/command_args.h"

#include <gtest/gtest.h>

#include "app/json_value.h"

namespace vemra::app {
namespace {

// Checks that JSON text is parsed without losing how a number was written, and that each argument
// kind then takes or refuses the parsed value with an exact message. Text goes through parse,
// which fails the running test on bad JSON but still returns a default value so the test
// continues; read passes that value to ArgKind and reduces the outcome to one string. The table
// test compares those strings, while the refusal test calls parse_json_value directly because
// failure is what it expects there.
JsonValue parse(const std::string& text) {
  auto v = parse_json_value(text);
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(v) << text << ": " << v.error();
  return v ? *v : JsonValue{};
}

TEST(JsonValue, KeepsNumberKindsAndRepeatedKeys) {
  JsonValue v = parse(R"({"a":5,"a":-5,"b":5.0,"c":1e3,"d":18446744073709551615,"e":-0})");
  // Stops the test here on a wrong count, since the indexing below would run past the end.
  ASSERT_EQ(v.members.size(), 6u);
  EXPECT_EQ(v.members[0].value.type, JsonValue::Type::Uint);
  EXPECT_EQ(v.members[1].value.type, JsonValue::Type::Int);
  EXPECT_EQ(v.members[2].value.type, JsonValue::Type::Float);
  EXPECT_EQ(v.members[2].value.text, "5.0");
  EXPECT_EQ(v.members[3].value.type, JsonValue::Type::Float);
  EXPECT_EQ(v.members[4].value.uint_value, 18446744073709551615u);
  EXPECT_EQ(v.find("a")->int_value, -5); // the last of repeated keys, as a map would hold it
  // The minus sign alone does not make a number Int: "-0" is kept as Uint, while "-5" above is
  // Int.
  EXPECT_EQ(v.find("e")->type, JsonValue::Type::Uint);
  EXPECT_EQ(v.find("zz"), nullptr);
}

TEST(JsonValue, RefusesWhatIsNotJsonAndDeepNesting) {
  // The last input is a quoted lone 0xFF byte, which is not valid UTF-8; "{} {}" is a complete
  // value followed by a second one.
  for (const std::string text : {"", "{", "{\"a\":}", "[1,]", "{} {}", "\"\xff\""}) {
    EXPECT_FALSE(parse_json_value(text)) << text;
  }
  // The brackets balance, so depth is the only reason to refuse this text; exactly kMaxJsonDepth
  // levels must still pass.
  std::string deep(kMaxJsonDepth + 1, '[');
  deep += std::string(kMaxJsonDepth + 1, ']');
  EXPECT_FALSE(parse_json_value(deep));
  std::string fits(kMaxJsonDepth, '[');
  fits += std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parse_json_value(fits));
}

// The value read is dropped, so "ok" shows that the text was accepted, not what it became.
template <class T> std::string read(const std::string& text) {
  auto v = ArgKind<T>::read(parse(text));
  return v ? "ok" : v.error();
}

TEST(ArgKinds, ReadStrictly) {
  struct Case {
    const char* name;
    std::string got;
    const char* expected;
  };
  // Every read runs while this array is built, before the loop. An integer out of range is an
  // "invalid value", as 9223372036854775808 is one above the i64 maximum, but 5.0 is an "invalid
  // type" although it is whole. A bad list element gives the element's own error.
  const Case cases[] = {
      {"id", read<std::int64_t>("12"), "ok"},
      {"negative id", read<std::int64_t>("-9223372036854775808"), "ok"},
      {"largest id", read<std::int64_t>("9223372036854775807"), "ok"},
      {"id too large", read<std::int64_t>("9223372036854775808"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"id as a string", read<std::int64_t>(R"("5")"), R"(invalid type: string "5", expected i64)"},
      {"id with a fraction", read<std::int64_t>("5.0"),
       "invalid type: floating point `5.0`, expected i64"},
      {"id with an exponent", read<std::int64_t>("5e0"),
       "invalid type: floating point `5e0`, expected i64"},
      {"id null", read<std::int64_t>("null"), "invalid type: null, expected i64"},
      {"u32", read<std::uint32_t>("4294967295"), "ok"},
      {"u32 too large", read<std::uint32_t>("4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {"u32 negative", read<std::uint32_t>("-1"), "invalid value: integer `-1`, expected u32"},
      {"u32 fraction", read<std::uint32_t>("1.5"),
       "invalid type: floating point `1.5`, expected u32"},
      {"boolean", read<bool>("true"), "ok"},
      {"boolean as a number", read<bool>("1"), "invalid type: integer `1`, expected a boolean"},
      {"string", read<std::string>(R"("x")"), "ok"},
      {"string as a number", read<std::string>("1"),
       "invalid type: integer `1`, expected a string"},
      {"ids", read<std::vector<std::int64_t>>("[1,2]"), "ok"},
      {"no ids", read<std::vector<std::int64_t>>("[]"), "ok"},
      {"ids null", read<std::vector<std::int64_t>>("null"),
       "invalid type: null, expected a sequence"},
      {"ids with a string", read<std::vector<std::int64_t>>(R"([1,"2"])"),
       R"(invalid type: string "2", expected i64)"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, as all rows share the one check below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

} // namespace
} // namespace vemra::app
