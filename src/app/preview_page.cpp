// What the preview routes write from a rendered document: the page under its content policy and
// the JSON description of the document.
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "app/json_writer.h"
#include "app/preview_handler.h"
#include "app/thread_start.h"
#include "base/utf8.h"

namespace vemra::app {
namespace {

constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kPolicyStart =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; script-src '";

// A slide dimension: the 32-bit value widened, in the shortest form that reads back the same,
// always with a fraction or an exponent; null when it is not finite.
void write_dimension(JsonWriter& w, float value) {
  const double wide = value;
  if (!std::isfinite(wide)) {
    w.null();
    return;
  }
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, wide);
  std::string number(text, error == std::errc() ? end : text);
  if (number.find_first_of(".e") == std::string::npos)
    number += ".0";
  w.raw(number);
}

// A kept page as a response body: read from the cache's copy, which every request shares.
class SharedPageBody final : public shell::BodySource {
public:
  explicit SharedPageBody(std::shared_ptr<const std::string> page) : page_(std::move(page)) {}
  std::uint64_t size() const override { return page_->size(); }
  std::int64_t read(char* into, std::size_t capacity) override {
    const std::size_t count = std::min(capacity, page_->size() - at_);
    std::memcpy(into, page_->data() + at_, count);
    at_ += count;
    return static_cast<std::int64_t>(count);
  }

private:
  std::shared_ptr<const std::string> page_;
  std::size_t at_ = 0;
};

// The page's status, type and headers; the body is the caller's.
PreviewResponse page_frame() {
  PreviewResponse out;
  out.content_type = std::string(kHtmlType);
  out.headers = {{"Content-Security-Policy", preview_page_policy()},
                 {"Referrer-Policy", "no-referrer"}};
  out.status = 200;
  return out;
}

// The page, or the answer that stands in for it: 500 when no thread could be started to write it,
// and a write that threw (out of memory) as a render that failed, never an empty page. The writer
// follows nested tables and frames to a bounded depth that needs more stack than a scheme
// request's thread has: the page is written on a thread of the writer's size.
std::variant<std::string, PreviewResponse> write_page(const render::Document& document,
                                                      const render::HtmlOptions& options,
                                                      const PageWriter& write) {
  std::string page;
  bool written = false;
  if (!run_on_thread(render::kPageWriterStackBytes, [&] {
        try {
          page = write(document, options);
          written = true;
        } catch (...) {
          // Answered below; the page so far is released with it.
          page = std::string();
        }
      }))
    return notice_page_response(500, kCannotAnswer);
  if (!written)
    return notice_page_response(200, render::display_text(render::RenderError::too_large()));
  return page;
}

// The unit a page shows: a flow shows all its pages, and a unit outside the list shows the first.
std::size_t shown_unit(const render::Document& document, std::size_t unit) {
  if (const auto* slides = std::get_if<render::Slides>(&document.content))
    return unit < slides->size() ? unit : 0;
  if (const auto* sheets = std::get_if<render::Sheets>(&document.content))
    return unit < sheets->size() ? unit : 0;
  return 0;
}

} // namespace

std::string script_hash_source(std::string_view script) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  // Base64 of 32 bytes: 44 characters with the padding, and the terminating zero.
  unsigned char encoded[64] = {};
  const int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "sha256-" +
         std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
}

const std::string& preview_page_policy() {
  // Taken from the page writer's own script, so it can never name another text than the one
  // between the page's script tags.
  static const std::string policy =
      std::string(kPolicyStart) + script_hash_source(render::kPageScript) + "'";
  return policy;
}

PreviewResponse notice_page_response(std::uint16_t status, std::string_view sentence) {
  PreviewResponse out = page_frame();
  out.status = status;
  out.body = render::notice_page(sentence);
  return out;
}

PreviewResponse html_page_response(const render::Document& document,
                                   const render::HtmlOptions& options) {
  auto page = write_page(document, options, render::to_html);
  if (auto* answer = std::get_if<PreviewResponse>(&page))
    return std::move(*answer);
  PreviewResponse out = page_frame();
  out.body = std::move(std::get<std::string>(page));
  return out;
}

PreviewResponse cached_page_response(RenderCache& cache,
                                     const std::shared_ptr<const render::Document>& document,
                                     const render::HtmlOptions& options, const PageWriter& write) {
  PageKey key{options.terms, shown_unit(*document, options.unit)};
  std::shared_ptr<const std::string> page = cache.page(document, key);
  if (!page) {
    auto written = write_page(*document, options, write);
    if (auto* answer = std::get_if<PreviewResponse>(&written))
      return std::move(*answer);
    page = std::make_shared<const std::string>(std::move(std::get<std::string>(written)));
    cache.keep_page(document, std::move(key), page);
  }
  PreviewResponse out = page_frame();
  out.stream = std::make_shared<SharedPageBody>(std::move(page));
  return out;
}

std::vector<std::string> sheet_names(const render::Sheets& sheets) {
  std::vector<std::string> names;
  names.reserve(sheets.size());
  for (const render::Sheet& sheet : sheets)
    names.push_back(sheet.name);
  return names;
}

PreviewResponse info_response(const render::Document& document) {
  // Keys in ascending byte order: kind, pages, size, unitNames, units.
  JsonWriter w;
  w.begin_object();
  w.key("kind");
  if (std::holds_alternative<render::Flow>(document.content)) {
    w.string("flow");
    w.key("pages");
    w.unsigned_integer(render::page_count(document));
    w.key("units");
    w.unsigned_integer(1);
  } else if (const auto* slides = std::get_if<render::Slides>(&document.content)) {
    w.string("slides");
    if (!slides->empty()) {
      w.key("size");
      w.begin_array();
      write_dimension(w, slides->front().width);
      write_dimension(w, slides->front().height);
      w.end_array();
    }
    w.key("units");
    w.unsigned_integer(slides->size());
  } else {
    const auto& sheets = std::get<render::Sheets>(document.content);
    w.string("sheets");
    w.key("unitNames");
    w.begin_array();
    // A name that is not UTF-8 is shown with replacement characters rather than failing.
    for (const std::string& name : sheet_names(sheets))
      w.string(utf8_lossy(name));
    w.end_array();
    w.key("units");
    w.unsigned_integer(sheets.size());
  }
  w.end_object();
  auto json = std::move(w).finish();
  PreviewResponse out;
  out.content_type = std::string(kJsonType);
  out.body = json ? std::move(*json) : std::string("{}");
  out.status = 200;
  return out;
}

} // namespace vemra::app
