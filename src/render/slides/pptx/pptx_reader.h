// The PowerPoint 2007-and-later (.pptx) reader: `render_pptx` turns a package holding
// ppt/presentation.xml into slides. Each slide, layout and master part is walked once, in a
// single forward pass, into raw records that say what the part writes; the converters then fill
// in what a slide shape leaves open from its layout and master placeholders and the theme, and
// make model shapes, tables and pictures of them. The records below are shared by its files.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/expected.h"
#include "formats/xml_parts.h"
#include "formats/xml_reader.h"
#include "formats/zip.h"
#include "render/model/document.h"
#include "render/ooxml_colors.h"
#include "render/render_error.h"
#include "render/render_options.h"
#include "render/slides/slide_budget.h"

namespace vemra::render {

// The reader's own reasons.
inline constexpr std::string_view kPptxNoSlideList = "the presentation has no slide list";
inline constexpr std::string_view kPptxNoSlides = "the presentation has no slides";
// Texts shown in place of a picture that cannot be shown.
inline constexpr std::string_view kPptxPictureText = "[picture]";
inline constexpr std::string_view kPptxPictureTooLarge = "[picture too large to show]";

// Slides built at most; a longer list gets the long-presentation note.
inline constexpr std::size_t kPptxMaxSlides = 1000;
// Raster picture bytes one presentation embeds, each part counted once.
inline constexpr std::uint64_t kPptxMaxPictureTotal = 0x4000000;
// SVG bytes made from metafile pictures per presentation, each part counted once: a small,
// well-compressed metafile can draw megabytes of SVG.
inline constexpr std::uint64_t kPptxMaxSvgTotal = 0x4000000;
// Records (shapes, paragraphs, runs, table rows, cells and columns) one part's walk keeps: a
// part of 256 MiB of empty elements would otherwise ask for tens of gigabytes of records. More
// than the slide budget can show, so only a part that could never be shown whole is cut. A
// block a record makes out of line counts as the records its size is worth (kPptxBlockRecords).
inline constexpr std::uint64_t kPptxMaxPartRecords = 1'000'000;
// Run text one part's walk keeps, as the slide budget allows for the whole presentation.
inline constexpr std::uint64_t kPptxMaxPartText = kSlideTextBudget;
// Records and run text that all the parts held at once keep together: layouts and masters are
// kept for the whole call and a slide part until its last id, so without one total a few
// layouts of a little under a part's limit each would hold gigabytes. A part walked when the
// total is spent is cut as a part past its own limit is.
inline constexpr std::uint64_t kPptxMaxHeldRecords = kPptxMaxPartRecords;
inline constexpr std::uint64_t kPptxMaxHeldText = kPptxMaxPartText;

// Sizes, in points, used when the file says nothing.
inline constexpr float kPptxDefaultFontSize = 18;
inline constexpr float kPptxDefaultInsetLeft = 7.2f;
inline constexpr float kPptxDefaultInsetTop = 3.6f;
inline constexpr float kPptxDefaultInsetRight = 7.2f;
inline constexpr float kPptxDefaultInsetBottom = 3.6f;
inline constexpr float kPptxDefaultLineWidth = 0.75f;
// Thinner outlines are drawn this wide, so that they stay visible.
inline constexpr float kPptxMinLineWidth = 0.5f;
inline constexpr double kEmuPerPoint = 12700;

// ---------------------------------------------------------------------------------------------
// Raw records of one part

// Text properties as written; every field may be unset. `bullet`: unset, none (an explicit
// no-bullet) or a character.
struct PptxTextProps {
  std::optional<std::string> font;
  std::optional<std::string> bullet_font;
  std::optional<float> size;
  std::optional<float> margin_left;
  std::optional<float> indent;
  std::optional<float> space_before_pts;
  std::optional<float> space_before_pct;
  std::optional<float> line_spacing;
  std::optional<std::optional<char32_t>> bullet;
  std::optional<Rgb> color;
  std::optional<Rgb> bullet_color;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<Align> align;
};

// Level (0 for the first) to its properties; only levels that occur are present.
using PptxLevels = std::map<std::uint8_t, PptxTextProps>;

// A record kept out of line and made on its first write: a part may hold a million shapes or
// paragraphs, most of which write none of it, and each would otherwise carry all of it inline.
// Read unwritten, it is the record with every field at its initial value.
template <class T> class PptxOutOfLine {
public:
  PptxOutOfLine() = default;
  PptxOutOfLine(const PptxOutOfLine& other)
      : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  PptxOutOfLine& operator=(const PptxOutOfLine& other) {
    if (this != &other) {
      value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    }
    return *this;
  }
  PptxOutOfLine(PptxOutOfLine&&) noexcept = default;
  PptxOutOfLine& operator=(PptxOutOfLine&&) noexcept = default;
  ~PptxOutOfLine() = default;

  const T& operator*() const { return value_ ? *value_ : unwritten(); }
  const T* operator->() const { return &**this; }
  // The record to write into, made when it is not yet there.
  T& edit() {
    if (!value_) {
      value_ = std::make_unique<T>();
    }
    return *value_;
  }
  bool written() const { return value_ != nullptr; }

private:
  static const T& unwritten() {
    static const T value{};
    return value;
  }
  std::unique_ptr<T> value_;
};

struct PptxRawParagraph {
  std::vector<Run> runs; // only the text is filled
  std::vector<PptxOutOfLine<PptxTextProps>> run_props;
  PptxOutOfLine<PptxTextProps> props;
  std::optional<float> end_size;
  std::uint8_t level = 0;
};

struct PptxCellBorder {
  enum class State : std::uint8_t { Unset, None, Line } state = State::Unset;
  float width = 0;
  Rgb color;
};

struct PptxRawCell {
  std::vector<PptxRawParagraph> paragraphs;
  std::optional<float> margin_left;
  std::optional<float> margin_top;
  std::optional<float> margin_right;
  std::optional<float> margin_bottom;
  std::array<PptxCellBorder, 4> borders; // left, top, right, bottom
  std::optional<Rgb> fill;
  std::uint32_t grid_span = 1;
  std::uint32_t row_span = 1;
  bool h_merge = false;
  bool v_merge = false;
  bool no_fill = false;
  std::uint8_t anchor = 3; // 0 top, 1 middle, 2 bottom, 3 not given
};

struct PptxRawRow {
  std::vector<PptxRawCell> cells;
  float height = 0;
};

struct PptxTableStyle {
  enum class Kind : std::uint8_t { None = 0, Plain = 1, Accent = 2 } kind = Kind::None;
  Rgb main;
  Rgb dark;
  Rgb light;
};

struct PptxRawTable {
  std::string style_id;
  std::vector<float> grid;
  std::vector<PptxRawRow> rows;
  PptxTableStyle style;
  bool first_row = false;
  bool last_row = false;
  bool first_col = false;
  bool last_col = false;
  bool band_row = false;
  bool band_col = false;
};

struct PptxFrame {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// What a shape element writes that an empty one does not, kept out of line: the position and
// geometry go with the rest, as a shape without them draws nothing. `geometry` uses the model's
// forms, ShapeRect standing for "not given" (every preset without a form of its own).
struct PptxShapeExtras {
  std::optional<std::pair<std::int64_t, std::int64_t>> offset; // EMU
  std::optional<std::pair<std::int64_t, std::int64_t>> extent; // EMU
  std::optional<PptxFrame> frame; // points, computed when the shape ends
  ShapeGeometry geometry;
  std::optional<std::uint64_t> line_ref;
  std::string alt;
  std::optional<std::string> ph_type; // present exactly for placeholders
  std::optional<std::string> ph_idx;
  std::optional<std::string> embed;
  std::optional<PptxRawTable> table;
  PptxLevels list_levels;
  std::optional<float> inset_left;
  std::optional<float> inset_top;
  std::optional<float> inset_right;
  std::optional<float> inset_bottom;
  std::optional<float> font_scale;
  bool cropped = false;
  Crop crop;
  std::optional<Rgb> style_fill;
  std::optional<Rgb> style_line;
};

// One shape element as the part writes it.
struct PptxRawShape {
  std::vector<PptxRawParagraph> paragraphs;
  std::optional<float> line_width;
  std::optional<Rgb> fill;
  std::optional<Rgb> line_color;
  float rotation = 0;
  std::uint8_t anchor = 3; // 0 top, 1 middle, 2 bottom, 3 not given
  bool head_arrow = false;
  bool tail_arrow = false;
  bool line_none = false;
  bool fill_none = false;
  bool use_bg_fill = false;
  bool flip_h = false;
  bool flip_v = false;
  PptxOutOfLine<PptxShapeExtras> extras;
};

// EMU values of one open group: off, ext, chOff, chExt.
struct PptxGroupTransform {
  std::int64_t off_x = 0;
  std::int64_t off_y = 0;
  std::int64_t ext_cx = 0;
  std::int64_t ext_cy = 0;
  std::int64_t ch_off_x = 0;
  std::int64_t ch_off_y = 0;
  std::int64_t ch_ext_cx = 0;
  std::int64_t ch_ext_cy = 0;
};

struct PptxTreeResult {
  std::vector<PptxRawShape> shapes; // in the order their elements end
  std::optional<std::string> background_embed;
  std::optional<Rgb> background;
  PptxLevels title_levels;
  PptxLevels body_levels;
  PptxLevels other_levels;
  bool hide_master_shapes = false;
  // Records past the part's limits were left out.
  bool cut = false;
  // What the walk kept, counted against the limits.
  std::uint64_t records = 0;
  std::uint64_t text_bytes = 0;
  // Start and empty-element tags the walk handled: a cut walk stops reading its part.
  std::uint64_t tags_read = 0;
  // The first placeholder of each index and of each kind, in shape order: built when the walk
  // ends, so that finding a shape's placeholder costs one look-up, not a pass over the shapes.
  std::unordered_map<std::string, std::size_t> placeholder_by_idx;
  std::unordered_map<std::string, std::size_t> placeholder_by_kind;
};

// The run being read.
struct PptxOpenRun {
  Run run;
  PptxOutOfLine<PptxTextProps> props;
  std::optional<std::string> symbol_font;
};

// The walker's state for one part. The theme colours, fonts and colour map are the caller's.
struct PptxTreeState {
  std::optional<std::uint8_t> border_side; // 0 left, 1 top, 2 right, 3 bottom
  std::optional<PptxRawShape> shape;
  PptxTreeResult result;
  std::vector<std::string> elements;
  std::vector<PptxGroupTransform> groups;
  std::vector<std::pair<double, double>> points;
  std::string path;
  std::optional<PptxRawParagraph> paragraph;
  std::optional<PptxOpenRun> run;
  const formats::ThemeColors* theme_colors = nullptr;
  const formats::ThemeFonts* theme_fonts = nullptr;
  const ColorMap* color_map = nullptr;
  std::optional<std::string> spacing_target; // "line", "before", "after"
  std::optional<std::string> style_section;  // "title", "body", "other"
  std::pair<double, double> path_box{0, 0};
  std::pair<double, double> path_scale{1, 1};
  std::optional<Rgb> color;
  std::uint32_t ln_depth = 0;
  std::uint32_t ext_depth = 0;
  bool in_slidenum_field = false;
  bool in_text = false;
  bool in_run_props = false;
  bool in_shape_props = false;
  bool in_background = false;
  bool in_background_fill = false;
  bool in_list_style = false;
  bool in_bullet_color = false;
  bool in_solid_fill = false;
  bool bullet_symbol_font = false;
  bool in_cell_props = false;
  bool in_table_style_id = false;
  std::uint8_t style_ref = 2; // 0 in a fillRef, 1 in an lnRef (positive index), else 2
  std::uint8_t level = 0;
  // What the walk has kept so far, against the part's limits (lowered by what other parts
  // held at the same time keep).
  std::uint64_t records = 0;
  std::uint64_t text_bytes = 0;
  std::uint64_t record_limit = kPptxMaxPartRecords;
  std::uint64_t text_limit = kPptxMaxPartText;
};

PptxTreeState new_pptx_tree_state(const formats::ThemeColors& colors,
                                  const formats::ThemeFonts& fonts, const ColorMap& color_map);
// Walks the part's XML; never fails (malformed XML ends the walk with what was completed).
PptxTreeResult pptx_shape_tree(PptxTreeState state, std::string_view xml);
void pptx_tree_open(PptxTreeState& state, const formats::XmlTag& tag);
void pptx_tree_close(PptxTreeState& state, std::string_view local);

// Handlers of the walker, by concern (pptx_shapes.cpp, pptx_text.cpp, pptx_colors.cpp,
// pptx_tables.cpp); each answers whether the element was its own.
bool pptx_shape_open(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag);
bool pptx_shape_close(PptxTreeState& state, std::string_view local);
bool pptx_text_open(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag);
bool pptx_text_close(PptxTreeState& state, std::string_view local);
bool pptx_color_open(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag);
bool pptx_color_close(PptxTreeState& state, std::string_view local);
bool pptx_table_open(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag);
bool pptx_table_close(PptxTreeState& state, std::string_view local);
// The frame of the shape as its groups place it, in points; none when a value is not finite.
std::optional<PptxFrame> pptx_shape_frame(const PptxRawShape& shape,
                                          std::span<const PptxGroupTransform> groups);
// The last cell of the last row of the open shape's table.
PptxRawCell* pptx_current_cell(PptxTreeState& state);
// Counts one record, or `count`, against the part's limits; false (and the result marked cut)
// past them.
bool pptx_keep_record(PptxTreeState& state, std::uint64_t count = 1);

// What a block made out of line is charged, in records of an empty shape, its size rounded up:
// the limits count records as memory, and a shape that writes a position, or a run that writes
// one property, holds several times what an empty one does, so a million of them would hold
// far more than the limits mean to allow.
template <class T>
inline constexpr std::uint64_t kPptxBlockRecords = (sizeof(T) + sizeof(PptxRawShape) - 1) /
                                                   sizeof(PptxRawShape);

// The block to write into, charged to the part's limits when it is made. Past them the walk is
// cut; the block is made all the same, as the caller writes into it, and the walk reads no more.
template <class T> T& pptx_edit(PptxTreeState& state, PptxOutOfLine<T>& block) {
  if (!block.written()) {
    pptx_keep_record(state, kPptxBlockRecords<T>);
  }
  return block.edit();
}
// Where level, paragraph and run properties go at this moment; none when nowhere.
PptxTextProps* pptx_props_target(PptxTreeState& state);
// The i-th open element below the top (0: the top), or empty when the stack is not that deep.
std::string_view pptx_open_element(const PptxTreeState& state, std::size_t below_top);
bool pptx_element_open(const PptxTreeState& state, std::string_view local);

// Values of attributes: an integer (optional sign, digits), a finite number, EMU as points.
std::optional<std::int64_t> pptx_int_attr(const formats::XmlTag& tag, std::string_view name);
std::optional<float> pptx_f32_attr(const formats::XmlTag& tag, std::string_view name);
std::optional<float> pptx_emu_points_attr(const formats::XmlTag& tag, std::string_view name);
bool pptx_bool_attr(const formats::XmlTag& tag, std::string_view name);

// ---------------------------------------------------------------------------------------------
// Colours

// The scheme-colour lookup of every slide colour, the hyperlink colour and the table styles.
std::optional<Rgb> pptx_scheme_color(const formats::ThemeColors& colors, const ColorMap& map,
                                     std::string_view name);
PptxTableStyle pptx_table_style(const formats::ThemeColors& colors, const ColorMap& map,
                                std::string_view style_id);

// ---------------------------------------------------------------------------------------------
// Theme and master values

// The theme's line widths in points (at least three; 0.5, 1, 1.5 when it gives fewer).
std::vector<float> theme_line_widths(std::string_view theme_xml);
// The number of a line style's first w="..." attribute, in EMU.
std::optional<float> theme_line_width(std::string_view piece);
ColorMap read_color_map(std::string_view master_xml);

// ---------------------------------------------------------------------------------------------
// Pictures

// A picture part as shown: nothing (the part is missing), an image, or a text in its place.
using PptxPicture = std::variant<std::monostate, Image, std::string_view>;

// One presentation's archive and limits, and the pictures read so far: each part is read, and
// converted or counted, once, however many shapes and slides refer to it.
struct PptxPackage {
  const formats::ZipArchive* archive = nullptr;
  const RenderOptions* options = nullptr;
  std::uint64_t picture_total = 0; // raster bytes taken in
  std::uint64_t svg_total = 0;     // SVG bytes made from metafiles
  std::uint64_t svg_limit = kPptxMaxSvgTotal;
  std::unordered_map<std::string, PptxPicture> pictures;
};

// The picture of the part; the same result, sharing its bytes, for every later call.
const PptxPicture& pptx_picture(PptxPackage& package, const std::string& part);

// ---------------------------------------------------------------------------------------------
// Conversion

// A relationships part: the map, and the targets by id in document order.
struct PptxRels {
  formats::RelationshipMap map;
  std::vector<std::pair<std::string, std::string>> ordered; // (id, target)
};
PptxRels parse_pptx_rels(std::string_view xml);

struct PptxInherit {
  const std::vector<float>* line_widths = nullptr;
  const PptxTreeResult* layout = nullptr;
  const PptxTreeResult* master = nullptr;
};

struct PptxLayer {
  std::string dir;
  const PptxTreeResult* result = nullptr;
  const PptxRels* rels = nullptr;
};

// A shape's layout and master placeholders, found once per shape.
struct PptxPlaceholders {
  const PptxRawShape* layout = nullptr;
  const PptxRawShape* master = nullptr;
};

std::string_view placeholder_kind(std::string_view type);
// Fills the result's placeholder look-ups from its shapes.
void index_pptx_placeholders(PptxTreeResult& result);
const PptxRawShape* find_placeholder(const PptxTreeResult& result, const PptxRawShape& shape,
                                     bool by_index);
PptxPlaceholders pptx_placeholders(const PptxInherit& inherit, const PptxRawShape& shape);
PptxTextProps pptx_level_props(const PptxInherit& inherit, const PptxPlaceholders& placeholders,
                               const PptxRawShape& shape, std::uint8_t level);
void pptx_merge_text_props(PptxTextProps& target, const PptxTextProps& incoming);

// One text body's mapping context.
struct PptxTextContext {
  const PptxInherit* inherit = nullptr;
  const PptxRawShape* shape = nullptr;
  PptxPlaceholders placeholders;
  const PptxTextProps* defaults = nullptr;
  float font_scale = 1;
  std::uint64_t slide_number = 0;
  const formats::ThemeFonts* theme_fonts = nullptr;
};
std::vector<Paragraph> map_pptx_templates(const PptxTextContext& context,
                                          std::span<const PptxRawParagraph> paragraphs);
std::vector<Run> map_pptx_runs(const PptxRawParagraph& paragraph, const PptxTextProps& props,
                               float font_scale, std::uint64_t slide_number,
                               const formats::ThemeFonts& theme_fonts);
ShapeContent text_only_content(std::string_view text);

SlideTable convert_pptx_table(const PptxRawTable& table, const PptxInherit& inherit,
                              std::uint64_t slide_number, const formats::ThemeFonts& theme_fonts);

std::optional<Shape> convert_pptx_shape(PptxPackage& package, const PptxRawShape& raw,
                                        const PptxLayer& layer, const PptxInherit& inherit,
                                        std::uint64_t slide_number,
                                        const formats::ThemeFonts& theme_fonts,
                                        bool from_layout_or_master);

// ---------------------------------------------------------------------------------------------
// Entry

vemra::expected<Document, RenderError> render_pptx(std::span<const std::uint8_t> bytes,
                                                   const RenderOptions& options);

// What one read did, for the tests and the benchmark: parts read from the archive (pictures
// apart), parts walked into raw shapes, and the most records the walked parts held at once.
struct PptxReadCounts {
  std::uint64_t parts_read = 0;
  std::uint64_t parts_walked = 0;
  std::uint64_t most_records_held = 0;
};
// What all the parts held at once may keep; the tests lower it to reach it with small files.
struct PptxHeldLimits {
  std::uint64_t records = kPptxMaxHeldRecords;
  std::uint64_t text_bytes = kPptxMaxHeldText;
};
vemra::expected<Document, RenderError> render_pptx(std::span<const std::uint8_t> bytes,
                                                   const RenderOptions& options,
                                                   PptxReadCounts* counts,
                                                   const PptxHeldLimits& limits = {});
// The relationship ids of the slide list in order: the first 1001, one more than are shown, so
// that a longer list is known to be long without keeping all of it.
std::vector<std::string> read_slide_ids(std::string_view presentation);

// The part's text (invalid UTF-8 as U+FFFD); nothing when missing; the container's error.
vemra::expected<std::optional<std::string>, RenderError>
read_pptx_part(const formats::ZipArchive& archive, const RenderOptions& options,
               std::string_view name);
std::string part_dir(std::string_view name);

} // namespace vemra::render
