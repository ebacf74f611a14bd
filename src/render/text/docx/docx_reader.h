// The Word 2007-and-later (.docx) reader: `render_docx` turns a package holding
// word/document.xml into a flow Document. The records below are shared by its files: the style
// table and its cascade, the numbering table, the section records, and the walker that turns one
// part's XML into blocks in a single forward pass with explicit stacks (no recursion), so any
// nesting of paragraphs, tables and text boxes costs heap, not stack.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "formats/xml_parts.h"
#include "formats/xml_reader.h"
#include "formats/zip.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/render_options.h"

namespace vemra::render {

// The note added when a limit cut the content.
inline constexpr std::string_view kDocxLongDocumentNote =
    "This document is long, so only the first part is shown.";
// Blocks one walk may append (the body, and each header or footer on its own).
inline constexpr std::uint64_t kDocxBlockBudget = 50000;
// Picture bytes one document may embed, as the OpenDocument reader allows: past it pictures are
// left out and the long-document note is shown.
inline constexpr std::uint64_t kDocxMaxPictureTotal = 64u << 20;
// The longest basedOn chain followed; a cycle ends here.
inline constexpr std::size_t kDocxMaxStyleChain = 24;
// Texts of the pictures that cannot be shown.
inline constexpr std::string_view kPicturePlaceholder = "[picture]";
inline constexpr std::string_view kPictureTooLarge = "[picture too large to show]";

// ---------------------------------------------------------------------------------------------
// Styles

// One layer of character properties; every field may be unset. `color`: unset, automatic
// (nullopt inside), or a colour.
struct DocxRunProps {
  std::optional<std::string> font;
  std::optional<float> size;
  std::optional<std::optional<Rgb>> color;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strike;
  std::optional<VAlign> valign;
  // Not shown, but they decide whether a white colour can be seen: white text on a highlight or
  // shading that the page leaves out, or white embossed or engraved text, would be invisible.
  std::optional<bool> highlight;
  std::optional<bool> shading;
  std::optional<bool> emboss;
  std::optional<bool> imprint;
};

// One layer of paragraph properties, in points (line height a multiple of single spacing).
struct DocxParaProps {
  std::optional<float> indent_left;
  std::optional<float> indent_right;
  std::optional<float> indent_first_line; // hanging indents are negative
  std::optional<float> space_before;
  std::optional<float> space_after;
  std::optional<float> line_height; // 0.5 to 5.0 when set
  std::optional<Rgb> shading;
  std::optional<Align> align;
};

struct DocxStyle {
  std::string name;
  std::optional<std::string> based_on;
  DocxRunProps run;
  DocxParaProps paragraph;
  bool has_table_borders = false;
};

struct DocxStyles {
  DocxRunProps default_run;
  std::optional<std::string> default_paragraph_style;
  DocxParaProps default_paragraph;
  std::unordered_map<std::string, DocxStyle> styles; // by style id, case-sensitive
};

// The theme's minor (body) and major (heading) Latin typefaces.
struct DocxThemeFonts {
  std::optional<std::string> minor;
  std::optional<std::string> major;
};

DocxStyles read_docx_styles(std::string_view styles_xml,
                            const std::optional<std::string_view>& theme_xml);
DocxThemeFonts docx_theme_fonts(const std::optional<std::string_view>& theme_xml);
void read_docx_ppr_child(DocxParaProps& props, std::string_view local, const formats::XmlTag& tag);
void read_docx_rpr_child(DocxRunProps& props, std::string_view local, const formats::XmlTag& tag,
                         const DocxThemeFonts& theme);
std::optional<std::string> docx_theme_font(const DocxThemeFonts& theme, std::string_view value);
// The basedOn chain, outermost ancestor first, the named style last; at most kDocxMaxStyleChain.
std::vector<const DocxStyle*> docx_style_chain(const DocxStyles& styles,
                                               const std::optional<std::string>& id);
void merge_docx_run_props(DocxRunProps& target, const DocxRunProps& layer);
DocxRunProps resolve_docx_run_props(const DocxStyles& styles,
                                    const std::optional<std::string>& paragraph_style,
                                    const std::optional<std::string>& character_style,
                                    const DocxRunProps& direct);
DocxParaProps resolve_docx_para_props(const DocxStyles& styles,
                                      const std::optional<std::string>& paragraph_style,
                                      const DocxParaProps& direct);
std::optional<std::uint8_t> docx_heading_level(const DocxStyles& styles, std::string_view id);
bool docx_table_style_has_borders(const DocxStyles& styles, const std::string& id);
// The tag has a val that is neither "none" nor "nil".
bool border_val_visible(const formats::XmlTag& tag);

// ---------------------------------------------------------------------------------------------
// Numbering

struct NumberingTable {
  std::unordered_map<std::string, std::string> num_to_abstract;
  std::map<std::pair<std::string, std::uint8_t>, bool> level_ordered; // true: numbered
};

NumberingTable read_docx_numbering(std::string_view numbering_xml);
NumberingTable empty_numbering_table();
// The list kind of a paragraph with this numId and level.
ListKind docx_list_kind(const NumberingTable& table, const std::optional<std::string>& num_id,
                        std::uint8_t level);

// ---------------------------------------------------------------------------------------------
// Sections

struct SectionProps {
  std::optional<std::string> header_default;
  std::optional<std::string> header_first;
  std::optional<std::string> footer_default;
  std::optional<std::string> footer_first;
  float width = 612;
  float height = 792;
  float margin_left = 90;
  float margin_right = 90;
  float margin_top = 72;
  float margin_bottom = 72;
  std::uint64_t paragraph_count = 0;
  std::optional<PageBorder> border;
  float header_distance = 36;
  float footer_distance = 36;
  bool title_page = false;
  bool continuous = false;
};

std::vector<SectionProps> read_docx_sections(std::string_view document_xml);
// The section with the most paragraphs, the later one on ties; none for an empty list.
std::optional<std::size_t> most_paragraphs_section(const std::vector<SectionProps>& sections);

// ---------------------------------------------------------------------------------------------
// The walker

struct DocxOpenField {
  std::string instruction;
  bool in_result = false;
};

// How a drawing wraps text.
enum class DocxWrap : std::uint8_t { Inline = 0, Square = 1, TopAndBottom = 2, None = 3 };

struct DocxPosition {
  std::optional<std::string> align; // "left", "center", "right", ...
  float offset = 0;                 // points
  bool from_page = false;
};

// The placement record of the drawing being read.
struct AnchorProps {
  bool open = false;
  DocxPosition horizontal;
  DocxPosition vertical;
  float dist_left = 0;
  float dist_top = 0;
  float dist_right = 0;
  float dist_bottom = 0;
  bool floating = false;
  bool behind_text = false;
  DocxWrap wrap = DocxWrap::Inline;
};

struct DocxSize {
  float width = 0;
  float height = 0;
};

// Fill and outline of the word-processing shape (or VML shape) being read.
struct DocxShapeState {
  std::optional<DocxSize> extent; // from spPr's ext
  std::optional<FrameBorder> line;
  std::optional<Rgb> fill;
  // The colour element being read inside a solid fill, changed by its modifiers until it ends.
  std::optional<Rgb> color;
  // Extension lists open: their colours (hidden fills and lines) are not the shape's.
  std::uint32_t ext_depth = 0;
  bool in_shape_props = false;
  bool in_line = false;
  bool in_solid_fill = false;
  bool has_text_box = false;
};

struct DocxTableState {
  std::vector<std::vector<TableCell>> rows;
  std::vector<TableCell> row;
  std::vector<float> col_widths;
  std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> merge_origins;
  std::uint64_t column = 0;
  std::optional<Rgb> cell_shading;
  std::uint32_t cell_span = 0;
  enum class Merge : std::uint8_t { None, Restart, Continue } cell_merge = Merge::None;
  bool style_borders = false;
  bool has_tbl_borders = false;
  bool tbl_borders_visible = false;
  bool cell_borders_visible = false;
};

struct DocxParagraphState {
  std::vector<Run> runs;
  std::vector<Block> blocks_before; // anchored frames, emitted before the paragraph
  std::vector<Block> blocks_after;  // inline pictures, emitted after it
  std::optional<std::string> style;
  std::optional<std::uint8_t> heading;
  DocxParaProps props;
  std::optional<std::string> num_id;
  std::uint8_t level = 0;
  bool page_break_after = false;
  bool leading_break = false; // a page break came before any text and was emitted at once
  // The open run: none while no run is open, so text outside a run is dropped.
  DocxRunProps run_props;
  std::optional<std::string> run_style;
  std::optional<std::string> run_text;
};

// One picture part as it is embedded: read (and converted) once per document however often it
// is referred to. No data: the part could not be shown.
struct DocxPicture {
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  std::string mime;
};

// The pictures of one document, shared by the body, header and footer walks.
struct DocxPictureCache {
  std::unordered_map<std::string, DocxPicture> parts;
  std::uint64_t total = 0; // bytes embedded in the model so far
  bool over_total = false; // a picture was left out for the total
};

// The footnotes and endnotes of one document: their words by id until a reference takes them,
// and the marks given so far.
struct DocxNotes {
  std::unordered_map<std::string, std::string> footnotes;
  std::unordered_map<std::string, std::string> endnotes;
  std::uint64_t footnote_marks = 0;
  std::uint64_t endnote_marks = 0;
};

struct DocxWalker {
  // The bottom list is the result.
  std::vector<std::vector<Block>> lists = std::vector<std::vector<Block>>(1);
  std::vector<DocxTableState> tables;
  std::vector<DocxParagraphState> paragraphs;
  std::vector<DocxOpenField> fields;

