// Fuzz target: any bytes as a search text give an expression FTS5 accepts and a name condition
// SQLite accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/search_terms/search_terms_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vemra::test::check_search_text(text).empty())
    std::abort();
  return 0;
}
