// Reading counts, shared by every browse statement.
#include "index/browse_statement.h"

#include <limits>

namespace vemra::index {

// Narrows a 64-bit column to 32 bits, turning a negative value or one above 4294967295 into a
// database error that quotes it, rather than letting the cast wrap.
vemra::expected<std::uint32_t, AppError> count_column(const Statement& s, int index) {
  const std::int64_t n = s.column_int64(index);
  if (n < 0 || n > std::numeric_limits<std::uint32_t>::max()) {
    std::string text = "count ";
    text += std::to_string(n);
    text += " is out of range";
    return vemra::unexpected(AppError::database(std::move(text)));
  }
  return static_cast<std::uint32_t>(n);
}

} // namespace vemra::index
