// The OfficeArt shape records of a PowerPoint 97-2003 drawing: the drawing walker that turns a
// slide's or master's drawing into a flat list of shape records with group coordinates already
// mapped to slide points, the property tables with their complex data, the merge of a shape's
// properties over the drawing group's defaults, and the text of a shape's client text box. Every
// record here views the stream it was read from, which must outlive it. Nothing fails: what does
// not fit is left out.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/byte_reader.h"
#include "formats/office_records.h"

namespace vemra::render {

// Groups inside groups that the walker follows; deeper ones add nothing. Real drawings nest a
// few levels; the bound keeps a hostile file from growing the stack.
inline constexpr std::uint32_t kMaxShapeGroupDepth = 32;
// Records one presentation's reader makes in all: the shape records of every drawing walked, the
// slide-list texts and the blip store entries. An empty shape container of 8 bytes in the file
// is a record of some 300 bytes once read; real decks make a few thousand.
inline constexpr std::uint64_t kMaxPptDocumentRecords = 1'000'000;
// Shape containers walked between two looks at the reader's deadline.
inline constexpr std::uint32_t kPptDeadlineStride = 256;

inline constexpr std::uint16_t kPpDrawing = 0x040C;
inline constexpr std::uint16_t kSpgrContainer = 0xF003;
inline constexpr std::uint16_t kShapeGroupRecord = 0xF009; // FSPGR
inline constexpr std::uint16_t kClientTextbox = 0xF00D;
inline constexpr std::uint16_t kChildAnchor = 0xF00F;
inline constexpr std::uint16_t kClientAnchor = 0xF010;
inline constexpr std::uint16_t kClientData = 0xF011;
inline constexpr std::uint16_t kSecondaryPropertyTable = 0xF121;
inline constexpr std::uint16_t kTertiaryPropertyTable = 0xF122;
inline constexpr std::uint16_t kPlaceholderAtom = 0x0BC3;
inline constexpr std::uint16_t kOutlineTextRefAtom = 0x0F9E;
inline constexpr std::uint16_t kTextHeaderAtom = 0x0F9F;
inline constexpr std::uint16_t kTextCharsAtom = 0x0FA0;
inline constexpr std::uint16_t kStyleTextPropAtom = 0x0FA1;
inline constexpr std::uint16_t kTextRulerAtom = 0x0FA6;
inline constexpr std::uint16_t kTextBytesAtom = 0x0FA8;
inline constexpr std::uint16_t kTextInteractiveInfoAtom = 0x0FDF;

// The text type a text without a header has ("other").
inline constexpr std::uint32_t kOtherTextType = 4;

// Property id (opid without its flags) to value; for a complex property the value is the length
// of its data.
using PptPropMap = std::map<std::uint16_t, std::uint32_t>;

// A range of UTF-16 units of a text that a link covers.
struct PptLink {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  auto operator<=>(const PptLink&) const = default;
};

// The text of one text box or one outline placeholder.
struct PptTextRecord {
  std::vector<std::uint16_t> chars; // UTF-16 units (text bytes widened)
  std::vector<PptLink> links;
  std::optional<formats::Bytes> style; // StyleTextPropAtom body, read by the text converter
  std::optional<formats::Bytes> ruler; // TextRulerAtom body
  std::uint32_t text_type = kOtherTextType;
};

// A shape's rectangle in slide points.
struct PptAnchor {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const PptAnchor&) const = default;
};

// FSP flags the converter reads.
inline constexpr std::uint32_t kShapeDeleted = 0x08;
inline constexpr std::uint32_t kShapeFlipH = 0x40;
inline constexpr std::uint32_t kShapeFlipV = 0x80;

// One OfficeArt shape (one SpContainer).
struct PptShapeRecord {
  std::uint16_t shape_type = 0; // the FSP's instance; 0 without one
  std::uint32_t flags = 0;      // the FSP's second u32
  PptPropMap props;             // every property table of the shape; the first of an id wins
  std::map<std::uint16_t, formats::Bytes> complex_props;
  std::optional<PptAnchor> anchor;
  std::optional<std::uint8_t> placeholder; // placement id of the PlaceholderAtom
  std::optional<PptTextRecord> text;
  std::optional<std::uint32_t> outline_ref; // index into the slide's outline texts
  std::vector<PptLink> outline_links;
  std::optional<formats::Bytes> outline_ruler;
};

struct PptDrawing {
  std::vector<PptShapeRecord> shapes; // drawing order
  std::optional<PptShapeRecord> background;
};