  const formats::ZipArchive* archive = nullptr;
  RenderOptions options;
  const DocxStyles* styles = nullptr;
  DocxThemeFonts theme_fonts;
  // The theme's colours, which scheme colours of shapes name (null: none resolves).
  const formats::ThemeColors* theme_colors = nullptr;
  const NumberingTable* numbering = nullptr;
  formats::RelationshipMap rels;
  DocxPictureCache* pictures = nullptr; // null: a cache of the walk's own
  // The document's notes (null: references in this part show nothing), and the notes met in
  // it, waiting for the end of the body.
  DocxNotes* notes = nullptr;
  std::vector<std::string> pending_notes;

  std::vector<bool> section_page_breaks;
  std::uint64_t section_ends = 0;
  std::optional<PageGeometry> geometry;
  bool margins_settled = false;
  std::uint64_t block_count = 0;
  // Blocks and runs held by the open paragraphs until they end: charged to the block budget as
  // they are parked, so one endless paragraph cannot outgrow it.
  std::uint64_t parked = 0;
  bool truncated = false;

  // The drawing being read.
  AnchorProps anchor;
  std::optional<DocxSize> extent;
  std::optional<std::string> alt_text;
  DocxShapeState shape;
  std::uint32_t group_depth = 0;
  bool slot_vertical = false; // positionV is being read
  enum class PositionText : std::uint8_t {
    None,
    Offset,
    Alignment
  } position_text = PositionText::None;

