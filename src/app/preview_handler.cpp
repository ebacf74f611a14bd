#include "app/preview_handler.h"

#include <sys/stat.h>

#include <charconv>

#include "app/app_state.h"
#include "app/pdf_range.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "index/extraction_pass.h"
#include "index/file_rows.h"

namespace vemra::app {
namespace {

constexpr std::string_view kPreviewPrefix = "preview/";
constexpr std::string_view kInfoPrefix = "preview-info/";

constexpr std::string_view kMissing =
    "This document is no longer where it was, so it cannot be shown.";
constexpr std::string_view kUnavailable =
    "This document's folder cannot be reached right now. Is the drive connected?";
constexpr std::string_view kNotDownloaded =
    "This document is online-only and has not been downloaded, so it cannot be shown.";
constexpr std::string_view kPdfHasNoDetails = "A PDF has no pages to list here.";
constexpr std::string_view kKindHasNoDetails = "This kind of document has no preview details.";
constexpr std::string_view kDocumentHasNoDetails = "This document has no preview details.";
constexpr std::string_view kMetadataUnreadable = "the file is not there or cannot be opened";

// Search terms kept from a query, and the characters kept of each.
constexpr std::size_t kMaxTerms = 8;
constexpr std::size_t kMaxTermChars = 64;

enum class Route { Preview, Info };

// A sentence in place of the document: the notice page in the preview's frame, plain text for
// the information route, whose answers the front end reads as text.
PreviewResponse sentence_response(Route route, std::uint16_t status, std::string_view sentence) {
  if (route == Route::Preview)
    return notice_page_response(status, sentence);
  return text_response(status, sentence);
}

// One or more ASCII digits and nothing else, within a signed 64-bit value.
std::optional<std::int64_t> document_id(std::string_view text) {
  if (text.empty() || text.front() == '+')
    return std::nullopt;
  return parse_unsigned_decimal<std::int64_t>(text);
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec),
                   static_cast<std::uint64_t>(info.st_size)};
}

// The answer for a render that failed: the text fallback for a kind the renderer does not read,
// else the error's sentence.
PreviewResponse failed_render_response(index::Library& library, const index::FileRow& row,
                                       Route route, const render::RenderError& error) {
  if (error.kind == render::RenderErrorKind::Unsupported) {
    if (route == Route::Info)
      return text_response(404, kDocumentHasNoDetails);
    return text_fallback_response(library, row.id, row.extract);
  }
  return sentence_response(route, 200, render::display_text(error));
}

// The rendered document from the cache or a fresh render, or the answer that stands in for it.
std::variant<std::shared_ptr<const render::Document>, PreviewResponse>
rendered_document(PreviewServices& services, index::Library& library, const index::FileRow& row,
                  Route route) {
  const std::optional<FileStamp> stamp = file_stamp(row.path);
  if (!stamp) {
    return sentence_response(
        route, 200,
        render::display_text(render::RenderError::unreadable(std::string(kMetadataUnreadable))));
  }
  if (auto hit = services.cache.lookup(row.path, *stamp))
    return hit;
  // Another request rendering the same file is waited for: its document is then in the cache, or
  // its failure is this request's answer too. A failure is not kept past that: the next request
  // renders again.
  if (auto failed = services.cache.begin_render(row.path, *stamp))
    return failed_render_response(library, row, route, *failed);
  struct RenderTurn {
    RenderCache& cache;
    std::filesystem::path path;
    std::optional<render::RenderError> failure;
    ~RenderTurn() { cache.end_render(path, failure ? &*failure : nullptr); }
  } turn{services.cache, row.path, std::nullopt};
  if (auto hit = services.cache.lookup(row.path, *stamp))
    return hit;

  render::RenderRun run = services.render(row.path, kPreviewRenderOptions);
  if (run.result) {
    auto document = std::make_shared<const render::Document>(std::move(*run.result));
    services.cache.insert(row.path, *stamp, document);
    return document;
  }
  turn.failure = run.result.error();
  return failed_render_response(library, row, route, *turn.failure);
}

std::string_view status_sentence(std::optional<index::ExtractStatus> status) {
  if (!status)
    return "Vemra has not read this document yet. Try again in a moment.";
  switch (*status) {
  case index::ExtractStatus::Ok:
    return "This document has no text to show.";
  case index::ExtractStatus::NoText:
    return "This document has no text to show (it may be a scan).";
  case index::ExtractStatus::Encrypted:
    return "This document is password protected, so Vemra cannot show it.";
  case index::ExtractStatus::TooLarge:
    return "This document is too large for Vemra to show.";
  case index::ExtractStatus::Corrupt:
  case index::ExtractStatus::Unsupported:
    break;
  }
  return "Vemra could not read this document.";
}

