// The document entry: load, encryption test, pages under the time budget, title.
#include "pdf/document.h"

#include <chrono>
#include <limits>

#include "base/deadline.h"
#include "pdf/page.h"
#include "pdf/page_layout.h"
#include "pdf/quiet_failure.h"

namespace vemra::pdf {

namespace {

std::optional<std::string> read_title(Document& doc) {
  try {
    Object info = doc.trailer().get("Info");
    if (!info.is_indirect() || !info.is_dictionary())
      return std::nullopt;
    Object title = info.get("Title");
    if (!title.is_string())
      return std::nullopt;
    const std::string text = decode_text_string(title.string_bytes());
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty())
      return std::nullopt;
    return std::string(trimmed);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> read_page(Object page, const PdfLimits& limits) {
  try {
    auto runs = extract_page(page, limits);
    if (!runs)
      return std::nullopt;
    return layout_page(std::move(*runs));
  } catch (...) {
    return std::nullopt;
  }
}

vemra::expected<PdfText, PdfError> extract(std::string_view bytes, const PdfLimits& limits) {
  const auto start = std::chrono::steady_clock::now();
  install_quiet_failure_hook();
  QuietScope quiet;

  Document doc;
  switch (doc.load(bytes)) {
  case LoadResult::Ok:
    break;
  case LoadResult::NeedsPassword:
    return vemra::unexpected(PdfError::Encrypted);
  case LoadResult::Damaged:
    return vemra::unexpected(PdfError::Damaged);
  }
  std::vector<Object> pages;
  try {
    if (doc.encrypted())
      return vemra::unexpected(PdfError::Encrypted);
  } catch (...) {
    return vemra::unexpected(PdfError::Damaged);
  }
  try {
    pages = doc.pages();
  } catch (...) {
    // qpdf refuses some broken trees outright (a loop, for one); our own walk still finds the
    // pages that are there.
    try {
      pages = walk_page_tree(doc.root().get("Pages"));
    } catch (...) {
      return vemra::unexpected(PdfError::Damaged);
    }
  }

  PdfText result;
  result.page_count = static_cast<std::uint32_t>(
      std::min<std::size_t>(pages.size(), std::numeric_limits<std::uint32_t>::max()));
  result.page_texts.reserve(pages.size());
  for (Object page : pages) {
    std::optional<std::string> text;
    const bool in_time =
        std::chrono::steady_clock::now() - start < limits.time_budget && !reader_deadline_passed();
    if (in_time)
      text = read_page(page, limits);
    if (!text) {
      ++result.failed_pages;
      result.page_texts.emplace_back();
      continue;
    }
    result.page_texts.push_back(std::move(*text));
  }

  std::size_t total = result.page_texts.empty() ? 0 : result.page_texts.size() - 1;
  for (const std::string& t : result.page_texts)
    total += t.size();
  result.text.reserve(total);
  for (std::size_t i = 0; i < result.page_texts.size(); ++i) {
    if (i > 0)
      result.text.push_back('\n');
    result.text.append(result.page_texts[i]);
  }
  result.title = read_title(doc);
  return result;
}

} // namespace

vemra::expected<PdfText, PdfError> extract_pdf_text(std::string_view bytes,
                                                    const PdfLimits& limits) {
  try {
    return extract(bytes, limits);
  } catch (...) {
    // Out of memory or a failure none of the inner boundaries foresaw: the file is unreadable.
    return vemra::unexpected(PdfError::Damaged);
  }
}

} // namespace vemra::pdf
