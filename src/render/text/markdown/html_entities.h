// The HTML5 named character references, for the entities the Markdown parser reports verbatim.
#pragma once

#include <optional>
#include <string_view>

namespace vemra::render {

// The UTF-8 text of the named reference (the name without "&" and ";", letter case counts), or
// nothing when HTML5 has no such name.
std::optional<std::string_view> html_entity_text(std::string_view name);

} // namespace vemra::render