// The scalar value of the well-formed UTF-8 sequence of `length` bytes at `at`.
char32_t scalar_at(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  switch (length) {
  case 1:
    return byte(0);
  case 2:
    return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  case 3:
    return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  default:
    return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
           (byte(3) & 0x3F);
  }
}

} // namespace

PreviewServices default_preview_services() {
  return PreviewServices{preview_cache(), render::render_file_run};
}

PreviewResponse handle_preview_request(index::Library& library, std::string_view path,
                                       const std::optional<std::string>& query,
                                       const std::optional<std::string>& range) {
  PreviewServices services = default_preview_services();
  return handle_preview_request_with(services, library, path, query, range);
}

PreviewResponse handle_preview_request_with(PreviewServices& services, index::Library& library,
                                            std::string_view path,
                                            const std::optional<std::string>& query,
                                            const std::optional<std::string>& range) {
  Route route;
  if (path.substr(0, kPreviewPrefix.size()) == kPreviewPrefix) {
    route = Route::Preview;
    path.remove_prefix(kPreviewPrefix.size());
  } else if (path.substr(0, kInfoPrefix.size()) == kInfoPrefix) {
    route = Route::Info;
    path.remove_prefix(kInfoPrefix.size());
  } else {
    return text_response(404, kNotADocument);
  }
  const std::optional<std::int64_t> id = document_id(path);
  if (!id)
    return sentence_response(route, 404, kNotADocument);
  auto row = index::file_by_id(library, *id);
  if (!row)
    return sentence_response(route, 404, index::kDocumentGoneText);

  switch (row->state) {
  case index::Availability::Missing:
    return sentence_response(route, 404, kMissing);
  case index::Availability::Unavailable:
    return sentence_response(route, 404, kUnavailable);
  case index::Availability::NotDownloaded:
    return sentence_response(route, 404, kNotDownloaded);
  case index::Availability::Ok:
    break;
  }

  if (row->kind == index::DocKind::Pdf) {
    if (route == Route::Info)
      return text_response(404, kPdfHasNoDetails);
    PreviewResponse pdf = pdf_response(row->path, range);
    // A sentence instead of the PDF's bytes is shown in the frame; a refused range goes to the
    // viewer's own request and stays as it is.
    if (!pdf.stream && pdf.status != 416)
      return notice_page_response(pdf.status, pdf.body);
    return pdf;
  }
  if (row->kind == index::DocKind::Other) {
    if (route == Route::Info)
      return text_response(404, kKindHasNoDetails);
    return text_fallback_response(library, row->id, row->extract);
  }

  auto document = rendered_document(services, library, *row, route);
  if (auto* answer = std::get_if<PreviewResponse>(&document))
    return std::move(*answer);
  const auto& shared = std::get<std::shared_ptr<const render::Document>>(document);
  if (route == Route::Info)
    return info_response(*shared);
  return cached_page_response(services.cache, shared, parse_preview_query(query), services.write);
}

PreviewResponse text_fallback_response(index::Library& library, std::int64_t id,
                                       std::optional<index::ExtractStatus> status) {
  auto text = index::document_text(library, id);
  if (text && *text && !(*text)->empty())
    return text_response(200, **text);
  return notice_page_response(200, status_sentence(status));
}

std::vector<std::string> split_terms(std::string_view text) {
  std::vector<std::string> terms;
  std::string word;
  std::size_t chars = 0;
  auto finish_word = [&] {
    if (!word.empty() && terms.size() < kMaxTerms)
      terms.push_back(std::move(word));
    word.clear();
    chars = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) {
      // Not UTF-8 here: the byte stands for itself (callers pass decoded, valid text).
      length = 1;
    }
    const char32_t c = scalar_at(text, i, length);
    if (vemra::is_white_space(c)) {
      finish_word();
    } else if (chars < kMaxTermChars) {
      word.append(text.substr(i, length));
      ++chars;
    }
    i += length;
  }
  finish_word();
  return terms;
}

render::HtmlOptions parse_preview_query(const std::optional<std::string>& query) {
  render::HtmlOptions options;
  // An absent query reads as the empty one; empty pieces change nothing.
  std::string_view rest = query ? std::string_view(*query) : std::string_view();
  for (;;) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    const std::size_t eq = piece.find('=');
    const std::string_view key = piece.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    if (key == "q") {
      std::string spaced(value);
      for (char& c : spaced) {
        if (c == '+')
          c = ' ';
      }
      options.terms = split_terms(percent_decode(spaced));
    } else if (key == "unit") {
      options.unit = parse_unsigned_decimal<std::uint64_t>(value).value_or(0);
    }
    if (amp == std::string_view::npos)
      break;
    rest.remove_prefix(amp + 1);
  }
  return options;
}

PreviewResponse preview_route(AppState& state, const SchemeRequest& request) {
  return handle_preview_request(*state.db, request.path, request.query, request.range);
}

} // namespace vemra::app
