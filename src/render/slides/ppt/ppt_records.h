// The inside of the PowerPoint 97-2003 reader: the record scan and its text-only slides, the
// document context (slide and master lists, masters, fonts, pictures), colours and gradients,
// text property records, paragraphs and shape conversion. Shared by the reader's files and its
// tests; nothing outside the reader uses it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "formats/byte_reader.h"
#include "formats/office_records.h"
#include "render/drawing/officeart.h"
#include "render/drawing/officeart_shapes.h"
#include "render/model/document.h"
#include "render/render_error.h"

namespace vemra::render {

// ----- limits

// Slides shown on either path; more are left out without a note.
inline constexpr std::size_t kMaxPptSlides = 2000;
// Containers open at once in the record scan.
inline constexpr std::size_t kMaxPptNesting = 64;
// User edits followed from the newest one.
inline constexpr std::uint32_t kMaxUserEdits = 10000;
// Masters inheriting text styles from masters.
inline constexpr std::uint32_t kMaxMasterDepth = 4;
// Containers entered when the picture store is searched.
inline constexpr std::uint32_t kMaxBlipStoreDepth = 63;
// Levels of a master text style, bullet font name units.
inline constexpr std::uint16_t kMaxMasterLevels = 9;
inline constexpr std::size_t kMaxFontNameUnits = 32;
// Shade colours of one gradient.
inline constexpr std::size_t kMaxShadeStops = 32;

inline constexpr std::string_view kPptNestedTooDeeply =
    "the presentation records are nested too deeply";
inline constexpr std::string_view kPptDamaged = "the PowerPoint file is damaged";
inline constexpr std::string_view kPptNoSlides = "the presentation has no slides";
inline constexpr std::string_view kPptTextOnlyNote =
    "This old PowerPoint file is shown as text only.";

// ----- record types

inline constexpr std::uint16_t kPptDocument = 0x03E8;
inline constexpr std::uint16_t kPptDocumentAtom = 0x03E9;
inline constexpr std::uint16_t kPptSlide = 0x03EE;
inline constexpr std::uint16_t kPptSlideAtom = 0x03EF;
inline constexpr std::uint16_t kPptEnvironment = 0x03F2;
inline constexpr std::uint16_t kPptSlidePersistAtom = 0x03F3;
inline constexpr std::uint16_t kPptMainMaster = 0x03F8;
inline constexpr std::uint16_t kPptDrawingGroup = 0x040B;
inline constexpr std::uint16_t kPptColorSchemeAtom = 0x07F0;
inline constexpr std::uint16_t kPptFontCollection = 0x07D5;
inline constexpr std::uint16_t kPptTextMasterStyleAtom = 0x0FA3;
inline constexpr std::uint16_t kPptFontEntityAtom = 0x0FB7;
inline constexpr std::uint16_t kPptSlideListWithText = 0x0FF0;
inline constexpr std::uint16_t kPptUserEditAtom = 0x0FF5;
inline constexpr std::uint16_t kPptPersistDirectoryAtom = 0x1772;

// ----- the record scan (one forward pass over the whole stream)

struct PptSlideTexts {
  std::vector<std::pair<std::uint32_t, std::string>> texts; // (text type, text), stream order
};

struct PptScan {
  std::vector<PptSlideTexts> slide_texts; // one per Slide container met
  std::optional<std::pair<float, float>> slide_size;
};

vemra::expected<PptScan, RenderError> ppt_scan_records(formats::Bytes stream);
// A box whose items (itself, each paragraph and its run) would pass `max_items` stops one paragraph
// past it: such a box is refused by any budget of that size, and its rest is not built.
Slide ppt_text_slide(const PptSlideTexts& texts, float width, float height,
                     std::uint64_t max_items = std::numeric_limits<std::uint64_t>::max());
std::vector<Slide> collect_ppt_slides(const std::vector<PptSlideTexts>& texts, std::size_t limit,
                                      float width, float height);

// ----- colours

struct PptScheme {
  std::array<Rgb, 8> colors{Rgb{255, 255, 255}, Rgb{0, 0, 0},     Rgb{128, 128, 128},
                            Rgb{0, 0, 0},       Rgb{0, 128, 128}, Rgb{0, 0, 255},
                            Rgb{0, 0, 255},     Rgb{128, 0, 128}};
  bool operator==(const PptScheme&) const = default;
};

std::optional<Rgb> ppt_color(std::uint32_t value, const PptScheme& scheme, const PptProps& props,
                             std::uint32_t depth = 0);
Gradient ppt_gradient(const PptProps& props, std::optional<formats::Bytes> shade_colors, Rgb base,
                      const PptScheme& scheme);
// The same over one map as it stands.
inline std::optional<Rgb> ppt_color(std::uint32_t value, const PptScheme& scheme,
                                    const PptPropMap& props, std::uint32_t depth = 0) {
  return ppt_color(value, scheme, PptProps(props), depth);
}
inline Gradient ppt_gradient(const PptPropMap& props, std::optional<formats::Bytes> shade_colors,
                             Rgb base, const PptScheme& scheme) {
  return ppt_gradient(PptProps(props), shade_colors, base, scheme);
}
// The eight colours of a ColorSchemeAtom body, when it holds at least 31 bytes.
std::optional<PptScheme> read_color_scheme(formats::Bytes body);

// ----- text property records

struct PptColorRef {
  bool scheme = false; // index into the slide's scheme, else `rgb`
  std::uint8_t index = 0;
  Rgb rgb;
  bool operator==(const PptColorRef&) const = default;
};

struct PptParaProps {
  std::optional<bool> has_bullet;
  std::optional<std::uint16_t> bullet_char;
  std::optional<std::uint16_t> bullet_font;
  std::optional<PptColorRef> bullet_color;
  std::optional<std::uint16_t> align;
  std::optional<std::int16_t> line_spacing;
  std::optional<std::int16_t> space_before;
  std::optional<std::int16_t> space_after;
  std::optional<std::int16_t> left_margin;
  std::optional<std::int16_t> indent;
};

struct PptCharProps {
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<std::uint16_t> font;
  std::optional<std::uint16_t> size;
  std::optional<PptColorRef> color;
  std::optional<std::int16_t> position;
};

struct PptLevelStyle {
  PptParaProps para;
  PptCharProps chars;
};

struct PptParaRun {
  std::uint32_t count = 0;
  std::uint16_t level = 0;
  PptParaProps props;
};

struct PptCharRun {
  std::uint32_t count = 0;
  PptCharProps props;
};

struct PptRulerLevel {
  std::optional<std::int16_t> left_margin;
  std::optional<std::int16_t> indent;
};

std::optional<PptParaProps> ppt_para_props(formats::Bytes bytes, std::uint64_t& pos);
std::optional<PptCharProps> ppt_char_props(formats::Bytes bytes, std::uint64_t& pos);
std::vector<PptLevelStyle> ppt_master_levels(formats::Bytes body, bool level_words);
std::pair<std::vector<PptParaRun>, std::vector<PptCharRun>>
ppt_style_runs(formats::Bytes body, std::uint64_t text_length);
std::array<PptRulerLevel, 5> ppt_ruler_levels(formats::Bytes body);

// ----- the document

using PptMasterStyles = std::map<std::uint16_t, std::vector<PptLevelStyle>>;

struct PptSlideEntry {
  std::vector<PptTextRecord> texts;
  std::uint32_t persist_id = 0;
  std::uint32_t slide_id = 0;
};

// The first shape of a drawing holding each placeholder placement id.
using PptPlaceholderIndex = std::array<const PptShapeRecord*, 256>;
PptPlaceholderIndex ppt_placeholder_index(const std::vector<PptShapeRecord>& shapes);

struct PptMaster {
  std::shared_ptr<const PptDrawing> drawing; // never null
  PptScheme scheme;
  PptMasterStyles styles;
  PptPlaceholderIndex placeholders{}; // into `drawing`
};

// One stored picture of the drawing group: in "/Pictures" at an offset, or a range of the main
// stream.
struct PptBlipEntry {
  bool delay = false;
  std::uint64_t offset = 0; // Delay
  std::uint64_t start = 0;  // Embedded: [start, end)
  std::uint64_t end = 0;
  bool operator==(const PptBlipEntry&) const = default;
};

struct PptDocument {
  formats::ByteReader stream;
  std::optional<formats::Bytes> pictures;
  std::uint64_t max_picture_bytes = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> persist;
  std::vector<std::string> fonts;
  std::vector<PptBlipEntry> blip_store;
  std::vector<PptSlideEntry> slide_list;
  std::vector<PptSlideEntry> master_list;
  PptPropMap defaults;

