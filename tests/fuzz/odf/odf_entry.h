// One fuzz input for the OpenDocument reader: content.xml, styles.xml, meta.xml and the manifest,
// separated by lines "--", packed into a stored ZIP. The first part also goes through the text
// walk of Office Open XML parts, which shares the XML text rules.
#pragma once

#include "extract/odf_text.h"
#include "extract/ooxml_text.h"
#include "formats/xml_parts.h"
#include "fuzz/xlsx/xlsx_entry.h"

namespace vemra::fuzzing {

inline void odf_one(const std::uint8_t* data, std::size_t size) {
  auto parts = split_parts({reinterpret_cast<const char*>(data), size}, 4);
  std::vector<testing::ZipItem> items{{"content.xml", parts[0], false},
                                      {"styles.xml", parts[1], false},
                                      {"meta.xml", parts[2], false}};
  if (!parts[3].empty())
    items.push_back({"META-INF/manifest.xml", parts[3], false});
  auto zip = testing::build_zip(items);
  (void)extract::read_zip_document(zip);
  (void)extract::read_odf(zip, 8);
  extract::TextSink sink;
  extract::ooxml_text(parts[0], sink);
  (void)formats::read_core_title(parts[2], "title");
}

} // namespace vemra::fuzzing
