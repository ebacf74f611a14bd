// The rendered document: what every preview reader builds from one file and the HTML page writer
// turns into one page. Plain value types in points, with no reference back to the file; copies
// are deep and releases free everything, as the defaults do. A finished Document is never
// changed again and may be read from several threads at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/rgb.h"

namespace vemra::render {

// A colour as three bytes; written on the page as "#" and six lower-case hexadecimal digits.
using Rgb = formats::Rgb;

// Page-number placeholders in run text: the number of the page being written and the page count.
// Readers store them where the file has a page-number or page-count field.
inline constexpr char32_t kPageNumberChar = U'\uE000';
inline constexpr char32_t kPageCountChar = U'\uE001';

// How many tables and frames inside each other every walk of the model follows (the page
// writer, the text dump). Content deeper than this is written flat, as its text. Hostile files
// can nest far deeper than any real document; this bounds the stack a walk needs.
inline constexpr std::size_t kMaxBlockNesting = 48;

enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3 };
enum class VAlign : std::uint8_t { Baseline = 0, Super = 1, Sub = 2 };
enum class ListKind : std::uint8_t { Bulleted = 0, Numbered = 1, None = 2 };

// ---------------------------------------------------------------------------------------------
// Flow content

struct Run {
  std::string text;                // a line feed is a line break, a tab a tab
  std::optional<std::string> font; // family name as the file names it; absent = inherited
  std::optional<float> size;       // points; absent = inherited
  std::optional<Rgb> color;        // absent = inherited
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  VAlign valign = VAlign::Baseline;
};

struct ParagraphBorder {
  float width = 0; // solid line
  Rgb color;
  float padding = 0; // between the line and the text
};

struct Paragraph {
  std::vector<Run> runs;
  std::optional<float> margin_left;
  std::optional<float> margin_right;
  std::optional<float> text_indent; // negative = hanging indent
  std::optional<float> space_before;
  std::optional<float> space_after;
  std::optional<float> line_height; // a multiple of the font size
  std::optional<ParagraphBorder> border_top;
  std::optional<float> mark_size;  // an empty paragraph keeps 1.22 times this height
  std::optional<char32_t> bullet;  // one marker character before the runs
  std::optional<Rgb> bullet_color; // absent = the first run's colour
  std::optional<Rgb> background;
  bool tab_layout = false;             // the text after the last tab is pushed to the right edge
  bool dot_leader = false;             // with tab_layout: a dotted leader fills the gap
  bool bullet_arial = false;           // the marker is drawn in Arial
  std::optional<std::uint8_t> heading; // 1 to 6 (0 counts as 1, above 6 as 6)
  ListKind list = ListKind::None;
  std::uint8_t list_level = 0; // 0 = outermost; above 8 counts as 8
  Align align = Align::Left;
};

struct Block;

struct TableCell {
  std::vector<Block> blocks; // may hold nested tables, pictures and frames; may be empty
  std::optional<Rgb> background;
  std::uint32_t colspan = 1; // 1 = no span; written capped at 1000
  std::uint32_t rowspan = 1;
};

struct Table {
  std::vector<std::vector<TableCell>> rows; // a cell covered by another's span is not stored
  std::vector<float> col_widths;            // empty = automatic layout; else fixed, their sum wide
  bool borders = false;                     // default thin grid lines and padding
};

// The picture types a page may embed.
inline constexpr std::string_view kImageMimeTypes[] = {"image/png", "image/jpeg", "image/gif",
                                                       "image/bmp", "image/svg+xml"};

// The encoded bytes of a picture, immutable once made and shared by every copy, so a picture
// referred to many times in one file is held once. They are a buffer of their own, or part of a
// larger immutable buffer that they keep alive (a picture inside the bytes a reader read, so that
// it is not copied again). Reads like a const byte vector.
class ImageBytes {
public:
  using Bytes = std::vector<std::uint8_t>;
  using value_type = std::uint8_t;
  using const_iterator = const std::uint8_t*;
  using iterator = const_iterator;

  ImageBytes() = default;
  ImageBytes(Bytes&& bytes) // NOLINT(google-explicit-constructor): as a vector is assigned
      : ImageBytes(std::make_shared<const Bytes>(std::move(bytes))) {}
  ImageBytes(const Bytes& bytes) // NOLINT(google-explicit-constructor)
      : ImageBytes(std::make_shared<const Bytes>(bytes)) {}
  ImageBytes(std::initializer_list<std::uint8_t> bytes)
      : ImageBytes(std::make_shared<const Bytes>(bytes)) {}
  explicit ImageBytes(const std::shared_ptr<const Bytes>& shared)
      : owner_(shared), data_(shared ? shared->data() : nullptr),
        size_(shared ? shared->size() : 0) {}
  // The `size` bytes at `data`, which lie in what `owner` holds and keeps unchanged while it
  // lives.
  ImageBytes(std::shared_ptr<const void> owner, const std::uint8_t* data, std::size_t size)
      : owner_(std::move(owner)), data_(data), size_(size) {}

