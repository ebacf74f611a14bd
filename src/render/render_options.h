// The limits of one rendering, a plain value copied to the reader thread and passed by reference
// to the sniffer and every reader. The defaults are the values the preview handler passes.
#pragma once

#include <chrono>
#include <cstdint>

#include "formats/zip_parts.h"

namespace vemra::render {

struct RenderOptions {
  std::uint64_t max_file_bytes = 209'715'200; // 200 MiB: the file's size before it is read
  std::uint64_t max_part_bytes = formats::kMaxZipPartBytes; // one ZIP part, inflated
  std::uint64_t max_picture_bytes = 8'388'608;              // 8 MiB: the largest picture embedded
  std::uint64_t cell_budget = 100'000; // grid slots all sheets of a workbook may create
  std::chrono::nanoseconds timeout = std::chrono::seconds(20); // wait for the reader thread
};

} // namespace vemra::render
