// Date and time sections of number-format codes: serial day numbers in the 1900 or 1904 date
// system shown with year, month, day, hour, minute, second and AM/PM tokens.
#pragma once

#include <string>
#include <vector>

#include "render/sheets/format_tokens.h"

namespace vemra::render::numfmt {

std::string format_date(const std::vector<FormatToken>& tokens, double value, bool date1904);

} // namespace vemra::render::numfmt
