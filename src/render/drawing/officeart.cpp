// The OfficeArt record walkers and the drawing group of a Word document: shape tables and the
// blip store, kept as views of the caller's buffers.
#include "render/drawing/officeart.h"

#include <algorithm>

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;
using formats::OfficeRecord;

// FBSE body layout: the fixed part before the name, and the fields read from it.
constexpr std::uint64_t kFbseMinBody = 32;     // up to foDelay: enough for a delayed blip
constexpr std::uint64_t kFbseNamedBody = 34;   // up to cbName: enough to find an embedded blip
constexpr std::uint64_t kFbseHeaderBytes = 36; // before the name
constexpr std::uint64_t kFbseSizeAt = 20;
constexpr std::uint64_t kFbseDelayAt = 28;
constexpr std::uint64_t kFbseNameLengthAt = 33;
constexpr std::uint32_t kNoDelay = 0xFFFFFFFF;
// One property table entry: u16 id and flags, u32 value; the flags are the top two bits.
constexpr std::uint64_t kPropEntryBytes = 6;
constexpr std::uint16_t kPropIdMask = 0x3FFF;
// A drawing of the Word drawing group: one kind byte, then a record header.
constexpr std::uint64_t kDrawingKindBytes = 1;
// Fill colours with a flags byte are scheme or system colours, not plain RGB.
constexpr std::uint32_t kPlainColourEnd = 0x1000000;

Bytes body_of(Bytes bytes, const OfficeRecord& record) {
  return bytes.subspan(static_cast<std::size_t>(record.body_start),
                       static_cast<std::size_t>(record.body_end - record.body_start));
}

// Calls visit(record, body) for each record of one level; visit returns false to stop.
template <class Visit> void walk_level(Bytes bytes, Visit&& visit) {
  const ByteReader reader(bytes);
  formats::for_each_office_record(reader, 0, reader.size(), [&](const OfficeRecord& record) {
    return visit(record, body_of(bytes, record));
  });
}

bool is_blip_type(std::uint16_t type) {
  return type >= kBlipEmf && type <= kBlipLast;
}

std::optional<BlipRef> find_blip_at(Bytes bytes, std::size_t depth, std::size_t limit) {
  std::optional<BlipRef> found;
  walk_level(bytes, [&](const OfficeRecord& record, Bytes body) {
    const auto& header = record.header;
    if (is_blip_type(header.type)) {
      found = BlipRef{header.type, header.instance, body};
      return false;
    }
    if (depth >= limit)
      return true;
    if (header.type == kBlipStoreEntry) {
      if (body.size() < kFbseNamedBody)
        return false;
      const std::uint64_t skip = kFbseHeaderBytes + body[kFbseNameLengthAt];
      if (body.size() < skip)
        return true;
      found = find_blip_at(body.subspan(static_cast<std::size_t>(skip)), depth + 1, limit);
      return !found;
    }
    if (header.container()) {
      found = find_blip_at(body, depth + 1, limit);
      return !found;
    }
    return true;
  });
  return found;
}

std::optional<std::uint32_t> find_shape_id_at(Bytes bytes, std::size_t depth, std::size_t limit) {
  std::optional<std::uint32_t> found;
  walk_level(bytes, [&](const OfficeRecord& record, Bytes body) {
    if (record.header.type == kShapeRecord) {
      found = ByteReader(body).u32(0);
      return false; // the level's first shape record decides, with or without an id
    }
    if (record.header.container() && depth < limit) {
      found = find_shape_id_at(body, depth + 1, limit);
      return !found;
    }
    return true;
  });
  return found;
}

