// vemra-pdf, the text of PDF documents: the entry other components call. A document is loaded
// from memory through the PDF object reader (qpdf), encrypted ones are refused, and its pages are
// read in order under a time budget, each failure contained to its page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "pdf/limits.h"
#include "pdf/text_string.h"

namespace vemra::pdf {

struct PdfText {
  std::string text;                    // page texts joined by one line feed
  std::vector<std::string> page_texts; // empty for a failed page
  std::optional<std::string> title;    // document information Title, trimmed, never empty
  std::uint32_t page_count = 0;
  std::uint32_t failed_pages = 0; // failed, or not tried because the budget was spent
};

enum class PdfError { Damaged, Encrypted };

inline constexpr const char* kDamagedMessage = "the PDF is damaged and could not be opened";

// The text, title and page count of a PDF file's bytes. Never throws and never writes to
// standard error.
vemra::expected<PdfText, PdfError> extract_pdf_text(std::string_view bytes,
                                                    const PdfLimits& limits);

} // namespace vemra::pdf
