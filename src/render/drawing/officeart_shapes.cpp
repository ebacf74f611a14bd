// The OfficeArt shape records of PowerPoint 97-2003 drawings: property tables, shapes, groups and
// the drawing walk.
#include "render/drawing/officeart_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/deadline.h"
#include "base/utf8.h"
#include "render/drawing/officeart.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;
using formats::OfficeRecord;

// An entry is a u16 opid followed by a u32 value. The data of complex properties comes after the
// whole entry array, not between entries.
constexpr std::uint16_t kFoptEntryBytes = 6;
constexpr std::uint16_t kComplexFlag = 0x8000;
// Clears both top bits of the opid, so an id looks the same in the maps whether or not its complex
// flag was set.
constexpr std::uint16_t kPropIdMask = 0x3FFF;

// The boolean-set properties whose low 16 bits are values and high 16 bits their use flags.
bool is_boolean_set(std::uint16_t id) {
  if (id == 0x00BF)
    return true;
  // The ids matched here end in six one bits: 0x013F, 0x017F, 0x01BF and so on up to 0x03BF.
  return id >= 0x013F && id <= 0x03BF && (id & 0x3F) == 0x3F;
}

// Results are stored as floats, so the narrowed value is tested too: 1e39 is finite as a double
// but too large for a float.
bool finite(double v) {
  return std::isfinite(v) && std::isfinite(static_cast<float>(v));
}

// Atoms are gathered into a local text first, because only at the end of the box is it known
// whether the box has characters of its own or refers to an outline text. When an atom type
// repeats, the last one wins, except that links add up.
void read_client_textbox(const ByteReader& stream, const OfficeRecord& box, PptShapeRecord& shape) {
  PptTextRecord text;
  bool has_text = false;
  formats::for_each_office_record(stream, box.body_start, box.body_end,
                                  [&](const OfficeRecord& record) {
                                    const Bytes body = record_body(stream, record);
                                    const ByteReader reader(body);
                                    switch (record.header.type) {
                                    case kOutlineTextRefAtom:
                                      shape.outline_ref = reader.u32(0);
                                      break;
                                    case kTextHeaderAtom:
                                      text.text_type = reader.u32(0).value_or(kOtherTextType);
                                      break;
                                    case kTextCharsAtom:
                                      text.chars = text_units(body, true);
                                      // Set even for an empty atom, so a box with an empty text
                                      // still counts as having its own text.
                                      has_text = true;
                                      break;
                                    case kTextBytesAtom:
                                      text.chars = text_units(body, false);
                                      has_text = true;
                                      break;
                                    case kStyleTextPropAtom:
                                      text.style = body;
                                      break;
                                    case kTextRulerAtom:
                                      text.ruler = body;
                                      break;
                                    case kTextInteractiveInfoAtom:
                                      // The size test is what makes both dereferences below valid;
                                      // a shorter link range is dropped.
                                      if (body.size() >= 8)
                                        text.links.push_back({*reader.u32(0), *reader.u32(4)});
                                      break;
                                    default:
                                      break;
                                    }
                                    return true;
                                  });
  if (has_text) {
    shape.text = std::move(text);
  } else {
    // Without characters, the links and ruler are kept apart for the outline text. The style and
    // text type gathered above are dropped.
    shape.outline_links = std::move(text.links);
    shape.outline_ruler = text.ruler;
  }
}

void read_client_data(const ByteReader& stream, const OfficeRecord& data, PptShapeRecord& shape) {
  formats::for_each_office_record(stream, data.body_start, data.body_end,
                                  [&](const OfficeRecord& record) {
                                    if (record.header.type == kPlaceholderAtom) {
                                      const ByteReader body(record_body(stream, record));
                                      // The id is the fifth byte of the atom; a body too short to
                                      // hold it leaves the placeholder empty.
                                      shape.placeholder = body.u8(4);
                                    }
                                    return true;
                                  });
}

bool has_child(const ByteReader& stream, std::uint64_t start, std::uint64_t end,
               std::uint16_t type) {
  bool found = false;
  formats::for_each_office_record(stream, start, end, [&](const OfficeRecord& record) {
    // Overwriting is harmless, because the walk stops at the first match and no later record can
    // reset the result.
    found = record.header.type == type;
    return !found;
  });
  return found;
}

