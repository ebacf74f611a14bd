// Binding a filter's values and reading counts, shared by every browse statement.
#include "index/browse_statement.h"

#include <limits>
#include <variant>

namespace vemra::index {

vemra::expected<void, AppError> bind_params(Statement& stmt, const std::vector<SqlParam>& params) {
  int index = 0;
  for (const SqlParam& p : params) {
    ++index;
    auto bound = std::holds_alternative<std::int64_t>(p)
                     ? stmt.bind_int64(index, std::get<std::int64_t>(p))
                     : stmt.bind_text(index, std::get<std::string>(p));
    if (!bound)
      return bound;
  }
  return {};
}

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
