// What the fuzz target and the corpus replay both do with one input: read it as command
// arguments, as every argument kind and as the browse filter.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/command_args.h"
#include "app/json_value.h"
#include "app/query_reader.h"

namespace vemra::test {

inline void exercise_command_args(std::string_view text) {
  using namespace vemra::app;
  auto value = parse_json_value(text);
  if (!value)
    return;
  (void)read_query(*value);
  (void)ArgKind<std::int64_t>::read(*value);
  (void)ArgKind<std::uint32_t>::read(*value);
  (void)ArgKind<std::vector<std::int64_t>>::read(*value);
  for (const JsonMember& member : value->members) {
    (void)read_query(member.value);
    (void)ArgKind<std::string>::read(member.value);
  }
}

} // namespace vemra::test
