// The page writer's parts, internal to render/html: flow pages, block lists, paragraphs and runs,
// search marks and shared pictures, slides and sheets. Every writer appends to one growing page
// string and cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/model/document.h"

namespace vemra::render::html {

// Search terms folded to lower case, one character list per term.
using PreparedTerms = std::vector<std::vector<char32_t>>;
// One flag per character: set where a hit of any term lies.
using HitMask = std::vector<bool>;

// What every block-list writer passes down: the terms, the document's page geometry (its left
// margin is the x offset of the text area) and the nesting depth of tables and frames.
struct BlockContext {
  const PreparedTerms& terms;
  const std::optional<PageGeometry>& geometry;
  std::size_t depth = 0;

  BlockContext nested() const { return {terms, geometry, depth + 1}; }
};

// ----- search marks and shared pictures
PreparedTerms prepare_terms(const std::vector<std::string>& terms);
HitMask find_hits(const std::vector<char32_t>& text, const PreparedTerms& terms);
// The text escaped, line feeds as "<br>".
void append_escaped_lines(std::string& out, std::string_view text);
// True when some term can match somewhere (not empty).
bool has_terms(const PreparedTerms& terms);
// The characters escaped, line feeds as "<br>", each maximal stretch of hits in a mark element.
void write_text_marked(std::string& out, const char32_t* text, const bool* mask, std::size_t count);
void write_text_marked(std::string& out, std::string_view text, const PreparedTerms& terms);
// The same for one text whose characters' flags start at `mask`; the number of characters.
std::size_t write_text_marked(std::string& out, std::string_view text, const bool* mask);
// Data addresses of at least kSharedPictureMinBytes that occur twice or more, written once.
inline constexpr std::size_t kSharedPictureMinBytes = 20000;
std::string share_pictures(std::string page);

// The pictures of the page being written on this thread, while a PagePictures lives: a picture
// buffer shown again (the same bytes, shared by several Images) is written as a short
// reference instead of its address, so its base64 is made once per page and not once per use;
// share_pictures turns the references into what the full addresses would have become.
class PagePictures {
public:
  PagePictures();
  ~PagePictures();
  PagePictures(const PagePictures&) = delete;
  PagePictures& operator=(const PagePictures&) = delete;

  // The writer of this thread's page, or none.
  static PagePictures* current();
  // Writes the reference in place of ` src="<address>"` when the picture's buffer was met before
  // on this page and its address is long enough to be shared; false (nothing written) otherwise.
  bool write_reference(std::string& out, const Image& image);
  // The quoted address of reference `number`, or none for a number never handed out.
  const std::string* address(std::size_t number);
  // The size of that address without making it; none for a number never handed out.
  std::optional<std::size_t> address_size(std::size_t number) const;
  // Whether `quoted` (a quoted data address) is the address of reference `number`.
  bool is_address_of(std::size_t number, std::string_view quoted) const;
  bool any_reference() const { return referenced_; }

private:
  struct Known {
    ImageBytes data;
    std::string mime;
    std::optional<std::string> address; // made on first need
  };
  std::vector<Known> known_;
  std::unordered_map<const std::uint8_t*, std::vector<std::size_t>> by_buffer_;
  PagePictures* outer_;
  bool referenced_ = false;
};
// The keys of a count table whose count is 2 or more, in the table's own order.
template <class Table> std::vector<std::string_view> shared_uri_keys(const Table& counts) {
  std::vector<std::string_view> keys;
  for (const auto& [key, count] : counts) {
    if (count >= 2) {
      keys.push_back(key);
    }
  }
  return keys;
}

// ----- paragraphs and runs
using ListStack = std::vector<bool>; // true: an "ol" is open, false: a "ul"
void close_lists(std::string& out, ListStack& lists);
void write_paragraph(std::string& out, const Paragraph& paragraph, const PreparedTerms& terms,
                     ListStack& lists);
std::string paragraph_css(const Paragraph& paragraph);
// A line of a text file is written as this paragraph; the page's style sheet then holds the rule.
inline constexpr std::string_view kTextLineOpen = "<p class=\"mono\">";
inline constexpr std::string_view kTextLineRule =
    "p.mono{font-family:'monospace';white-space:pre-wrap}";
// The text lines written so far on this thread (a page is written on one thread).
std::size_t text_lines_written();
void write_runs(std::string& out, const std::vector<Run>& runs, const PreparedTerms& terms);
std::string run_css(const Run& run);
// The font name with everything but ASCII letters, digits, space and "-" removed.
std::string font_name_filter(std::string_view name);

// ----- block lists, tables, pictures, frames
void write_blocks(std::string& out, const Block* blocks, std::size_t count,
                  const BlockContext& context);
void write_pieces(std::string& out, const std::vector<Block>& blocks, const BlockContext& context);
void write_image(std::string& out, const Image& image);
// The picture types a page embeds; any other is shown as the picture placeholder.
bool is_page_picture_type(std::string_view mime);
// The bytes as base64 (with "=" padding) at the end of `out`.
void append_base64(std::string& out, std::span<const std::uint8_t> data);
// Any byte buffer with data() and size(), as a picture's data is.
template <class Bytes> void append_base64(std::string& out, const Bytes& bytes) {
  append_base64(out, std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}
// Whether `text` is the base64 of the bytes (as append_base64 writes it), compared piece by
// piece without writing the whole text anywhere.
bool is_base64_of(std::string_view text, std::span<const std::uint8_t> data);

// ----- flow pages
struct PageSlice {
  std::size_t section = 0;     // the number of SectionBreaks before the page
  bool starts_section = false; // the first page of its section (the document's first page too)
  std::size_t begin = 0;       // the page's blocks: [begin, end) of the flow, breaks excluded
  std::size_t end = 0;
};
std::vector<PageSlice> split_pages(const std::vector<Block>& blocks);
void write_flow_pages(std::string& out, const Document& document, const PreparedTerms& terms);
// Every U+E000 becomes the number text, every U+E001 the count in decimal.
std::string fill_page_fields(std::string_view number, std::size_t count, std::string_view html);

// ----- slides and sheets
void write_slide(std::string& out, const Slide& slide, const PreparedTerms& terms);
void write_sheet(std::string& out, const Sheet& sheet, const PreparedTerms& terms);
// A page that shows a sheet adds these rules to its style sheet. The sheet's white reaches as far
// as its grid when the grid is wider than the view. A grid laid out with its widths ("f") keeps
// its cells within their columns: a number or a single word is never broken inside, what is
// wider than its column is cut at the cell's edge, or runs on into an empty cell beside it
// ("o"), and a number, date or time stays on one line ("n").
inline constexpr std::string_view kSheetRules = ".sheet{width:fit-content;min-width:100%}"
                                                "table.f{table-layout:fixed;white-space:nowrap}"
                                                "table.f td{overflow:hidden}"
                                                "table.f td.o{overflow:visible}"
                                                "table.f td.n{white-space:pre}";
// "linear-gradient({180 - angle}deg,{stops})".
std::string gradient_css(const Gradient& gradient);
// One text per stop: its colour, a space and its position as a whole percent.
std::vector<std::string> gradient_stop_texts(const std::vector<GradientStop>& stops);
std::string column_letters(std::size_t index);
std::string group_thousands(std::uint64_t value);

} // namespace vemra::render::html
