// Whether a converter's output is a well-formed SVG document: valid UTF-8 without a character
// XML 1.0 forbids (nor any control: the converters write everything on one line), one root `svg`
// element, and every event of the XML reader well-formed. Shared by the fuzz targets, the corpus
// replay and the fixture tests.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"
#include "formats/xml_reader.h"

namespace vemra::test {

// An empty string when the document is well-formed, else what is wrong.
inline std::string svg_fault(std::string_view svg) {
  if (!vemra::is_valid_utf8(formats::as_bytes(svg)))
    return "not UTF-8";
  for (std::size_t i = 0; i < svg.size(); ++i) {
    const auto b = static_cast<unsigned char>(svg[i]);
    if (b < 0x20 || b == 0x7F)
      return "a control character at " + std::to_string(i);
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) and U+FDD0 to U+FDEF (EF B7 90 to EF B7 AF).
    if (b == 0xEF && i + 2 < svg.size()) {
      const auto b1 = static_cast<unsigned char>(svg[i + 1]);
      const auto b2 = static_cast<unsigned char>(svg[i + 2]);
      if ((b1 == 0xBF && b2 >= 0xBE) || (b1 == 0xB7 && b2 >= 0x90 && b2 <= 0xAF))
        return "a non-character at " + std::to_string(i);
    }
  }
  if (!svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"") || !svg.ends_with("</svg>"))
    return "not one svg root";
  formats::XmlOptions options;
  options.max_tag_bytes = svg.size() + 1;
  formats::XmlReader reader(svg, options);
  int roots = 0;
  for (;;) {
    const formats::XmlEvent& e = reader.next();
    if (e.kind == formats::XmlEventKind::Error)
      return "ill-formed: " + reader.error()->message;
    if (e.kind == formats::XmlEventKind::EndOfDocument)
      break;
    const bool start = e.kind == formats::XmlEventKind::Start;
    if (!start && e.kind != formats::XmlEventKind::Empty)
      continue;
    if (reader.depth() == (start ? 1u : 0u))
      ++roots;
    const auto& attributes = e.tag.attributes;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      if (attributes[i].malformed)
        return "a malformed attribute";
      for (std::size_t k = 0; k < i; ++k)
        if (attributes[k].name == attributes[i].name)
          return "a repeated attribute";
    }
  }
  return roots == 1 ? "" : "more than one root";
}

} // namespace vemra::test
