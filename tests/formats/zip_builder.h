// Builds small ZIP archives byte by byte for the tests: stored or deflated entries, with the
// recorded size, the name's bytes and the UTF-8 flag under the test's control.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemra::testing {

// One entry to write. recorded_size replaces only the uncompressed size, in both the local and the
// central header; the compressed size and the CRC stay true to the data. The level has no effect
// on a stored entry.
struct ZipItem {
  ZipItem(std::string name, std::string data, bool deflate = true,
          std::optional<std::uint32_t> recorded_size = std::nullopt, bool utf8_flag = false,
          int level = 9)
      : name(std::move(name)), data(std::move(data)), deflate(deflate),
        recorded_size(recorded_size), utf8_flag(utf8_flag), level(level) {}
  std::string name;
  std::string data;
  bool deflate = true;
  std::optional<std::uint32_t> recorded_size; // the size the directory claims, if not the real one
  bool utf8_flag = false;
  int level = 9; // deflate level
};

// Compresses in a single call: the output buffer is made large enough beforehand, so Z_FINISH can
// complete without a loop to refill or drain.
inline std::string raw_deflate(const std::string& data, int level = 9) {
  z_stream z{};
  // Negative window bits ask zlib for a bare deflate stream, without the zlib header and checksum,
  // which is the form ZIP method 8 stores.
  deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound depends on the settings made by deflateInit2, so it has to come after it.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Local entries go to `out` while their directory records gather in `central`, which is appended
// once the last entry is in place. Names are written as given, duplicates included. Sizes and
// offsets have 32 bits and the entry count 16, with no ZIP64 records, so archives must stay within
// those widths.
inline std::vector<std::uint8_t> build_zip(const std::vector<ZipItem>& items) {
  std::vector<std::uint8_t> out, central;
  // ZIP numbers are little-endian: 0x0403 is written as 03 04.
  auto u16 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(x & 0xFF), v.push_back((x >> 8) & 0xFF);
  };
  auto u32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
    u16(v, x & 0xFFFF), u16(v, x >> 16);
  };
  auto bytes = [](std::vector<std::uint8_t>& v, const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
  };
  for (const ZipItem& item : items) {
    const std::string body = item.deflate ? raw_deflate(item.data, item.level) : item.data;
    // The CRC covers the uncompressed data, also when the body is deflated.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
    const std::uint32_t size =
        item.recorded_size.value_or(static_cast<std::uint32_t>(item.data.size()));
    // Must be taken before the local header is written, since the directory points at the header's
    // first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t flags = item.utf8_flag ? 0x0800 : 0;
    const std::uint32_t method = item.deflate ? 8 : 0;
    // The fixed part of a local header is 30 bytes, with the CRC at 14 and the name from 30 on.
    // Tests that damage an archive count on these positions. The date 0x21 is 1 January 1980, so
    // output does not vary with the clock.
    u32(out, 0x04034B50), u16(out, 20), u16(out, flags), u16(out, method), u16(out, 0),
        u16(out, 0x21);
    u32(out, crc), u32(out, static_cast<std::uint32_t>(body.size())), u32(out, size);
    u16(out, static_cast<std::uint32_t>(item.name.size())), u16(out, 0);
    bytes(out, item.name), bytes(out, body);
    // The fixed part of a directory record is 46 bytes: CRC at 16, name length at 28, extra and
    // comment lengths at 30 and 32, local header offset at 42. The helpers below patch and walk
    // records by these positions.
    u32(central, 0x02014B50), u16(central, 20), u16(central, 20), u16(central, flags),
        u16(central, method);
    u16(central, 0), u16(central, 0x21), u32(central, crc),
        u32(central, static_cast<std::uint32_t>(body.size()));
    u32(central, size), u16(central, static_cast<std::uint32_t>(item.name.size())), u16(central, 0),
        u16(central, 0);
    u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
    bytes(central, item.name);
  }
  const std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  // The end record is 22 bytes because its comment is empty, which lets the helpers find it by
  // counting back from the end.
  u32(out, 0x06054B50), u16(out, 0), u16(out, 0);
  u16(out, static_cast<std::uint32_t>(items.size())),
      u16(out, static_cast<std::uint32_t>(items.size()));
  u32(out, static_cast<std::uint32_t>(central.size())), u32(out, cd_offset), u16(out, 0);
  return out;
}

// A hostile archive: one deflated local entry holding `data`, and a central directory that lists
// every name in `names` at that same local entry, so that each of them inflates the one stream.
inline std::vector<std::uint8_t> build_shared_stream_zip(const std::vector<std::string>& names,
                                                         const std::string& data) {
  std::vector<std::uint8_t> out = build_zip({ZipItem(names.front(), data)});
  // Keep the local entry, drop the one-entry directory and write the crowded one in its place.
  const std::size_t eocd = out.size() - 22;
  // The directory's offset is at byte 16 of the end record. The top byte is widened before its
  // shift, as shifting an int by 24 could reach the sign bit.
  const std::size_t directory = out[eocd + 16] | (out[eocd + 17] << 8) | (out[eocd + 18] << 16) |
                                (std::size_t{out[eocd + 19]} << 24);
  // Copied out before the resize below cuts the directory off.
  const std::vector<std::uint8_t> entry(out.begin() + static_cast<std::ptrdiff_t>(directory),
                                        out.begin() + static_cast<std::ptrdiff_t>(eocd));
  out.resize(directory);
  const std::size_t fixed = 46;
  for (const std::string& name : names) {
    // Copies the fixed part alone, CRC, sizes and local offset included, so each new record points
    // at the one shared stream.
    out.insert(out.end(), entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(fixed));
    // The record just added starts 46 bytes before the end, which holds only until the name is
    // appended. The length must be patched in between.
    out[out.size() - 46 + 28] = static_cast<std::uint8_t>(name.size() & 0xFF);
    out[out.size() - 46 + 29] = static_cast<std::uint8_t>(name.size() >> 8);
    out.insert(out.end(), name.begin(), name.end());
  }
  const std::size_t size = out.size() - directory;
  auto u16 = [&](std::uint32_t x) { out.push_back(x & 0xFF), out.push_back((x >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t x) { u16(x & 0xFFFF), u16(x >> 16); };
  u32(0x06054B50), u16(0), u16(0);
  u16(static_cast<std::uint32_t>(names.size())), u16(static_cast<std::uint32_t>(names.size()));
  u32(static_cast<std::uint32_t>(size)), u32(static_cast<std::uint32_t>(directory)), u16(0);
  return out;
}

// The offset field of the central directory's entry number `index`.
inline std::size_t central_offset_field(const std::vector<std::uint8_t>& zip, std::size_t index) {
  // Works for archives without an end comment, such as those built above. `index` counts from 0
  // and must be below the number of entries; it is not checked.
  const std::size_t eocd = zip.size() - 22;
  std::size_t at = zip[eocd + 16] | (zip[eocd + 17] << 8) | (zip[eocd + 18] << 16) |
                   (std::size_t{zip[eocd + 19]} << 24);
  for (std::size_t i = 0; i < index; ++i) {
    // A record is 46 bytes plus its name, extra field and comment, so one named "a.xml" with
    // neither of the others moves on by 51.
    at += 46 + (zip[at + 28] | (zip[at + 29] << 8)) + (zip[at + 30] | (zip[at + 31] << 8)) +
          (zip[at + 32] | (zip[at + 33] << 8));
  }
  return at + 42;
}

} // namespace vemra::testing
