// The HTML page writer: one rendered Document in, one self-contained UTF-8 page out (its style
// sheet and its one key-forwarding script inline, pictures as data: addresses, nothing loaded
// from outside). The preview handler serves the page under a content-security policy that
// allows exactly kPageScript by its digest, so the script's text must not change.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "render/model/document.h"

namespace vemra::render {

// The view options of one page.
struct HtmlOptions {
  std::vector<std::string> terms; // search terms, marked case-insensitively; may be empty
  std::size_t unit = 0;           // the slide or sheet to show; unused for flow documents
};

// The page's style sheet and script, exactly as written into its head.
extern const std::string_view kPageStyleSheet;
extern const std::string_view kPageScript;

// The stack a thread needs to write any page. The writer follows at most kMaxBlockNesting tables
// and frames inside each other; at that depth it used under 256 KiB in the unoptimised sanitizer
// build, so this leaves a fourfold margin (a default 2 MiB thread stack holds it too).
inline constexpr std::size_t kPageWriterStackBytes = 1u << 20;

// The whole page. Never fails: every model value has an output.
std::string to_html(const Document& document, const HtmlOptions& options);

// A page that says, in one sentence, why a document cannot be shown: set in the pages' own face
// and size, with their head (style sheet and key-forwarding script), so the same policy serves it.
std::string notice_page(std::string_view sentence);

// The number of pages of a flow document (at least 1); 1 for slides and sheets.
std::size_t page_count(const Document& document);

// The text made safe for element content and double-quoted attribute values: " & ' < > as
// entities, tab and line feed kept, every other character below U+0020 dropped.
std::string escape_html(std::string_view text);
void append_escaped(std::string& out, std::string_view text);

// A number for CSS and SVG without unit: two decimals, trailing zeros and point removed, never
// an exponent; infinities and NaN give "0".
std::string css_number(float value);
void append_css_number(std::string& out, float value);

// "#" and two lower-case hexadecimal digits each of red, green and blue.
std::string color_text(Rgb color);
void append_color(std::string& out, Rgb color);

} // namespace vemra::render