// The value of `id` in one property table; `damaged` when an entry runs out of the body first.
std::optional<std::uint32_t> table_prop(Bytes body, std::uint16_t count, std::uint16_t id,
                                        bool& damaged) {
  const ByteReader reader(body);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = i * kPropEntryBytes;
    const auto key = reader.u16(at);
    if (!key) {
      damaged = true;
      return std::nullopt;
    }
    if ((*key & kPropIdMask) == id) {
      const auto value = reader.u32(at + 2);
      damaged = !value;
      return value;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> find_shape_prop_at(Bytes bytes, std::uint16_t id, std::size_t depth,
                                                std::size_t limit) {
  std::optional<std::uint32_t> found;
  walk_level(bytes, [&](const OfficeRecord& record, Bytes body) {
    if (record.header.type == kPropertyTable) {
      bool damaged = false;
      found = table_prop(body, record.header.instance, id, damaged);
      return !found && !damaged;
    }
    if (record.header.container() && depth < limit) {
      found = find_shape_prop_at(body, id, depth + 1, limit);
      return !found;
    }
    return true;
  });
  return found;
}

void collect_shape_props(Bytes bytes, std::size_t depth, std::size_t limit, DrawingGroup& group) {
  walk_level(bytes, [&](const OfficeRecord& record, Bytes body) {
    if (group.shape_blips.size() >= kMaxShapeBlips)
      return false;
    if (record.header.type == kSpContainer) {
      const auto spid = find_shape_id_at(body, 0, limit);
      const auto pib = find_shape_prop_at(body, kPropBlipIndex, 0, limit);
      if (spid && pib)
        group.shape_blips.push_back({static_cast<std::int32_t>(*spid), *pib});
      const auto fill = find_shape_prop_at(body, kPropFillColor, 0, limit);
      if (spid && fill && *fill < kPlainColourEnd)
        group.shape_fills.push_back({*spid, *fill});
    } else if (record.header.container() && depth < limit) {
      collect_shape_props(body, depth + 1, limit, group);
    }
    return true;
  });
}

// The drawings behind the DggContainer: one kind byte and one record each.
void read_shape_tables(Bytes dgg_info, DrawingGroup& group) {
  const ByteReader reader(dgg_info);
  const auto first = formats::read_office_record_header(reader, 0);
  if (!first || first->type != kDggContainer)
    return;
  std::uint64_t cursor = formats::kOfficeRecordHeaderSize + first->length;
  const std::uint64_t head = kDrawingKindBytes + formats::kOfficeRecordHeaderSize;
  while (reader.has(cursor, head)) {
    const auto header = formats::read_office_record_header(reader, cursor + kDrawingKindBytes);
    const std::uint64_t start = cursor + head;
    const std::uint64_t end = std::min<std::uint64_t>(start + header->length, reader.size());
    if (header->type == kDgContainer)
      collect_shape_props(dgg_info.subspan(start, end - start), 0, kWordDrawingDepthLimit, group);
    cursor = end;
  }
}

// The blip of one blip store child, or nothing for an empty slot.
std::optional<Bytes> store_slot(Bytes dgg_info, const OfficeRecord& record, Bytes delay,
                                std::uint64_t copy_limit) {
  if (record.header.type != kBlipStoreEntry)
    return std::nullopt;
  const Bytes body = body_of(dgg_info, record);
  if (body.size() < kFbseMinBody)
    return std::nullopt;
  const ByteReader reader(body);
  // The name length lies at 33: a body of 32 or 33 bytes has no name and no embedded blip.
  const std::uint64_t header =
      body.size() < kFbseNamedBody ? kFbseHeaderBytes : kFbseHeaderBytes + body[kFbseNameLengthAt];
  std::optional<Bytes> blip;
  if (header < body.size()) {
    blip = body.subspan(static_cast<std::size_t>(header));
  } else {
    const std::uint32_t offset = *reader.u32(kFbseDelayAt);
    const std::uint32_t size = *reader.u32(kFbseSizeAt);
    if (offset == kNoDelay)
      return std::nullopt;
    blip = ByteReader(delay).bytes(offset, size);
    if (!blip)
      return std::nullopt;
  }
  const std::uint64_t allowed =
      formats::checked_add(copy_limit, kBlipCopySlack).value_or(UINT64_MAX);
  if (blip->size() > allowed)
    return std::nullopt;
  return blip;
}

void read_blip_store(Bytes dgg_info, Bytes delay, std::uint64_t copy_limit, DrawingGroup& group) {
  for (const auto& top : officeart_records(dgg_info, kMaxOfficeArtRecords)) {
    if (top.header.type != kDggContainer)
      continue;
    const Bytes dgg = body_of(dgg_info, top);
    for (const auto& child : officeart_records(dgg, kMaxOfficeArtRecords)) {
      if (child.header.type != kBStoreContainer)
        continue;
      const Bytes store = body_of(dgg, child);
      for (const auto& entry : officeart_records(store, kMaxOfficeArtRecords)) {
        if (group.blips.size() >= kMaxBlipSlots)
          return;
        group.blips.push_back(store_slot(store, entry, delay, copy_limit));
      }
    }
  }
}

} // namespace

std::vector<OfficeRecord> officeart_records(Bytes bytes, std::size_t max_records) {
  std::vector<OfficeRecord> records;
  walk_level(bytes, [&](const OfficeRecord& record, Bytes) {
    if (records.size() >= max_records)
      return false;
    records.push_back(record);
    return true;
  });
  return records;
}

std::optional<BlipRef> find_blip(Bytes bytes, std::size_t depth_limit) {
  return find_blip_at(bytes, 0, depth_limit);
}

std::optional<std::uint32_t> find_shape_id(Bytes bytes, std::size_t depth_limit) {
  return find_shape_id_at(bytes, 0, depth_limit);
}

std::optional<std::uint32_t> find_shape_prop(Bytes bytes, std::uint16_t id,
                                             std::size_t depth_limit) {
  return find_shape_prop_at(bytes, id, 0, depth_limit);
}

std::optional<std::uint32_t> shape_blip_index(Bytes bytes, const DrawingGroup& group,
                                              std::size_t depth_limit) {
  if (auto pib = find_shape_prop(bytes, kPropBlipIndex, depth_limit))
    return pib;
  const auto spid = find_shape_id(bytes, depth_limit);
  if (!spid)
    return std::nullopt;
  for (const auto& entry : group.shape_blips) {
    if (entry.spid == static_cast<std::int32_t>(*spid))
      return entry.pib;
  }
  return std::nullopt;
}

DrawingGroup read_drawing_group(Bytes dgg_info, Bytes delay, std::uint64_t copy_limit) {
  DrawingGroup group;
  read_shape_tables(dgg_info, group);
  read_blip_store(dgg_info, delay, copy_limit, group);
  return group;
}

} // namespace vemra::render