// The first FSPGR of a group's own shape as (left, top, right, bottom), when it has 16 bytes.
std::optional<std::array<std::int32_t, 4>> group_rect(const ByteReader& stream, std::uint64_t start,
                                                      std::uint64_t end) {
  std::optional<std::array<std::int32_t, 4>> rect;
  formats::for_each_office_record(stream, start, end, [&](const OfficeRecord& record) {
    if (record.header.type != kShapeGroupRecord)
      return true;
    const ByteReader body(record_body(stream, record));
    if (body.size() >= 16)
      rect = std::array<std::int32_t, 4>{*body.i32(0), *body.i32(4), *body.i32(8), *body.i32(12)};
    // Stops at the first FSPGR even when it was too short, so a later one never stands in for it.
    return false;
  });
  return rect;
}

} // namespace

Bytes record_body(const ByteReader& stream, const OfficeRecord& record) {
  // Checked before the subtraction below, which would wrap around for an end before its start, and
  // before subspan, which must stay inside the stream.
  if (record.body_end < record.body_start || record.body_end > stream.size())
    return {};
  return stream.data().subspan(static_cast<std::size_t>(record.body_start),
                               static_cast<std::size_t>(record.body_end - record.body_start));
}

std::vector<std::uint16_t> text_units(Bytes body, bool wide) {
  std::vector<std::uint16_t> units;
  if (wide) {
    units.reserve(body.size() / 2);
    // Testing i + 1 rather than size - 1 keeps an empty body from wrapping around. The bytes 41 00
    // 42 give the single unit 0x0041.
    for (std::size_t i = 0; i + 1 < body.size(); i += 2)
      units.push_back(static_cast<std::uint16_t>(body[i] | (body[i + 1] << 8)));
  } else {
    units.assign(body.begin(), body.end());
  }
  return units;
}

std::string utf16_bytes_to_string(Bytes bytes) {
  std::size_t count = bytes.size() / 2;
  // Looks for the terminator in whole units, since a single zero byte is normal in UTF-16LE ("A"
  // is 41 00). Without a terminator every whole unit is converted.
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) {
      count = i;
      break;
    }
  }
  std::string out;
  append_utf16_units(out, count, [&](std::size_t i) {
    return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  });
  return out;
}

void read_fopt(Bytes body, std::uint16_t count, PptShapeRecord& record) {
  const ByteReader reader(body);
  // Offset of the next complex data, starting just past the declared entries. With 2 entries it
  // starts at 12; if the first is complex with value 10, its data is bytes 12 to 21 and the next
  // complex data starts at 22.
  std::uint64_t complex = std::uint64_t{count} * kFoptEntryBytes;
  // Stops at the declared count or at the last entry that fits whole, so the reads below cannot
  // fail on a cut-off table.
  for (std::uint64_t i = 0; i < count && i * kFoptEntryBytes + kFoptEntryBytes <= body.size();
       ++i) {
    const std::uint16_t opid = *reader.u16(i * kFoptEntryBytes);
    const std::uint32_t value = *reader.u32(i * kFoptEntryBytes + 2);
    const auto id = static_cast<std::uint16_t>(opid & kPropIdMask);
    if ((opid & kComplexFlag) != 0) {
      // complex + value cannot overflow 64 bits; the offset moves on even when the data overruns.
      if (complex + value <= body.size())
        record.complex_props.try_emplace(id, *reader.bytes(complex, value));
      complex += value;
    }
    // The first value of an id wins, also across several tables read into the same record. A
    // complex property whose data overran is still entered here, so an id in props may have no
    // counterpart in complex_props.
    record.props.try_emplace(id, value);
  }
}

// A boolean-set value `value` over `d`: each low bit its use flag marks comes from `value`.
std::uint32_t merge_boolean_set(std::uint32_t d, std::uint32_t value) {
  // The high half says which low bits the value decides. With d = 0x00030003 and value =
  // 0x00010000, use is 1: bit 0 is cleared, bit 1 is kept, and the result is 0x00030002.
  const std::uint32_t use = value >> 16;
  const std::uint32_t low = (value & use & 0xFFFF) | (d & ~use & 0xFFFF);
  // The use flags of both sides are joined, so the result can itself be merged over or under
  // another layer.
  return ((value | d) & 0xFFFF0000u) | low;
}

void merge_ppt_props_into(PptPropMap& base, const PptPropMap& own) {
  for (const auto& [id, value] : own) {
    if (!is_boolean_set(id)) {
      base[id] = value;
      continue;
    }
    std::uint32_t& slot = base[id]; // 0 when the defaults lack it
    slot = merge_boolean_set(slot, value);
  }
}