  // Each picture decoded once and shared; the document's picture total charged once per
  // picture. Built by prepare_pictures once the blip store is known.
  DrawingGroup group;
  std::unique_ptr<PictureStore> store;
  // Drawings parsed once per container offset, masters once per container offset. A slide's
  // drawing is kept only once a second entry names its container: keeping every slide's records
  // for the whole call would hold several times the stream.
  std::map<std::uint64_t, std::shared_ptr<const PptDrawing>> drawings;
  std::unordered_set<std::uint64_t> slide_drawings_seen;
  std::map<std::uint64_t, std::optional<PptMaster>> masters;
  // master_list by slide id: the first entry, and the first whose persist id differs from it.
  std::unordered_map<std::uint32_t, std::pair<std::size_t, std::optional<std::size_t>>>
      masters_by_slide_id;
  bool masters_indexed = false;
  // Every shape record, slide-list text and blip store entry the call makes.
  PptRecordCount records;
};

std::optional<formats::OfficeRecord> ppt_find_container(const PptDocument& document,
                                                        std::uint32_t persist_id);
// With a record count, each entry and text takes one record; once it is spent the list ends.
std::vector<PptSlideEntry> read_slide_list(const formats::ByteReader& stream,
                                           const formats::OfficeRecord& list,
                                           PptRecordCount* records = nullptr);
std::vector<std::string> read_font_list(const formats::ByteReader& stream,
                                        const formats::OfficeRecord& environment);
// With a record count, each entry takes one record; once it is spent the store ends.
std::vector<PptBlipEntry> read_blip_store(const formats::ByteReader& stream,
                                          const formats::OfficeRecord& record, std::uint32_t depth,
                                          PptRecordCount* records = nullptr);
// Makes the picture store over the blip store's entries.
void prepare_pictures(PptDocument& document);
// The picture of 1-based store index `index`, charged to the document's picture total before it
// is copied; none when it cannot be shown or the total refuses it (and then nothing is kept).
std::optional<Image> ppt_blip_image(PptDocument& document, std::uint32_t index);
// The drawing of a PPDrawing record, parsed once per record offset.
std::shared_ptr<const PptDrawing> ppt_cached_drawing(PptDocument& document,
                                                     const formats::OfficeRecord& record);
// The drawing of a slide's PPDrawing: parsed afresh the first time, kept from the second.
std::shared_ptr<const PptDrawing> ppt_slide_drawing(PptDocument& document,
                                                    const formats::OfficeRecord& record);
// The master of a persist id (a Slide or MainMaster container), with its text styles completed
// from the masters it names; parsed once per container offset. Null when there is none.
const PptMaster* ppt_master(PptDocument& document, std::uint32_t persist_id);

// ----- shape conversion

// The paragraphs of outline texts built once per slide: every shape naming one outline text with
// the same links and ruler shows the same paragraphs.
struct PptOutlineKey {
  std::uint32_t index = 0;
  std::vector<PptLink> links;
  const std::uint8_t* ruler = nullptr;
  std::size_t ruler_size = 0;
  bool has_ruler = false;
  auto operator<=>(const PptOutlineKey&) const = default;
};
// A text met once is only marked (none): most outline texts have one shape, and keeping a copy of
// each would cost more than it saves.
using PptOutlineCache = std::map<PptOutlineKey, std::optional<std::vector<Paragraph>>>;

struct PptSlideContext {
  const std::vector<std::string>* fonts = nullptr;
  PptScheme scheme;
  const PptMasterStyles* master_styles = nullptr;
  const std::vector<PptShapeRecord>* master_shapes = nullptr;
  // The placeholder index of `master_shapes`, when the master has one; else they are searched.
  const PptPlaceholderIndex* master_placeholders = nullptr;
  const PptPropMap* defaults = nullptr;
  const std::vector<PptTextRecord>* outline_texts = nullptr;
  // Where the slide's outline paragraphs are kept once built; none builds them for each shape.
  PptOutlineCache* outline_cache = nullptr;
  std::function<std::optional<Image>(std::uint32_t)> picture;
};

std::optional<Shape> ppt_shape(const PptShapeRecord& record, const PptSlideContext& context,
                               bool from_master);
ShapeGeometry ppt_geometry(std::uint16_t shape_type, const PptProps& merged);
inline ShapeGeometry ppt_geometry(std::uint16_t shape_type, const PptPropMap& merged) {
  return ppt_geometry(shape_type, PptProps(merged));
}
std::vector<Paragraph> ppt_paragraphs(const PptShapeRecord& record, const PptSlideContext& context);

// ----- characters

char32_t symbol_to_greek(std::uint16_t code);
std::string ppt_text_chars(std::u32string_view text, bool symbol);
char32_t bullet_char(std::uint16_t code, const std::string* font);

} // namespace vemra::render