  template <typename It> void assign(It first, It last) { *this = ImageBytes(Bytes(first, last)); }

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // Whether two values hold the very same bytes (not only equal ones).
  bool shares(const ImageBytes& other) const {
    return owner_ && owner_ == other.owner_ && data_ == other.data_ && size_ == other.size_;
  }

  friend bool operator==(const ImageBytes& a, const ImageBytes& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ImageBytes& a, const Bytes& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  std::shared_ptr<const void> owner_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

struct Image {
  ImageBytes data; // the encoded picture
  std::string alt;
  std::optional<float> width; // absent = the picture's own size
  std::optional<float> height;
  std::string mime; // one of kImageMimeTypes; any other is not shown
};

struct FrameBorder {
  float width = 0;
  Rgb color;
};

// How a frame is placed: exactly one of these.
struct PlaceInline {}; // an inline box aligned with the top of the line
struct PlaceBlock {    // on a line of its own, placed as the alignment says
  Align align = Align::Left;
};
struct PlaceFloatLeft {}; // floats at the left edge, keeping the dist_* margins clear
struct PlaceFloatRight {};
struct PlaceAbsolute {
  bool x_from_page = false; // x from the page's left edge; false: from the left margin
  bool y_from_page = false; // y from the page's top edge; false: from the anchoring paragraph
  bool behind_text = false; // false: in front of the text
};
using FramePlacement =
    std::variant<PlaceInline, PlaceBlock, PlaceFloatLeft, PlaceFloatRight, PlaceAbsolute>;

// A positioned box of flow content: a text box, a floating picture, an anchored drawing.
struct Frame {
  std::vector<Block> blocks; // a frame holding only an Image is drawn as that bare picture
  float dist_left = 0;       // space kept clear around a floating frame
  float dist_top = 0;
  float dist_right = 0;
  float dist_bottom = 0;
  std::optional<FrameBorder> border;
  std::optional<Rgb> background;
  FramePlacement placement;
  float x = 0; // position for the absolute placement
  float y = 0;
  float width = 0;  // 0 or less = automatic
  float height = 0; // minimum height; 0 or less = automatic
};

struct PageBreak {};    // ends the page; the next block starts a page of the same section
struct SectionBreak {}; // ends the page and the section

using BlockVariant = std::variant<Paragraph, Table, Image, Frame, PageBreak, SectionBreak>;

// One block of flow content. It is the variant itself (std::get_if, index(), holds_alternative
// work on it); its copy and release walk nested tables and frames with a work list instead of
// recursion, so a hostile nesting depth cannot overflow the stack of whoever copies or frees it.
struct Block : BlockVariant {
  using BlockVariant::BlockVariant;
  using BlockVariant::operator=;
  Block() = default;
  Block(BlockVariant&& value) noexcept : BlockVariant(std::move(value)) {}
  Block(const Block& other);
  Block(Block&& other) noexcept = default;
  Block& operator=(const Block& other);
  Block& operator=(Block&& other) noexcept = default;
  ~Block();

  const BlockVariant& variant() const { return *this; }
  BlockVariant& variant() { return *this; }
};

// ---------------------------------------------------------------------------------------------
// Pages of a flow document

struct PageGeometry {
  float width = 0; // the page box gets this width and this minimum height
  float height = 0;
  float margin_left = 0; // used as the page box's padding
  float margin_right = 0;
  float margin_top = 0;
  float margin_bottom = 0;
};

struct PageBorder {
  float width = 0; // solid line
  float space = 0; // distance from its reference
  Rgb color;
  bool from_text = false; // inset = smallest margin minus space (not below 0); else inset = space
};

// Section k covers the pages after the k-th SectionBreak (section 0: those before the first).
struct Section {
  std::vector<Block> header;
  std::vector<Block> footer;
  std::vector<Block> first_header; // the section's first page when title_page is set
  std::vector<Block> first_footer;
  bool restart_numbering = false; // the first page takes start_number
  std::uint32_t start_number = 1;
  float header_distance = 0; // from the page's top edge to the header
  float footer_distance = 0; // from the page's bottom edge to the footer
  bool title_page = false;
  std::uint8_t page_number_format = 0; // list-number format code of the page numbers
};

struct PageSetup {
  std::vector<Block> header; // pages that no Section covers
  std::vector<Block> footer;
  std::vector<Section> sections;
  std::optional<PageBorder> border;
  float header_distance = 0;
  float footer_distance = 0;
};

// ---------------------------------------------------------------------------------------------
// Slides

struct GradientStop {
  float position = 0; // fraction 0 to 1 along the gradient
  Rgb color;
};

struct Gradient {
  std::vector<GradientStop> stops;
  float angle = 0; // the CSS direction is 180 minus this
};

struct Insets {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

struct Crop { // fractions of the picture cut away on each side
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;
};

struct ShapeOutline {
  float width = 0;
  Rgb color;
};

struct CellBorder {
  float width = 0;
  Rgb color;
};

struct SlideTableCell {
  std::vector<Paragraph> paragraphs;
  std::array<std::optional<CellBorder>, 4> borders; // left, top, right, bottom
  float padding_left = 0;                           // half a side's border width is taken off it
  float padding_top = 0;
  float padding_right = 0;
  float padding_bottom = 0;
  std::optional<Rgb> fill;
  std::uint32_t colspan = 1;
  std::uint32_t rowspan = 1;
  bool covered = false;    // under another cell's span: not written
  std::uint8_t anchor = 0; // 0 top, 1 middle, 2 bottom
};

struct SlideTableRow {
  std::vector<SlideTableCell> cells;
  float height = 0;
};

struct SlideTable {
  std::vector<float> col_widths; // fixed layout, their sum wide
  std::vector<SlideTableRow> rows;
};

// What a shape holds: exactly one of these, in this order.
using ShapeText = std::vector<Paragraph>; // top to bottom inside the insets, anchored by `anchor`
struct ShapeEmpty {};
using ShapeContent = std::variant<ShapeText, SlideTable, Image, ShapeEmpty>;

// The outline form of a shape: exactly one of these, in this order.
struct ShapeRect {};
struct ShapeEllipse {};
struct ShapeRoundRect {
  float factor = 0; // corner radius = the smaller of width and height times this
};
struct ShapeLine {}; // top-left to bottom-right corner; flips turn it into the other diagonal
struct ShapePath {
  std::string d; // SVG path data, filled even-odd
  float view_width = 0;
  float view_height = 0;
};
using ShapeGeometry = std::variant<ShapeRect, ShapeEllipse, ShapeRoundRect, ShapeLine, ShapePath>;

struct Shape {
  std::optional<Gradient> gradient; // fill of a box shape; takes precedence over `fill`
  ShapeContent content;
  ShapeGeometry geometry;
  std::optional<Crop> crop;     // of a picture shape
  std::optional<Insets> insets; // absent = 7.2 pt left and right, 3.6 pt top and bottom
  std::optional<ShapeOutline> outline;
  std::optional<Rgb> fill;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float rotation = 0; // clockwise degrees
  bool arrow_start = false;
  bool arrow_end = false;
  bool wrap = false;
  bool flip_h = false;
  bool flip_v = false;
  std::uint8_t anchor = 0; // text: 0 top, 1 middle, 2 bottom
};

struct Slide {
  std::vector<Shape> shapes; // drawing order, later ones on top
  std::optional<Gradient> gradient;
  std::optional<Image> background_image; // stretched over the slide, instead of the gradient
  std::optional<Rgb> background;         // absent = white
  float width = 0;
  float height = 0;
};

// ---------------------------------------------------------------------------------------------
// Sheets

struct SheetCell {
  std::string text; // as displayed, already formatted
  std::optional<Rgb> color;
  std::optional<Rgb> fill;
  bool bold = false;
  bool italic = false;
  // A number, date or time rather than text: a spreadsheet never wraps it onto two lines.
  bool numeric = false;
  Align align = Align::Left;
};

struct Merge {
  std::uint64_t row = 0; // top-left cell
  std::uint64_t col = 0;
  std::uint64_t rows = 0; // extent
  std::uint64_t cols = 0;
};

struct Sheet {
  std::string name;
  std::vector<std::vector<SheetCell>> rows; // ragged
  std::vector<float> col_widths;            // a column past the end has no fixed width
  std::vector<Merge> merges;
  std::uint64_t total_rows = 0; // rows in the file; above the stored rows the view says so
  std::uint64_t total_cols = 0; // columns in the file, those past the kept ones included
};

// ---------------------------------------------------------------------------------------------
// The document

using Flow = std::vector<Block>;
using Slides = std::vector<Slide>;
using Sheets = std::vector<Sheet>;
// Exactly one kind of content; each reader family fills one.
using Content = std::variant<Flow, Slides, Sheets>;

struct Document {
  Content content;
  std::vector<std::string> notes; // one bar each above the content, in order
  PageSetup page_setup;           // flow documents only
  std::optional<std::string> title;
  std::optional<PageGeometry> page; // absent = the style sheet's default page box
};

// Deep copies. The model's own copies are deep already; these name the places that need one.
std::vector<Block> clone_blocks(const std::vector<Block>& blocks);
std::vector<Run> clone_runs(const std::vector<Run>& runs);
std::vector<SheetCell> clone_sheet_cells(const std::vector<SheetCell>& cells);

// The text of a block list in reading order, without formatting: paragraphs end with a line
// feed, table cells and frames are walked with a work list (any depth). What walks of the model
// show for content nested deeper than kMaxBlockNesting.
std::string flat_text(const std::vector<Block>& blocks);
std::string flat_text(const Block& block);

// A readable, stable text of the whole document, one record per line and only the fields that
// differ from their defaults: the golden form that the readers' tests compare.
std::string dump_document(const Document& document);
std::string dump_blocks(const std::vector<Block>& blocks);

} // namespace vemra::render