// Gives what merge_ppt_props would give for this id when applied layer by layer, so the two must
// keep the same rules. Layers run from lowest to highest priority: base, master, own.
std::optional<std::uint32_t> PptProps::find(std::uint16_t id) const {
  std::optional<std::uint32_t> value;
  if (base_) {
    if (const auto found = base_->find(id); found != base_->end())
      value = found->second;
  }
  const bool boolean_set = is_boolean_set(id);
  for (const PptPropMap* layer : over_) {
    if (!layer)
      continue;
    const auto found = layer->find(id);
    if (found == layer->end())
      continue;
    // An absent lower layer counts as 0, just as a new slot does in merge_ppt_props_into. A plain
    // property simply replaces the value found so far.
    value = boolean_set ? merge_boolean_set(value.value_or(0), found->second) : found->second;
  }
  return value;
}

bool PptProps::empty() const {
  return (!base_ || base_->empty()) && std::all_of(over_.begin(), over_.end(), [](const auto* m) {
           return !m || m->empty();
         });
}

PptPropMap merge_ppt_props(const PptPropMap* defaults, const PptPropMap& own) {
  PptPropMap merged = defaults ? *defaults : PptPropMap{};
  merge_ppt_props_into(merged, own);
  return merged;
}

std::optional<PptAnchor> map_anchor(std::int64_t left, std::int64_t top, std::int64_t right,
                                    std::int64_t bottom, const PptGroupTransform& t) {
  const double x = static_cast<double>(left) * t.scale_x + t.offset_x;
  const double y = static_cast<double>(top) * t.scale_y + t.offset_y;
  // The edges are subtracted as 64-bit integers, so 32-bit coordinates cannot overflow. At the
  // default scale of 0.125, left 576 and right 1152 give x = 72 and width 72.
  const double w = static_cast<double>(right - left) * t.scale_x;
  const double h = static_cast<double>(bottom - top) * t.scale_y;
  if (!finite(x) || !finite(y) || !finite(w) || !finite(h))
    return std::nullopt;
  return PptAnchor{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                   static_cast<float>(h)};
}

std::optional<PptGroupTransform> child_transform(const PptAnchor& anchor, std::int64_t left,
                                                 std::int64_t top, std::int64_t right,
                                                 std::int64_t bottom) {
  // Also keeps the divisions below from dividing by zero.
  if (right <= left || bottom <= top)
    return std::nullopt;
  const double sx = static_cast<double>(anchor.width) / static_cast<double>(right - left);
  const double sy = static_cast<double>(anchor.height) / static_cast<double>(bottom - top);
  // The offset puts the child rectangle's corner on the anchor's corner. With x = 72, width = 144
  // and a rectangle from 1000 to 2000, the scale is 0.144 and the offset -72, so 1000 maps to 72
  // and 2000 to 216.
  const PptGroupTransform t{sx, sy, anchor.x - static_cast<double>(left) * sx,
                            anchor.y - static_cast<double>(top) * sy};
  if (!finite(t.scale_x) || !finite(t.scale_y) || !finite(t.offset_x) || !finite(t.offset_y))
    return std::nullopt;
  return t;
}

PptShapeRecord ppt_shape_record(const ByteReader& stream, std::uint64_t start, std::uint64_t end,
                                const PptGroupTransform& transform) {
  PptShapeRecord shape;
  formats::for_each_office_record(stream, start, end, [&](const OfficeRecord& record) {
    const Bytes body = record_body(stream, record);
    const ByteReader reader(body);
    switch (record.header.type) {
    case kShapeRecord:
      shape.shape_type = record.header.instance;
      shape.flags = reader.u32(4).value_or(0);
      break;
    case kPropertyTable:
    case kSecondaryPropertyTable:
    case kTertiaryPropertyTable:
      // The header's instance field carries the table's entry count. All three table types fill
      // the same maps, so the table that comes first in the stream takes precedence.
      read_fopt(body, record.header.instance, shape);
      break;
    case kClientTextbox:
      read_client_textbox(stream, record, shape);
      break;
    case kChildAnchor:
      // Edges are stored as left, top, right, bottom here, unlike in the client anchor below.
      if (body.size() == 16)
        shape.anchor =
            map_anchor(*reader.i32(0), *reader.i32(4), *reader.i32(8), *reader.i32(12), transform);
      break;
    case kClientAnchor:
      // A client anchor stores top before left, hence the swapped offsets. Its size picks the
      // width of the fields: 8 bytes for 16-bit values, 16 bytes for 32-bit ones. Other sizes
      // leave the anchor as it was.
      if (body.size() == 8) {
        shape.anchor =
            map_anchor(*reader.i16(2), *reader.i16(0), *reader.i16(4), *reader.i16(6), transform);
      } else if (body.size() == 16) {
        shape.anchor =
            map_anchor(*reader.i32(4), *reader.i32(0), *reader.i32(8), *reader.i32(12), transform);
      }
      break;
    case kClientData:
      read_client_data(stream, record, shape);
      break;
    default:
      break;
    }
    return true;
  });
  return shape;
}

