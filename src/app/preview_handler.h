// The preview routes of the custom scheme: "preview/{id}" (the page, the text fallback or the
// PDF's bytes) and "preview-info/{id}" (the JSON description of the rendered document). Every
// failure is a short sentence: a notice page on the preview route, plain text on the information
// route; rendered documents come from the render cache.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/render_cache.h"
#include "app/scheme.h"
#include "index/kinds.h"
#include "render/html/html.h"
#include "render/render.h"

namespace vemra::index {
class Library;
}

namespace vemra::app {

// The renderer's limits for every preview (the renderer's defaults are these values).
inline const render::RenderOptions kPreviewRenderOptions{};

// Writes the page of a document.
using PageWriter = std::function<std::string(const render::Document&, const render::HtmlOptions&)>;

// What one request renders and writes with: the process's cache, `render_file` and `to_html` in
// the application.
struct PreviewServices {
  RenderCache& cache;
  std::function<render::RenderRun(const std::filesystem::path&, const render::RenderOptions&)>
      render;
  PageWriter write = render::to_html;
};
PreviewServices default_preview_services();

// Routes the decoded path and answers it.
PreviewResponse handle_preview_request(index::Library& library, std::string_view path,
                                       const std::optional<std::string>& query,
                                       const std::optional<std::string>& range);
PreviewResponse handle_preview_request_with(PreviewServices& services, index::Library& library,
                                            std::string_view path,
                                            const std::optional<std::string>& query,
                                            const std::optional<std::string>& range);

// A sentence that stands in for a document in the preview's frame: the notice page, under the
// pages' own policy. The information route answers its sentences as plain text instead.
PreviewResponse notice_page_response(std::uint16_t status, std::string_view sentence);

// The document's stored text, or the notice of the sentence for its extraction status.
PreviewResponse text_fallback_response(index::Library& library, std::int64_t id,
                                       std::optional<index::ExtractStatus> status);

// The page options from the query's "q" and "unit".
render::HtmlOptions parse_preview_query(const std::optional<std::string>& query);
// At most 8 words split at Unicode white space, each cut to 64 characters.
std::vector<std::string> split_terms(std::string_view text);

// The preview page with its Content-Security-Policy and Referrer-Policy.
PreviewResponse html_page_response(const render::Document& document,
                                   const render::HtmlOptions& options);
// The same page of a document from the render cache: the page kept with its entry when it was
// last written for the same terms and unit, else written now with `write` and kept. The body is
// the kept page itself, shared and never copied. A write that fails (out of memory) is answered
// as a render that failed, and nothing is kept.
PreviewResponse cached_page_response(RenderCache& cache,
                                     const std::shared_ptr<const render::Document>& document,
                                     const render::HtmlOptions& options,
                                     const PageWriter& write = render::to_html);
// The JSON description of the rendered document.
PreviewResponse info_response(const render::Document& document);
// The names of the sheets, in order.
std::vector<std::string> sheet_names(const render::Sheets& sheets);

// The page's policy: nothing may load, inline styles and data: pictures only, and the page's one
// script by its SHA-256 digest.
const std::string& preview_page_policy();
// "sha256-" and the standard Base64 of the SHA-256 digest of `script`, as a policy names a
// script by its hash.
std::string script_hash_source(std::string_view script);

// The scheme's routes "preview/" and "preview-info/".
PreviewResponse preview_route(AppState& state, const SchemeRequest& request);

} // namespace vemra::app
