// Writes the events of an XML reader as one line of text for the tests and the fuzz target:
// S(name a="raw" b!) for Start, M(...) for Empty, E(name), T"text", C"cdata", R(name), $ for the
// end of the document and ! for an error.
#pragma once

#include <algorithm>
#include <string>

#include "formats/byte_source.h"
#include "formats/xml_reader.h"

namespace vemra::testing {

inline std::string describe(const formats::XmlEvent& e) {
  using K = formats::XmlEventKind;
  std::string out;
  auto tag = [&](char kind) {
    out += kind;
    out += '(';
    out += e.tag.name;
    for (const auto& a : e.tag.attributes) {
      out += ' ';
      out += a.name;
      if (a.malformed) {
        out += '!';
      } else {
        out += "=\"";
        out += a.raw_value;
        out += '"';
      }
    }
    out += ')';
  };
  switch (e.kind) {
  case K::Start:
    tag('S');
    break;
  case K::Empty:
    tag('M');
    break;
  case K::End:
    out = "E(" + std::string(e.tag.name) + ")";
    break;
  case K::Text:
    out = "T\"" + std::string(e.text) + "\"";
    break;
  case K::CData:
    out = "C\"" + std::string(e.text) + "\"";
    break;
  case K::Reference:
    out = "R(" + std::string(e.text) + ")";
    break;
  case K::EndOfDocument:
    out = "$";
    break;
  case K::Error:
    out = "!";
    break;
  }
  return out;
}

inline std::string all_events(formats::XmlReader& reader) {
  std::string out;
  while (true) {
    const auto& e = reader.next();
    if (!out.empty())
      out += ' ';
    out += describe(e);
    if (e.kind == formats::XmlEventKind::EndOfDocument || e.kind == formats::XmlEventKind::Error)
      return out;
  }
}

// Hands out its bytes a few at a time, as a slow inflater might.
class TrickleSource final : public formats::ByteSource {
public:
  explicit TrickleSource(std::string_view data, std::size_t step = 1) : data_(data), step_(step) {}
  vemra::expected<std::size_t, formats::SourceError> read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), data_.size() - at_, 1 + (turn_++ % step_)});
    std::copy_n(data_.data() + at_, n, buffer.data());
    at_ += n;
    return n;
  }

private:
  std::string_view data_;
  std::size_t step_;
  std::size_t at_ = 0;
  std::size_t turn_ = 0;
};

} // namespace vemra::testing
