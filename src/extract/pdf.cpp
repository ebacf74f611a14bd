// read_pdf: limits in, DocText or ReadError out.
#include "extract/pdf.h"

#include <chrono>
#include <string_view>

#include "pdf/document.h"

namespace vemra::extract {

namespace {

// The limits of one PDF file: 30 s for all its pages, 16 MiB of content and 2,000,000 operations
// per page, forms drawn 8 deep.
pdf::PdfLimits pdf_limits() {
  pdf::PdfLimits limits;
  limits.time_budget = std::chrono::seconds(30);
  limits.max_content_bytes = 16 * 1024 * 1024;
  limits.max_ops = 2'000'000;
  limits.max_form_depth = 8;
  return limits;
}

} // namespace

ReadResult read_pdf(FileBytes content) {
  const pdf::PdfLimits limits = pdf_limits();
  const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
  auto result = pdf::extract_pdf_text(bytes, limits);
  if (!result) {
    if (result.error() == pdf::PdfError::Encrypted)
      return vemra::unexpected(ReadError::encrypted());
    return vemra::unexpected(ReadError::corrupt(pdf::kDamagedMessage));
  }
  if (result->failed_pages != 0 && result->failed_pages == result->page_count)
    return vemra::unexpected(ReadError::corrupt("the PDF's text could not be read"));
  return DocText{std::move(result->text), std::move(result->title), result->page_count};
}

} // namespace vemra::extract
