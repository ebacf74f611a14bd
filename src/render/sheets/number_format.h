// The text a spreadsheet shows for a numeric cell: the cell's value in its number-format code,
// in the workbook's date system. Never fails: whatever cannot be applied is shown in General.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemra::render {

// Up to three sections of `code` apply (positive; negative; zero); date1904 picks the 1904
// date system for date and time codes. Colours and conditions are dropped, fractions and
// elapsed-time totals are not shown (General, and hours of the day).
std::string format_number(double value, std::string_view code, bool date1904);

// The General format: up to 10 decimals, or 6 significant digits in scientific form for very
// large or small magnitudes; "#NUM!" for a value that is not finite.
std::string format_general(double value);

// Plain decimal digits with a leading "-" for negative values.
std::string i64_to_text(std::int64_t value);

} // namespace vemra::render
