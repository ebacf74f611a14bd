// The limits of reading one PDF file, shared by the document entry, its pages and their forms.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vemra::pdf {

struct PdfLimits {
  // Time for all pages of the file, measured from the start of extract_pdf_text and looked at
  // only between pages.
  std::chrono::nanoseconds time_budget = std::chrono::seconds(30);
  // Largest decoded content of a page, and of each form it draws.
  std::size_t max_content_bytes = 16 * 1024 * 1024;
  // Operations per page, its own and those of all its forms together.
  std::size_t max_ops = 2'000'000;
  // Deepest nesting of forms below the page that is drawn.
  std::uint8_t max_form_depth = 8;
};

} // namespace vemra::pdf
