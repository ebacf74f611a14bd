// Builds small ZIP archives byte by byte for the tests: stored or deflated entries, with the
// recorded size, the name's bytes and the UTF-8 flag under the test's control.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemra::testing {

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

inline std::string raw_deflate(const std::string& data, int level = 9) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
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

inline std::vector<std::uint8_t> build_zip(const std::vector<ZipItem>& items) {
  std::vector<std::uint8_t> out, central;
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
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
    const std::uint32_t size =
        item.recorded_size.value_or(static_cast<std::uint32_t>(item.data.size()));
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t flags = item.utf8_flag ? 0x0800 : 0;
    const std::uint32_t method = item.deflate ? 8 : 0;
    u32(out, 0x04034B50), u16(out, 20), u16(out, flags), u16(out, method), u16(out, 0),
        u16(out, 0x21);
    u32(out, crc), u32(out, static_cast<std::uint32_t>(body.size())), u32(out, size);
    u16(out, static_cast<std::uint32_t>(item.name.size())), u16(out, 0);
    bytes(out, item.name), bytes(out, body);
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
  u32(out, 0x06054B50), u16(out, 0), u16(out, 0);
  u16(out, static_cast<std::uint32_t>(items.size())),
      u16(out, static_cast<std::uint32_t>(items.size()));
  u32(out, static_cast<std::uint32_t>(central.size())), u32(out, cd_offset), u16(out, 0);
  return out;
}

} // namespace vemra::testing