// Maps a point of the current coordinate space to slide points: (u·sx + ox, v·sy + oy). The top
// level turns master units (1/576 inch) into points.
struct PptGroupTransform {
  double scale_x = 0.125;
  double scale_y = 0.125;
  double offset_x = 0;
  double offset_y = 0;
};

// The records one presentation has made, counted against kMaxPptDocumentRecords.
class PptRecordCount {
public:
  // Counts one record; false, counting nothing, once the total is used up. Once refused, the
  // count stays spent: the reader makes no more records.
  bool take() {
    if (spent_ || made_ == kMaxPptDocumentRecords) {
      spent_ = true;
      return false;
    }
    ++made_;
    return true;
  }
  bool spent() const { return spent_; }
  std::uint64_t made() const { return made_; }

private:
  std::uint64_t made_ = 0;
  bool spent_ = false;
};

// A shape's properties as the merge of its own over its master's over the drawing group's
// defaults (merge_ppt_props), looked up through the layers instead of merged into a copy: the
// defaults may hold thousands of ids and are the same for every shape. The maps must outlive it.
class PptProps {
public:
  // One map as it stands.
  explicit PptProps(const PptPropMap& props) : base_(&props) {}
  // `own` merged over `master` (either may be null) merged over `defaults`.
  PptProps(const PptPropMap* defaults, const PptPropMap* master, const PptPropMap* own)
      : base_(defaults), over_{master, own} {}

  std::optional<std::uint32_t> find(std::uint16_t id) const;
  bool contains(std::uint16_t id) const { return find(id).has_value(); }
  bool empty() const;

private:
  const PptPropMap* base_ = nullptr;
  std::array<const PptPropMap*, 2> over_{};
};

// The drawing of a PPDrawing record, whose body is [body_start, body_end) of the stream; a shape
// with neither an anchor nor a placeholder is left out (nothing can show it). With a record count, each shape container walked takes one record from it; once it is spent the walk
// ends and the drawing holds the shapes read before.
PptDrawing ppt_drawing(const formats::ByteReader& stream, const formats::OfficeRecord& record,
                       PptRecordCount* records = nullptr);
// The default properties of a PPDrawingGroup record: every FOPT of its DggContainers.
PptPropMap ppt_drawing_defaults(const formats::ByteReader& stream,
                                const formats::OfficeRecord& record);
// One SpContainer whose body is [start, end), its anchor mapped through `transform`.
PptShapeRecord ppt_shape_record(const formats::ByteReader& stream, std::uint64_t start,
                                std::uint64_t end, const PptGroupTransform& transform);
// The shapes of one SpgrContainer body, appended to `out` (counted as ppt_drawing counts them).
void ppt_group_shapes(const formats::ByteReader& stream, std::uint64_t start, std::uint64_t end,
                      const PptGroupTransform& transform, std::uint32_t depth,
                      std::vector<PptShapeRecord>& out, PptRecordCount* records = nullptr);
// One property table body of `count` entries into the record's two maps.
void read_fopt(formats::Bytes body, std::uint16_t count, PptShapeRecord& record);
// The shape's properties over the defaults; boolean-set properties merge bit by bit under their
// use flags.
PptPropMap merge_ppt_props(const PptPropMap* defaults, const PptPropMap& own);
// Merges `own` over `base` in place (the same rules).
void merge_ppt_props_into(PptPropMap& base, const PptPropMap& own);
// The body of a listed record as a view of the stream; empty when it does not lie inside.
formats::Bytes record_body(const formats::ByteReader& stream, const formats::OfficeRecord& record);
// A text atom's body as UTF-16 units: read two bytes at a time (an odd last byte dropped) for
// characters, each byte widened for text bytes.
std::vector<std::uint16_t> text_units(formats::Bytes body, bool wide);
// UTF-16LE units up to the first 0 unit, unpaired surrogates as U+FFFD.
std::string utf16_bytes_to_string(formats::Bytes bytes);

// An anchor (left, top, right, bottom) in the transform's space as slide points, computed
// without overflow; nothing when a value is not finite.
std::optional<PptAnchor> map_anchor(std::int64_t left, std::int64_t top, std::int64_t right,
                                    std::int64_t bottom, const PptGroupTransform& transform);
// The transform for a group's children from its anchor and child rectangle; nothing when the
// rectangle is empty or a value would not be finite.
std::optional<PptGroupTransform> child_transform(const PptAnchor& anchor, std::int64_t left,
                                                 std::int64_t top, std::int64_t right,
                                                 std::int64_t bottom);

} // namespace vemra::render