// Walks one group in stream order and calls itself for nested groups. The group's own shape,
// recognised by its FSPGR, yields no output but sets the transform for the records after it, so
// shapes must be handled in the order they are stored.
void ppt_group_shapes(const ByteReader& stream, std::uint64_t start, std::uint64_t end,
                      const PptGroupTransform& transform, std::uint32_t depth,
                      std::vector<PptShapeRecord>& out, PptRecordCount* records) {
  if (depth > kMaxShapeGroupDepth)
    return;
  // A local copy, so a change of coordinate space ends with this group and does not reach its
  // siblings.
  PptGroupTransform current = transform;
  DeadlinePoll deadline(kPptDeadlineStride);
  formats::for_each_office_record(stream, start, end, [&](const OfficeRecord& record) {
    // The spent test also ends the enclosing groups once a nested one has been refused a record.
    if (deadline.passed() || (records && records->spent()))
      return false;
    if (record.header.type == kSpgrContainer) {
      ppt_group_shapes(stream, record.body_start, record.body_end, current, depth + 1, out,
                       records);
    } else if (record.header.type == kSpContainer) {
      // Taken before the container is parsed, so group shapes and shapes dropped below count as
      // well.
      if (records && !records->take())
        return false;
      if (!has_child(stream, record.body_start, record.body_end, kShapeGroupRecord)) {
        PptShapeRecord shape = ppt_shape_record(stream, record.body_start, record.body_end, current);
        // A shape with neither a rectangle nor a placeholder to take one from shows nothing and
        // lends nothing: keeping it would let empty containers hold memory.
        if (shape.anchor || shape.placeholder)
          out.push_back(std::move(shape));
      } else if (depth > 0) {
        const auto rect = group_rect(stream, record.body_start, record.body_end);
        // The group's own anchor lies in its parent's space, so it is mapped with `transform` and
        // not with `current`.
        const PptShapeRecord own =
            ppt_shape_record(stream, record.body_start, record.body_end, transform);
        // Without a usable rectangle and anchor, the children stay in the space that was in force
        // before.
        if (rect && own.anchor) {
          if (auto child =
                  child_transform(*own.anchor, (*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]))
            current = *child;
        }
      }
    }
    return true;
  });
}

// Walks the drawing containers of the record: a group container gives the shape list, and a shape
// container standing directly beside it gives the background.
PptDrawing ppt_drawing(const ByteReader& stream, const OfficeRecord& record,
                       PptRecordCount* records) {
  PptDrawing drawing;
  const PptGroupTransform top;
  // Checked after each child at both levels, because a nested walk that runs out of records cannot
  // itself stop the outer ones.
  auto more = [&] { return !records || !records->spent(); };
  formats::for_each_office_record(
      stream, record.body_start, record.body_end, [&](const OfficeRecord& dg) {
        if (dg.header.type != kDgContainer)
          return more();
        formats::for_each_office_record(
            stream, dg.body_start, dg.body_end, [&](const OfficeRecord& child) {
              if (child.header.type == kSpgrContainer) {
                ppt_group_shapes(stream, child.body_start, child.body_end, top, 0, drawing.shapes,
                                 records);
              } else if (child.header.type == kSpContainer) {
                if (records && !records->take())
                  return false;
                // A later shape container at this level replaces an earlier background.
                drawing.background =
                    ppt_shape_record(stream, child.body_start, child.body_end, top);
              }
              return more();
            });
        return more();
      });
  return drawing;
}

PptPropMap ppt_drawing_defaults(const ByteReader& stream, const OfficeRecord& record) {
  // read_fopt needs a shape record to fill. Only its property values are returned; the views of
  // complex data are discarded with it.
  PptShapeRecord scratch;
  formats::for_each_office_record(
      stream, record.body_start, record.body_end, [&](const OfficeRecord& dgg) {
        if (dgg.header.type != kDggContainer)
          return true;
        formats::for_each_office_record(
            stream, dgg.body_start, dgg.body_end, [&](const OfficeRecord& child) {
              if (child.header.type == kPropertyTable)
                read_fopt(record_body(stream, child), child.header.instance, scratch);
              return true;
            });
        return true;
      });
  // Returning a member would copy the map without the explicit move.
  return std::move(scratch.props);
}

} // namespace vemra::render
