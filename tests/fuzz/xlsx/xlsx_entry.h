// One fuzz input for the XLSX reader: the workbook part, the shared strings and one worksheet,
// separated by lines "--", packed into a stored ZIP with fixed relationships, so that the fuzzer
// works on the XML rather than on the container.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "extract/ooxml_text.h"
#include "extract/workbook_text.h"
#include "formats/zip_builder.h"

namespace vemra::fuzzing {

inline std::vector<std::string> split_parts(std::string_view input, std::size_t count) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    std::size_t at = input.find("\n--\n");
    if (at == std::string_view::npos)
      break;
    parts.emplace_back(input.substr(0, at));
    input.remove_prefix(at + 4);
  }
  parts.emplace_back(input);
  parts.resize(count);
  return parts;
}

inline void xlsx_one(const std::uint8_t* data, std::size_t size) {
  auto parts = split_parts({reinterpret_cast<const char*>(data), size}, 3);
  auto zip = testing::build_zip(
      {{"xl/workbook.xml", parts[0], false},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id='rId1' Target='worksheets/sheet1.xml'/>"
        "<Relationship Id='rId2' Target='/xl/worksheets/sheet1.xml'/></Relationships>",
        false},
       {"xl/sharedStrings.xml", parts[1], false},
       {"xl/worksheets/sheet1.xml", parts[2], false}});
  (void)extract::read_zip_document(zip);
  (void)extract::read_xlsx(zip, 8);
}

} // namespace vemra::fuzzing
