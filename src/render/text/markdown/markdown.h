// The Markdown half of the text reader, internal to render/text.
#pragma once

#include <string_view>
#include <vector>

#include "render/model/document.h"

namespace vemra::render {

// Parses the text as CommonMark with tables, strikethrough and task lists and appends its blocks;
// true when the walk stopped at kMaxTextBlocks.
bool read_markdown(std::string_view text, std::vector<Block>& blocks);

} // namespace vemra::render
