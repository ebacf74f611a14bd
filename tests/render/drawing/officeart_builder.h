// Byte-level builders for OfficeArt records (headers, containers, blips, blip store entries,
// shapes and their property tables), so that each test shows the records it feeds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "render/drawing/metafile_builder.h"

namespace vemra::test {

inline ByteVector join(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const auto& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// One record: version and instance, type, the body's length (or a declared one), the body.
inline ByteVector art_record(std::uint16_t version, std::uint16_t instance, std::uint16_t type,
                             const ByteVector& body,
                             std::optional<std::uint32_t> declared = std::nullopt) {
  Fields f;
  f.u16(static_cast<std::uint16_t>((instance << 4) | (version & 0xF))).u16(type);
  f.u32(declared.value_or(static_cast<std::uint32_t>(body.size()))).raw(body);
  return f.bytes();
}

inline ByteVector art_container(std::uint16_t type, std::initializer_list<ByteVector> children) {
  return art_record(0xF, 0, type, join(children));
}

// A raster blip: `uids` UIDs of 16 bytes, the tag byte, then the picture bytes.
inline ByteVector raster_blip(std::uint16_t type, std::uint16_t instance, int uids,
                              const ByteVector& picture) {
  ByteVector body(static_cast<std::size_t>(16 * uids), 0xAB);
  body.push_back(0xFF);
  body.insert(body.end(), picture.begin(), picture.end());
  return art_record(0, instance, type, body);
}

// The body of a metafile blip: UIDs, the 34-byte metafile header, the stored bytes.
inline ByteVector metafile_blip_body(int uids, const ByteVector& stored, std::uint8_t compression,
                                     std::optional<std::uint32_t> saved = std::nullopt) {
  Fields f;
  f.zeros(static_cast<std::size_t>(16 * uids));
  f.u32(static_cast<std::uint32_t>(stored.size())).zeros(16).zeros(8);
  f.u32(saved.value_or(static_cast<std::uint32_t>(stored.size()))).u8(compression).u8(0xFE);
  f.raw(stored);
  return f.bytes();
}

// A blip store entry: the fixed fields, the name, then an embedded blip (may be empty).
inline ByteVector fbse(std::uint32_t size, std::uint32_t delay, const ByteVector& embedded = {},
                       std::uint8_t name_length = 0) {
  Fields f;
  f.u8(6).u8(4).zeros(16).u16(0xFF).u32(size).u32(1).u32(delay).u8(0).u8(name_length).u16(0);
  f.zeros(name_length).raw(embedded);
  return art_record(2, 6, 0xF007, f.bytes());
}

// A property table of (id with flags, value) entries.
inline ByteVector fopt(std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> props) {
  Fields f;
  for (const auto& [id, value] : props)
    f.u16(id).u32(value);
  return art_record(3, static_cast<std::uint16_t>(props.size()), 0xF00B, f.bytes());
}

inline ByteVector fsp(std::uint32_t spid) {
  return art_record(2, 1, 0xF00A, Fields().u32(spid).u32(0xA00).bytes());
}

// A shape container with a shape record and a property table.
inline ByteVector shape(std::uint32_t spid,
                        std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> props) {
  return art_container(0xF004, {fsp(spid), fopt(props)});
}

// The Word drawing group: the DggContainer (with a blip store of these entries), then each
// drawing as one kind byte and its DgContainer.
inline ByteVector dgg_info(std::initializer_list<ByteVector> store_entries,
                           std::initializer_list<ByteVector> drawings) {
  ByteVector out =
      art_container(0xF000, {art_record(0, 0, 0xF006, Fields().zeros(16).bytes()),
                             art_record(0xF, static_cast<std::uint16_t>(store_entries.size()),
                                        0xF001, join(store_entries))});
  for (const auto& drawing : drawings) {
    out.push_back(0);
    const ByteVector dg = art_record(0xF, 0, 0xF002, drawing);
    out.insert(out.end(), dg.begin(), dg.end());
  }
  return out;
}

// A tiny EMF and WMF that the converters turn into SVG.
inline ByteVector tiny_emf() {
  return EmfBuilder().poly16(86, {1, 2, 3, 4, 5, 6}).bytes();
}
inline ByteVector tiny_wmf() {
  return WmfBuilder().window_org(0, 0).window_ext(100, 50).rectangle(1, 2, 30, 40).bytes();
}

// Eight bytes that stand for a PNG's content in tests that only follow bytes.
inline ByteVector fake_png(std::size_t size, std::uint8_t fill = 0x50) {
  return ByteVector(size, fill);
}

} // namespace vemra::test