  std::uint32_t fallback_depth = 0;
  bool in_text = false;
  bool in_ppr = false;
  bool in_rpr = false;
  bool in_tcpr = false;
  bool in_instr = false;
  bool in_borders = false;
  bool in_cell_borders = false;

  // Tables and text boxes open around the current content, and those beyond the nesting cap,
  // whose content is read flat into the enclosing list.
  std::uint32_t open_text_boxes = 0;
  std::uint32_t flat_tables = 0;
  std::uint32_t flat_text_boxes = 0;

  DocxPictureCache own_pictures;
};

// ---------------------------------------------------------------------------------------------
// Entry and walker services

vemra::expected<Document, RenderError> render_docx(std::span<const std::uint8_t> bytes,
                                                   const RenderOptions& options);

// The part as UTF-8 (invalid sequences as U+FFFD); nothing when it is missing; the container's
// error when it is too large or damaged.
vemra::expected<std::optional<std::string>, RenderError>
read_docx_part_text(const formats::ZipArchive& archive, std::string_view name, std::uint64_t limit);
// word/header1.xml gives word/_rels/header1.xml.rels; a name without "/" gives _rels/NAME.rels.
std::string part_rels_path(std::string_view name);
std::optional<std::string> pick_header_ref(bool title_page, const std::optional<std::string>& first,
                                           const std::optional<std::string>& fallback);

DocxWalker new_docx_walker(const formats::ZipArchive* archive, const RenderOptions& options,
                           const DocxStyles& styles, const DocxThemeFonts& theme_fonts,
                           const NumberingTable& numbering, formats::RelationshipMap rels);
void walk_docx_part(DocxWalker& walker, std::string_view xml);
std::vector<Block> take_walker_blocks(DocxWalker& walker);

void docx_start_element(DocxWalker& walker, const formats::XmlTag& tag);
void docx_end_element(DocxWalker& walker, std::string_view local);
void finish_docx_paragraph(DocxWalker& walker);
Run build_docx_run(const DocxWalker& walker, const std::optional<std::string>& paragraph_style,
                   const std::optional<std::string>& character_style, const DocxRunProps& direct,
                   std::string text);
// The counted append to the current list.
void emit_docx_block(DocxWalker& walker, Block block);
// Room for one more block or run in an open paragraph: false, with the walk cut short, when the
// block budget has none left for it.
bool park_in_paragraph(DocxWalker& walker);
// Into the open paragraph's blocks_before, else the counted append.
void push_docx_block(DocxWalker& walker, Block block);
// Inline content: the open paragraph's blocks_after, else the counted append.
void push_docx_inline_block(DocxWalker& walker, Block block);
bool is_symbol_font(std::string_view font);
std::string collect_docx_symbol_text(std::string_view text);
// Text of a t element (or a tab or break) added to the open run, page fields as their marks.
void append_field_text(DocxWalker& walker, std::string_view text);

// Notes: the words of every `note_name` ("footnote" or "endnote") element of a notes part by
// its id (separators left out); the mark of a reference, which takes its note into the pending
// notes; the pending notes written as blocks under a rule.
void read_docx_notes(std::string_view xml, std::string_view note_name,
                     std::unordered_map<std::string, std::string>& notes);
void docx_note_reference(DocxWalker& walker, bool endnote, const formats::XmlTag& tag);
void flush_docx_notes(DocxWalker& walker);

// Tables (start and end tags); the start handler answers whether it took the element.
bool docx_table_start(DocxWalker& walker, std::string_view local, const formats::XmlTag& tag);
bool docx_table_end(DocxWalker& walker, std::string_view local);
// Page geometry and the table and border elements of the walker's layout dispatch.
void read_docx_layout_element(DocxWalker& walker, std::string_view local,
                              const formats::XmlTag& tag);

// Drawings, shapes and text boxes.
bool docx_drawing_start(DocxWalker& walker, std::string_view local, const formats::XmlTag& tag);
bool docx_drawing_end(DocxWalker& walker, std::string_view local);
void docx_position_text(DocxWalker& walker, std::string_view text);
struct DocxPlacement {
  FramePlacement placement;
  float x = 0;
  float y = 0;
};
std::optional<DocxPlacement> place_docx_frame(const DocxWalker& walker, float width);
std::optional<std::string> css_style_property(std::string_view style, std::string_view name);
std::optional<float> css_length_pt(std::string_view text);

// Pictures and VML shapes.
void docx_picture(DocxWalker& walker, const formats::XmlTag& tag);
Block placeholder_paragraph(std::string_view text);
void read_vml_shape(DocxWalker& walker, const formats::XmlTag& tag);

// Model nesting the walker builds (tables and text boxes inside each other), as the page writer
// follows it; deeper content is read flat into the enclosing list.
inline std::uint32_t docx_nesting(const DocxWalker& walker) {
  return static_cast<std::uint32_t>(walker.tables.size()) + walker.open_text_boxes;
}

} // namespace vemra::render
