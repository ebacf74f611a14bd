// The one entry of every OpenDocument package (text, spreadsheet, presentation) and the services
// its walkers share: the style tables and their resolution, the text-body walker, tables, master
// pages, frames and pictures. The spreadsheet and presentation readers receive the same
// `OdfReader` from `render_odf` and call these services, so one block budget and one picture
// total bound the whole document whatever its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/expected.h"
#include "formats/xml_reader.h"
#include "formats/zip.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/render_options.h"
#include "render/slides/slide_budget.h"

namespace vemra::render {

// The note added when a limit cut the content.
inline constexpr std::string_view kOdfLongDocumentNote =
    "This document is long, so only the first part is shown.";
// Blocks one document may push (body, notes, header and footer together).
inline constexpr std::uint64_t kOdfBlockBudget = 200000;
// Cells one table may hold; repeated empty cells count like any other.
inline constexpr std::uint64_t kOdfMaxTableCells = 100000;
// Lists, tables, frames and text boxes nested deeper than this are read flat, as their text, so
// a hostile document cannot exhaust the stack.
inline constexpr std::uint32_t kOdfMaxNesting = 64;
// Pictures are left out once the pictures already embedded exceed this many bytes.
inline constexpr std::uint64_t kOdfMaxPictureTotal = 0x3FFFFFF;
// Outline widths: thinner lines would vanish on the page; a stroke without width is hairline-ish.
inline constexpr float kOdfMinStrokeWidth = 0.25f;
inline constexpr float kOdfDefaultStrokeWidth = 0.75f;

// List level marker codes besides a bullet character.
inline constexpr char32_t kOdfNumberedLevel = 0x110000;
inline constexpr char32_t kOdfNoMarker = 0x110001;
inline constexpr std::size_t kOdfMaxListLevels = 21;

// Three-way paint: unset, explicitly none, or a colour.
struct OdfPaint {
  bool set = false;
  std::optional<Rgb> color; // meaningful when set
  bool operator==(const OdfPaint&) const = default;
};

// The properties of one style, or of a resolved chain of styles; every field can be unset.
struct OdfProps {
  std::optional<std::string> parent;
  std::optional<std::string> font;
  std::optional<float> size;
  std::optional<float> margin_left;
  std::optional<float> margin_right;
  std::optional<float> text_indent;
  std::optional<float> space_before;
  std::optional<float> space_after;
  std::optional<float> column_width;
  std::optional<float> stroke_width;
  std::optional<Rgb> color;
  std::optional<Rgb> background;
  OdfPaint fill;
  OdfPaint stroke;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strike;
  std::optional<bool> page_break_before;
  std::optional<bool> border;
  std::optional<bool> display_header;
  std::optional<bool> display_footer;
  std::optional<bool> display_page_number;
  std::optional<bool> display_date_time;
  std::optional<VAlign> valign;
  std::optional<std::uint8_t> text_valign; // 0 top, 1 middle, 2 bottom
  std::optional<Align> align;
  bool operator==(const OdfProps&) const = default;
};

struct OdfMasterPage {
  std::string name;
  std::optional<std::string> page_layout;
  std::optional<std::string> style_name; // drawing-page style of a presentation master
};

struct OdfPageLayout {
  std::optional<float> width;
  std::optional<float> height;
  std::optional<float> margin_top;
  std::optional<float> margin_bottom;
  std::optional<float> margin_left;
  std::optional<float> margin_right;
  bool operator==(const OdfPageLayout&) const = default;
};

// The style tables of one package; complete before any walk, read-only afterwards. Style
// families share one table.
struct OdfStyles {
  std::vector<OdfMasterPage> master_pages;
  std::unordered_map<std::string, OdfProps> style_props;
  // Level marker codes, index 0 for level 1: a bullet character, kOdfNumberedLevel or
  // kOdfNoMarker.
  std::unordered_map<std::string, std::vector<char32_t>> list_styles;
  std::unordered_map<std::string, OdfPageLayout> page_layouts;
};

// The state every OpenDocument walker shares for one call of render_odf.
struct OdfReader {
  std::vector<std::string> pending_notes;
  std::string footer_text;    // presentation page's footer (written by the presentation reader)
  std::string date_time_text; // presentation page's date-time text
  std::optional<std::string> geometry_type;
  OdfProps base_props; // merged under every paragraph style
  const OdfStyles* styles = nullptr;
  const formats::ZipArchive* archive = nullptr;
  RenderOptions options;
  std::uint64_t block_budget = kOdfBlockBudget;
  std::uint64_t picture_total = 0;
  // Each picture part read once per document, by its name in the package: its shared bytes, or
  // nothing when it was refused. Repeats (a master page's logo on every slide) cost nothing more.
  std::unordered_map<std::string, std::optional<ImageBytes>> pictures;
  // Shapes and table cells of a presentation, master-page copies included.
  SlideBudget slide_budget;
  std::uint64_t page_number = 0;
  bool truncated = false;
  bool slide_mode = false;
  bool show_footer = false;
  bool show_page_number = false;
  bool show_date_time = false;
  // The current presentation page's style hides these master frames (display-... "false"),
  // whatever their text.
  bool hide_header = false;
  bool hide_footer = false;
  bool hide_date_time = false;
  // Header, footer and date-time fields met so far: the presentation reader tells a master frame
  // that shows the page's declaration from one that holds its own text.
  std::uint64_t declaration_fields = 0;
  // Lists, tables, frames and text boxes open around the current walk.
  std::uint32_t nesting = 0;
};

// The list a container stands in: its style name and nesting level (0 = outermost).
struct OdfListContext {
  std::optional<std::string> style;
  std::uint8_t level = 0;
};

// ---------------------------------------------------------------------------------------------
// Entry

// Every OpenDocument package: a flow for text, sheets or slides for the other kinds; other kinds
// of body are Unsupported. Never opens a file.
vemra::expected<Document, RenderError> render_odf(std::span<const std::uint8_t> bytes,
                                                  const RenderOptions& options);

// The part decoded as UTF-8 (invalid sequences as U+FFFD); nothing when it is missing; the
// container's error when it is too large or damaged.
vemra::expected<std::optional<std::string>, RenderError>
read_odf_part_text(const formats::ZipArchive& archive, std::string_view name,
                   const RenderOptions& options);

// The title element of meta.xml, untrimmed.
std::optional<std::string> odf_meta_title(std::string meta);
// White_Space removed from both ends.
std::string trim_owned(std::string text);

// The bodies of the other kinds, called with the reader just after their start tag.
Document odf_calc_sheets(formats::XmlReader& xml, OdfReader& reader);
Document odf_draw_pages(formats::XmlReader& xml, OdfReader& reader, std::string_view styles_xml);

// ---------------------------------------------------------------------------------------------
// Styles

// Adds the styles, list styles, page layouts and master pages the text defines; a later style of
// the same name replaces an earlier one. An XML error ends the reading quietly, and so does the
// document body (content.xml keeps its styles before it).
void read_odf_styles(std::string_view xml, OdfStyles& styles);
// The effective properties of a named style: it and at most 11 ancestors, nearer ones winning.
OdfProps odf_resolved_props(const OdfReader& reader, const std::optional<std::string>& name);
// Fills the target's unset fields (not its parent) from the source.
void odf_merge_props(OdfProps& target, const OdfProps& source);
// An OpenDocument length ("2cm", "12pt", "0.5in", ...) in points; nothing for other units.
std::optional<float> odf_length_pt(std::string_view text);
std::optional<float> length_pt_owned(std::string text);
// An unsigned 64-bit decimal with an optional leading '+', the whole text; nothing otherwise.
std::optional<std::uint64_t> parse_int_owned(std::string text);
// The first character of the text.
std::optional<char32_t> first_char_owned(std::string text);

// ---------------------------------------------------------------------------------------------
// Text body

// Walks one container's content up to and including its end tag, appending blocks through the
// block budget. Never fails.
void odf_body(formats::XmlReader& xml, OdfReader& reader, const std::optional<OdfListContext>& list,
              const Run& base, std::vector<Block>& out);
// The parent template with every formatting field that the properties set replaced.
Run odf_run_format(const Run& parent, const OdfProps& props);
// Writes the pending notes (a separator and one small paragraph each); nothing in slide mode.
void odf_flush_notes(OdfReader& reader, std::vector<Block>& out);
// Appends the block when budget is left; otherwise drops it and marks the document truncated.
void odf_push_block(OdfReader& reader, std::vector<Block>& out, Block block);
// Takes one unit of block budget for a part of a block (a table cell, a column width); false,
// and the document marked truncated, when none is left.
bool odf_charge_budget(OdfReader& reader);
// The element whose start tag was just read, up to its end tag, as one plain paragraph of its
// text: what nesting beyond kOdfMaxNesting becomes.
void odf_flat_element(formats::XmlReader& xml, OdfReader& reader, std::vector<Block>& out);

// One more level of nesting (a list, table, frame) for as long as it lives.
class OdfNested {
public:
  explicit OdfNested(OdfReader& reader) : reader_(reader) { ++reader_.nesting; }
  ~OdfNested() { --reader_.nesting; }
  OdfNested(const OdfNested&) = delete;
  OdfNested& operator=(const OdfNested&) = delete;

private:
  OdfReader& reader_;
};

// ---------------------------------------------------------------------------------------------
// Tables

// The table whose start tag was just read, up to and including its end tag.
Table odf_table(formats::XmlReader& xml, const formats::XmlTag& start, OdfReader& reader,
                const Run& base);
// A span attribute: 1 when missing, unreadable or 0, else at most 1000.
std::uint32_t odf_span_attr(const formats::XmlTag& tag, std::string_view local);
// A repeat or span count of a spreadsheet table: 1 when missing, unreadable, 0 or past 64 bits.
std::uint64_t odf_count_attr(const formats::XmlTag& tag, std::string_view local);
// A length attribute in points: nothing when missing or not a length odf_length_pt reads.
std::optional<float> odf_length_attr(const formats::XmlTag& tag, std::string_view local);
// Reads and drops events up to the end of the element whose start tag was just read.
void skip_element(formats::XmlReader& xml);

// ---------------------------------------------------------------------------------------------
// Master pages

// The page layout of the named master page (the first one when the name matches none).
OdfPageLayout odf_style_by_name(const OdfStyles& styles, const std::optional<std::string>& name);
// The first master page's size and margins (72 points for an unset margin).
std::optional<PageGeometry> odf_first_page_geometry(const OdfStyles& styles);
// The header and footer of the text, walked after the body on the same budget.
PageSetup odf_master_page_setup(std::string_view styles_xml, OdfReader& reader);
// The blocks of the first "style:header" or "style:footer" element with content.
std::vector<Block> odf_master_part_blocks(std::string_view styles_xml, std::string_view tag,
                                          OdfReader& reader);

// ---------------------------------------------------------------------------------------------
// Frames and pictures

// The picture or text box of the frame whose start tag was just read.
std::optional<Block> odf_frame(formats::XmlReader& xml, const formats::XmlTag& start,
                               OdfReader& reader);
// The shape whose start tag (with `has_content`, read up to its end tag) or empty-element tag
// was just read, appended to `out`: its own paragraphs as a block of their own, in a box drawn
// with its fill and stroke where a box is its outline; the members of a group each so; nothing
// for a shape without text or look. Its title and description are alternative text, never text
// of the document.
void odf_shape(formats::XmlReader& xml, const formats::XmlTag& start, OdfReader& reader,
               bool has_content, std::vector<Block>& out);
// The outline of a stroke colour, its width raised to the minimum; nothing without a colour.
std::optional<ShapeOutline> odf_stroke_outline(const OdfProps& props);
// The colour of a paint that is one.
std::optional<Rgb> odf_paint_color(const OdfPaint& paint);

// The picture a link inside the package points to, within the picture limits; nothing for
// outside links, unknown types, missing or oversized parts.
std::optional<Image> odf_image(OdfReader& reader, std::string_view link, std::optional<float> width,
                               std::optional<float> height, std::string_view alt);

} // namespace vemra::render
