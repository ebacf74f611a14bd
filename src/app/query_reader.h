// The strict reader of the browse filter `q`: the object form (keys in any order, unknown keys
// skipped, a key given twice refused) or the array form (the thirteen fields in order, trailing
// ones left out); enumerations by their exact case names or as a one-key object {"Name": null};
// integers within their types' ranges, fractions refused.
#pragma once

#include "app/command_args.h"
#include "index/query.h"

namespace vemra::app {

vemra::expected<index::Query, std::string> read_query(const JsonValue& value);

template <> struct ArgKind<index::Query> {
  static vemra::expected<index::Query, std::string> read(const JsonValue& value) {
    return read_query(value);
  }
};

} // namespace vemra::app
