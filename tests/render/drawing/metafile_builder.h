// Byte-level builders for EMF and WMF records, so that each test shows the records it feeds.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::test {

using ByteVector = std::vector<std::uint8_t>;

// Little-endian field writer for record payloads.
class Fields {
public:
  Fields& u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Fields& u16(std::uint16_t v) { return put(v, 2); }
  Fields& i16(std::int16_t v) { return put(static_cast<std::uint16_t>(v), 2); }
  Fields& u32(std::uint32_t v) { return put(v, 4); }
  Fields& i32(std::int32_t v) { return put(static_cast<std::uint32_t>(v), 4); }
  Fields& f32(float v) { return put(std::bit_cast<std::uint32_t>(v), 4); }
  Fields& utf16(std::u16string_view text) {
    for (char16_t c : text)
      u16(c);
    return *this;
  }
  Fields& raw(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  Fields& raw(const ByteVector& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  Fields& repeat(const ByteVector& more, std::size_t count) {
    bytes_.reserve(bytes_.size() + more.size() * count);
    for (std::size_t i = 0; i < count; ++i)
      bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  Fields& zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  // Pads with zeros to a length of n bytes.
  Fields& pad_to(std::size_t n) {
    if (bytes_.size() < n)
      bytes_.resize(n, 0);
    return *this;
  }
  // Overwrites the four bytes at an offset already written.
  Fields& set_i32(std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes_.at(at + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    return *this;
  }
  const ByteVector& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

private:
  Fields& put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteVector bytes_;
};

// An EMF: the header record with its bounds, then records of type, size and payload.
class EmfBuilder {
public:
  explicit EmfBuilder(std::int32_t left = 0, std::int32_t top = 0, std::int32_t right = 99,
                      std::int32_t bottom = 99) {
    Fields h;
    h.u32(1).u32(88).i32(left).i32(top).i32(right).i32(bottom).zeros(16).u32(0x464D4520);
    h.pad_to(88);
    out_.raw(h.bytes());
  }
  // The header's reference device: its size in device units and in millimetres.
  EmfBuilder& device(std::int32_t x, std::int32_t y, std::int32_t mm_x, std::int32_t mm_y) {
    out_.set_i32(72, x).set_i32(76, y).set_i32(80, mm_x).set_i32(84, mm_y);
    return *this;
  }
  // A record whose payload (after type and size) is the fields.
  EmfBuilder& record(std::uint32_t type, const Fields& payload = {}) {
    out_.u32(type).u32(static_cast<std::uint32_t>(8 + payload.size())).raw(payload.bytes());
    return *this;
  }
  // The same record count times, built once.
  EmfBuilder& repeat(std::uint32_t type, const Fields& payload, std::size_t count) {
    Fields one;
    one.u32(type).u32(static_cast<std::uint32_t>(8 + payload.size())).raw(payload.bytes());
    out_.repeat(one.bytes(), count);
    return *this;
  }
  // A record with a size field that may lie.
  EmfBuilder& record_with_size(std::uint32_t type, std::uint32_t size, const Fields& payload) {
    out_.u32(type).u32(size).raw(payload.bytes());
    return *this;
  }
  // The 16-bit polyline family: a bounds rectangle, the count and the points.
  EmfBuilder& poly16(std::uint32_t type, std::initializer_list<std::int16_t> xy) {
    Fields f;
    f.zeros(16).u32(static_cast<std::uint32_t>(xy.size() / 2));
    for (std::int16_t v : xy)
      f.i16(v);
    return record(type, f);
  }
  EmfBuilder& poly32(std::uint32_t type, std::initializer_list<std::int32_t> xy) {
    Fields f;
    f.zeros(16).u32(static_cast<std::uint32_t>(xy.size() / 2));
    for (std::int32_t v : xy)
      f.i32(v);
    return record(type, f);
  }
  EmfBuilder& pair(std::uint32_t type, std::int32_t a, std::int32_t b) {
    return record(type, Fields().i32(a).i32(b));
  }
  EmfBuilder& box(std::uint32_t type, std::int32_t l, std::int32_t t, std::int32_t r,
                  std::int32_t b) {
    return record(type, Fields().i32(l).i32(t).i32(r).i32(b));
  }
  EmfBuilder& u32_record(std::uint32_t type, std::uint32_t v) {
    return record(type, Fields().u32(v));
  }
  EmfBuilder& create_pen(std::uint32_t index, std::uint32_t style, std::int32_t width,
                         std::uint32_t colour) {
    return record(38, Fields().u32(index).u32(style).i32(width).i32(0).u32(colour));
  }
  EmfBuilder& create_brush(std::uint32_t index, std::uint32_t style, std::uint32_t colour) {
    return record(39, Fields().u32(index).u32(style).u32(colour).u32(0));
  }
  EmfBuilder& font(std::uint32_t index, std::int32_t height, std::int32_t escapement,
                   std::int32_t weight, std::u16string_view face, bool italic = false,
                   bool underline = false) {
    Fields f;
    f.u32(index).i32(height).i32(0).i32(escapement).i32(0).i32(weight);
    f.u8(italic).u8(underline).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    f.utf16(face).pad_to(32 + 64);
    return record(82, f);
  }
  // EXTTEXTOUTW at (x, y), the string right after the fixed fields, spacing values after it.
  EmfBuilder& text_w(std::int32_t x, std::int32_t y, std::u16string_view text,
                     std::uint32_t options = 0, const std::vector<std::uint32_t>& dx = {}) {
    Fields f;
    const std::uint32_t string_offset = 76;
    const std::uint32_t dx_offset =
        static_cast<std::uint32_t>(string_offset + 2 * text.size() + (text.size() & 1) * 2);
    f.zeros(16).u32(1).f32(1).f32(1); // bounds, graphics mode, scales
    f.i32(x).i32(y).u32(static_cast<std::uint32_t>(text.size())).u32(string_offset).u32(options);
    f.zeros(16).u32(dx_offset);
    f.utf16(text);
    if (text.size() & 1)
      f.u16(0);
    // Without spacing values the array is zeros, which adds no text length.
    for (std::size_t i = 0; i < text.size(); ++i)
      f.u32(dx.empty() ? 0 : dx[i]);
    return record(84, f);
  }
  EmfBuilder& eof() { return record(14, Fields().u32(0).u32(0).u32(20)); }
  ByteVector bytes() const { return out_.bytes(); }

private:
  Fields out_;
};

// A WMF: an optional placeable header, the 18-byte metafile header, then records of size in
// words, function and parameters.
class WmfBuilder {
public:
  explicit WmfBuilder(bool placeable = true) {
    if (placeable)
      out_.u32(0x9AC6CDD7).zeros(18);
    out_.u16(1).u16(9).u16(0x300).zeros(12);
  }
  WmfBuilder& record(std::uint16_t function, const Fields& params = {}) {
    const std::size_t bytes = 6 + params.size() + (params.size() & 1);
    out_.u32(static_cast<std::uint32_t>(bytes / 2)).u16(function).raw(params.bytes());
    if (params.size() & 1)
      out_.u8(0);
    return *this;
  }
  // The same record count times, built once.
  WmfBuilder& repeat(std::uint16_t function, const Fields& params, std::size_t count) {
    WmfBuilder one(false);
    one.out_ = Fields();
    one.record(function, params);
    out_.repeat(one.bytes(), count);
    return *this;
  }
  WmfBuilder& record_with_size(std::uint32_t words, std::uint16_t function, const Fields& params) {
    out_.u32(words).u16(function).raw(params.bytes());
    return *this;
  }
  // Records whose two i16 parameters are written y first, as WMF stores points.
  WmfBuilder& point(std::uint16_t function, std::int16_t x, std::int16_t y) {
    return record(function, Fields().i16(y).i16(x));
  }
  WmfBuilder& window_org(std::int16_t x, std::int16_t y) { return point(0x020B, x, y); }
  WmfBuilder& window_ext(std::int16_t x, std::int16_t y) { return point(0x020C, x, y); }
  WmfBuilder& rectangle(std::int16_t l, std::int16_t t, std::int16_t r, std::int16_t b) {
    return record(0x041B, Fields().i16(b).i16(r).i16(t).i16(l));
  }
  WmfBuilder& poly(std::uint16_t function, std::initializer_list<std::int16_t> xy) {
    Fields f;
    f.u16(static_cast<std::uint16_t>(xy.size() / 2));
    for (std::int16_t v : xy)
      f.i16(v);
    return record(function, f);
  }
  WmfBuilder& u16_record(std::uint16_t function, std::uint16_t v) {
    return record(function, Fields().u16(v));
  }
  WmfBuilder& pen(std::uint16_t style, std::int16_t width, std::uint32_t colour) {
    return record(0x02FA, Fields().u16(style).i16(width).i16(0).u32(colour));
  }
  WmfBuilder& brush(std::uint16_t style, std::uint32_t colour) {
    return record(0x02FC, Fields().u16(style).u32(colour).u16(0));
  }
  WmfBuilder& font(std::int16_t height, std::int16_t escapement, std::uint16_t weight,
                   std::string_view face, bool italic = false, bool underline = false) {
    Fields f;
    f.i16(height).i16(0).i16(escapement).i16(0).u16(weight).u8(italic).u8(underline);
    f.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).raw(face).u8(0);
    return record(0x02FB, f);
  }
  WmfBuilder& textout(std::int16_t x, std::int16_t y, std::string_view text) {
    Fields f;
    f.u16(static_cast<std::uint16_t>(text.size())).raw(text);
    if (text.size() & 1)
      f.u8(0);
    f.i16(y).i16(x);
    return record(0x0521, f);
  }
  WmfBuilder& eof() { return record(0); }
  ByteVector bytes() const { return out_.bytes(); }

private:
  Fields out_;
};

} // namespace vemra::test
