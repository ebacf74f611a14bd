// One input of the whole-file fuzz target: the bytes are a PDF file read by extract_pdf_text.
// Shared by the fuzz target and the corpus replay test.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/document.h"

namespace vemra::pdf::fuzzing {

inline void run_file_input(const std::uint8_t* data, std::size_t size) {
  PdfLimits limits;
  limits.time_budget = std::chrono::seconds(5);
  limits.max_ops = 200'000;
  (void)extract_pdf_text(std::string_view(reinterpret_cast<const char*>(data), size), limits);
}

} // namespace vemra::pdf::fuzzing
