// The records and steps of the Word 97-2003 preview reader that its files share: the reader
// state `DocReader` with the text, pieces, fonts, styles, property runs, lists and sections of
// one document, and the readers that fill it. Each step is lenient the way its table is: only
// the header, the piece table and the text can fail a document; any other damaged table is left
// empty and the document is shown without what it held.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "formats/byte_reader.h"
#include "formats/cfb.h"
#include "render/drawing/officeart.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/text/word97/word97_drawings.h"

namespace vemra::render {

// ---------------------------------------------------------------------------------------------
// Limits that bound the work on hostile files

// Characters of text read from one document, all pieces together: pieces may overlap and point
// at the same bytes, so a small table could ask for billions. The Word for Windows 2 cap.
inline constexpr std::uint64_t kDocMaxChars = 0x400000;
// Blocks one document may make, all stories and the copies of inherited headers together (the
// OpenDocument reader's budget).
inline constexpr std::uint64_t kDocBlockBudget = 200000;
// Header sets read: each may copy the previous set's stories, so they are capped by the number
// of sections and this.
inline constexpr std::uint64_t kDocMaxHeaderSets = 1000;
inline constexpr std::uint64_t kDocMaxFonts = 1024;
inline constexpr std::uint64_t kDocMaxStyles = 4096;
inline constexpr std::uint64_t kDocMaxLists = 4000;
inline constexpr std::uint64_t kDocMaxOverrides = 40000;
inline constexpr std::uint64_t kDocMaxObjectPrints = 200;
// Runs one formatted disk page may hold (the most a 512-byte page can fit).
inline constexpr std::uint8_t kDocMaxCharPageRuns = 101;
inline constexpr std::uint8_t kDocMaxParaPageRuns = 29;
// Character or paragraph runs kept: overlapping pieces can turn one FKP run into a run per
// piece, and a bin table can name the same page again and again. Far above any real document.
inline constexpr std::size_t kDocMaxRuns = 500000;
// Styles followed up a base-style chain (real chains are a few deep; a loop stops here).
inline constexpr std::size_t kDocMaxStyleChain = 24;

// The note of a document cut by one of the limits above.
inline constexpr std::string_view kDocLongDocumentNote =
    "This document is long, so only the first part is shown.";

// Reasons of the failures (exact texts the preview shows).
inline constexpr std::string_view kDocHeaderDamaged = "the Word document header is damaged";
inline constexpr std::string_view kDocNotWord = "this is not a Word document Vemra can read";
inline constexpr std::string_view kDocTableDamaged = "the Word document text table is damaged";
inline constexpr std::string_view kDocTextCutShort = "the Word document text is cut short";

// ---------------------------------------------------------------------------------------------
// Text and pieces

struct DocPiece {
  std::uint64_t offset = 0;     // byte offset in "/WordDocument"
  std::uint64_t byte_len = 0;   // char_count, or twice it for UTF-16
  std::uint64_t char_count = 0; // CPs of the piece (0 when the stored CPs decrease)
  std::uint64_t first_cp = 0;   // pieces are laid end to end
  bool unicode = false;
};

// The document's characters, one entry per CP; a character outside the BMP takes two entries,
// the code point and a 0, so that CPs and indexes agree.
using DocText = std::u32string;

// A range of CPs, end exclusive.
struct CpRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const CpRange&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Character and paragraph properties

// The formatting half of a Run.
struct RunFormat {
  std::optional<std::string> font;
  std::optional<float> size;
  std::optional<Rgb> color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  VAlign valign = VAlign::Baseline;
  // Not shown, but they decide whether a white colour can be seen (white text on a highlight or
  // shading the page leaves out, or white embossed or engraved text, would be invisible);
  // `char_format_at` uses them up and leaves them false.
  bool highlight = false;
  bool shading = false;
  bool emboss = false;
  bool imprint = false;
  bool operator==(const RunFormat&) const = default;
};

// Overrides of one grpprl of character sprms; an unset field changes nothing.
struct CharProps {
  std::optional<float> size;
  std::optional<std::uint32_t> picture_location; // a picture record in "/Data"
  std::optional<std::uint32_t> object_location;  // the number of an embedded object
  std::optional<std::uint16_t> font;             // ftc
  std::optional<std::uint16_t> style;            // istd of a character style
  // Unset; automatic (an empty inner value: no colour); or a colour.
  std::optional<std::optional<Rgb>> color;
  // Toggles: 0 off, 1 on, 0x80 as the style, 0x81 the opposite of the style.
  std::optional<std::uint8_t> bold;
  std::optional<std::uint8_t> italic;
  std::optional<std::uint8_t> strike;
  std::optional<std::uint8_t> script; // 1 superscript, 2 subscript
  bool data = false;
  std::optional<bool> underline;
  std::optional<bool> highlight;       // sprmCHighlight: a highlight colour, or none
  std::optional<bool> shading;         // sprmCShd80, sprmCShd: a shading colour, or none
  std::optional<std::uint8_t> emboss;  // toggle
  std::optional<std::uint8_t> imprint; // toggle
};

struct TopBorder {
  float width = 0; // points
  Rgb color;
  float space = 0; // points
};

struct ParaProps {
  std::vector<std::int16_t> col_bounds;               // twips, a table row's cell boundaries
  std::vector<std::optional<Rgb>> cell_shading;       // per cell
  std::optional<float> line_height;                   // multiple of single spacing
  std::optional<std::optional<TopBorder>> border_top; // unset, none, or a border
  std::optional<std::uint16_t> style;                 // istd
  std::optional<std::int16_t> indent_left;            // twips
  std::optional<std::int16_t> indent_right;
  std::optional<std::int16_t> indent_first;
  std::optional<std::int16_t> space_before;
  std::optional<std::int16_t> space_after;
  std::optional<std::uint16_t> list_override; // ilfo, 1-based
  std::optional<Rgb> background;
  std::optional<std::uint8_t> list_level; // ilvl
  bool row_end = false;
  bool table_borders = false;
  bool right_tab = false;
  bool dot_leader = false;
  std::optional<bool> in_table;
  std::optional<bool> page_break_before; // sprmPFPageBreakBefore
  std::optional<Align> align;
};

struct CharRun {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  CharProps props;
};

struct ParaRun {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  ParaProps props; // its style is the istd of the PAPX
};

// One grpprl read into overrides; none when an operand runs past the end.
std::optional<CharProps> parse_char_sprms(formats::Bytes grpprl);
std::optional<ParaProps> parse_para_sprms(formats::Bytes grpprl);
// The colour of a SHD operand (10 bytes; 8 or 9 give the back colour).
std::optional<Rgb> doc_color_operand(formats::Bytes shd);
// The Ico colour table entry for 1 to 16.
std::optional<Rgb> ico_color(std::uint32_t ico);

// The runs of the bin tables and their FKPs, mapped through the pieces to CPs and sorted by
// start; none when the bin table or a page is damaged.
std::optional<std::vector<CharRun>> read_chpx_runs(formats::Bytes document, formats::Bytes table,
                                                   std::uint32_t fc, std::uint32_t lcb,
                                                   const std::vector<DocPiece>& pieces);
std::optional<std::vector<ParaRun>> read_papx_runs(formats::Bytes document, formats::Bytes table,
                                                   std::uint32_t fc, std::uint32_t lcb,
                                                   const std::vector<DocPiece>& pieces);

void apply_char_props(const CharProps& props, RunFormat& format,
                      const std::vector<std::string>& fonts);
void merge_para_props(ParaProps& base, const ParaProps& overlay);

// ---------------------------------------------------------------------------------------------
// Fonts and styles

struct DocStyle {
  bool present = false; // false: an empty slot
  std::optional<std::uint16_t> base;
  std::string name;
  ParaProps para;
  CharProps chars;
};

struct DocStyleSheet {
  std::vector<DocStyle> styles; // index = istd
  std::uint16_t default_font = 0;
};

std::optional<std::vector<std::string>> read_doc_fonts(formats::Bytes table, std::uint32_t fc,
                                                       std::uint32_t lcb);
std::optional<DocStyleSheet> read_doc_styles(formats::Bytes table, std::uint32_t fc,
                                             std::uint32_t lcb);

// ---------------------------------------------------------------------------------------------
// Lists

struct DocListLevel {
  std::int32_t start = 0;
  std::uint8_t format = 0;
  std::u16string text; // units below 9 stand for the number of that level
};

struct DocList {
  std::int32_t lsid = 0;
  std::vector<DocListLevel> levels; // 1 or 9
};

struct DocLists {
  std::vector<DocList> lists;
  std::vector<std::uint32_t> override_lsids; // ilfo n is element n - 1
};

std::optional<DocLists> read_doc_lists(formats::Bytes table, std::uint32_t fc_lst,
                                       std::uint32_t fc_lfo, std::uint32_t lcb_lfo);

// ---------------------------------------------------------------------------------------------
// Sections

inline constexpr float kDocDefaultHeaderDistance = 36;

struct DocSection {
  std::uint64_t end_cp = UINT64_MAX;
  bool new_page = true;
  bool title_page = false;
  std::uint8_t page_number_format = 0;
  bool restart = false;
  std::uint32_t start_number = 1;
  float header_distance = kDocDefaultHeaderDistance;
  float footer_distance = kDocDefaultHeaderDistance;
};

// US Letter with Word's default margins, for documents without a readable first section.
inline constexpr PageGeometry kDocDefaultPage{612, 792, 90, 90, 72, 72};

std::optional<std::vector<DocSection>> read_doc_sections(formats::Bytes document,
                                                         formats::Bytes table, std::uint32_t fc,
                                                         std::uint32_t lcb);
bool doc_section_sprms(formats::Bytes grpprl, DocSection& section);
std::optional<PageGeometry> first_section_page(formats::Bytes document, formats::Bytes table,
                                               std::uint32_t fc, std::uint32_t lcb);

// ---------------------------------------------------------------------------------------------
// The reader state

// Header (odd pages), footer (odd pages), first-page header, first-page footer.
struct HeaderSet {
  std::array<std::optional<CpRange>, 4> stories;
};

// The printed picture (an EMF) of one embedded object.
struct ObjectPrint {
  std::uint32_t number = 0;
  std::vector<std::uint8_t> bytes;
};

// A footnote or endnote reference of the text: its CP, the mark it shows (empty for a custom
// mark, which is the text that follows it) and the story of its note, when there is one.
struct DocNoteRef {
  std::uint64_t cp = 0;
  std::string mark;
  std::optional<CpRange> story;
};

struct DocReader {
  // The table stream, kept whole: the drawing group's blips are views into it (and into the
  // "/WordDocument" stream, which the caller holds). Streams are views of the file where their
  // sectors follow each other, so a document's pictures are not held twice.
  formats::StreamBytes table;
  DocText text;
  std::vector<DocPiece> pieces;
  std::uint64_t main_end = 0;
  std::uint64_t header_base = 0;
  std::uint64_t textbox_base = 0;
  std::vector<HeaderSet> header_sets;
  std::vector<CpRange> textbox_stories;
  // The shape each text-box story belongs to (the lid of its FTXBXS), one per story: anchors
  // whose cTxbx is 0, as Word writes them, find their story by it.
  std::vector<std::int32_t> textbox_shape_ids;
  std::vector<std::string> fonts;
  std::optional<DocStyleSheet> styles;
  std::vector<CharRun> char_runs;
  std::vector<ParaRun> para_runs;
  PageGeometry page = kDocDefaultPage;
  formats::StreamPieces data; // "/Data", in the runs of the file it lies in
  std::optional<DocLists> lists;
  std::vector<DocSection> sections;
  std::vector<ObjectPrint> object_prints;
  DrawingGroup drawing_group;
  std::vector<ShapeAnchor> anchors;  // of the main story, in table order
  std::vector<DocNoteRef> note_refs; // footnotes and endnotes, by CP
  std::uint64_t picture_limit = 0;
  // The shapes and pictures shown at characters 8 and 1, shared by every story of the document;
  // none while the reader is being read (and on the Word 6 and 95 path).
  Word97Drawings* drawings = nullptr;
  std::vector<std::vector<Block>> textbox_blocks; // one per text-box story
  bool text_cut = false;                          // the text reached kDocMaxChars
};

// The blocks one document may still make, shared by all its stories.
struct DocBudget {
  std::uint64_t left = kDocBlockBudget;
  bool cut = false;
  // Takes n blocks; false (and the document marked cut) when fewer are left.
  bool take(std::uint64_t n = 1) {
    if (n > left) {
      left = 0;
      cut = true;
      return false;
    }
    left -= n;
    return true;
  }
};

// The pieces of a Clx, or Unreadable kDocTableDamaged.
vemra::expected<std::vector<DocPiece>, RenderError> parse_doc_clx(formats::Bytes clx);
// Appends the piece's characters; Unreadable kDocTextCutShort when it runs past the stream.
// Stops quietly once the text holds kDocMaxChars (and sets `cut`).
vemra::expected<void, RenderError> append_piece_text(formats::Bytes document, const DocPiece& piece,
                                                     DocText& text, bool& cut);
// The text of a Word 6 or 95 document, as 8-bit windows-1252.
vemra::expected<void, RenderError> read_doc6_text(formats::Bytes document, std::uint16_t flags,
                                                  DocText& text, bool& cut);

vemra::expected<DocReader, RenderError> read_doc97(formats::Bytes document, std::uint16_t flags,
                                                   const formats::CompoundFile& file);
// The printed pictures of the embedded objects, at most kDocMaxObjectPrints: a print larger than
// `picture_limit` is left out, and so is every print past the document's picture total
// (kMaxDocumentPictureBytes), each charged its whole size, so that entries naming one sector
// chain again and again cannot copy the file many times.
std::vector<ObjectPrint> read_object_prints(const formats::CompoundFile& file,
                                            std::uint64_t picture_limit);

// Gives every main-story anchor with cTxbx 0 (as Word writes them) the text-box story whose
// record names its shape; the first such story decides. Stops at the reader thread's deadline.
void link_text_boxes(DocReader& reader);

struct DocSections {
  std::vector<Block> header;
  std::vector<Block> footer;
  std::vector<Section> sections;
};
DocSections build_doc_sections(const DocReader& reader, DocBudget& budget);

// The number of blocks a list holds, nested cells and frames included: what a copy costs.
std::uint64_t block_cost(const std::vector<Block>& blocks);

} // namespace vemra::render
