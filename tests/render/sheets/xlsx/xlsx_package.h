// Small .xlsx packages for the tests, zipped by hand: a workbook naming the given sheets, their
// relationships and worksheet parts, and any further parts (styles, shared strings, theme, core
// properties) by name. Worksheet bodies are wrapped in worksheet/sheetData unless they start
// with "<worksheet".
#pragma once

#include <string>
#include <vector>

#include "formats/zip_builder.h"

namespace vemra::testing {

struct XlsxTestSheet {
  std::string name;
  std::string body{};   // the cells (rows), or a whole worksheet part
  std::string state{};  // the sheet's state attribute, when not empty
  std::string target{}; // the relationship's target; "worksheets/sheetN.xml" when empty
};

inline std::string xlsx_worksheet(const std::string& body) {
  if (body.starts_with("<worksheet"))
    return body;
  return "<?xml version=\"1.0\"?><worksheet xmlns=\"s\"><sheetData>" + body +
         "</sheetData></worksheet>";
}

inline std::string xlsx_styles(const std::string& inner) {
  return "<?xml version=\"1.0\"?><styleSheet xmlns=\"s\">" + inner + "</styleSheet>";
}

inline std::string xlsx_strings(const std::string& inner) {
  return "<?xml version=\"1.0\"?><sst xmlns=\"s\">" + inner + "</sst>";
}

inline std::string xlsx_core(const std::string& title) {
  return "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"cp\" xmlns:dc=\"dc\"><dc:title>" +
         title + "</dc:title></cp:coreProperties>";
}

inline std::vector<std::uint8_t> xlsx_package(const std::vector<XlsxTestSheet>& sheets,
                                              std::vector<ZipItem> extra = {},
                                              const std::string& workbook_pr = "") {
  std::string workbook =
      "<?xml version=\"1.0\"?><workbook xmlns=\"s\" xmlns:r=\"r\">" + workbook_pr + "<sheets>";
  std::string rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"p\">";
  std::vector<ZipItem> items;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const XlsxTestSheet& sheet = sheets[i];
    const std::string id = "rId" + std::to_string(i + 1);
    workbook += "<sheet name=\"" + sheet.name + "\" sheetId=\"" + std::to_string(i + 1) +
                "\" r:id=\"" + id + "\"";
    if (!sheet.state.empty())
      workbook += " state=\"" + sheet.state + "\"";
    workbook += "/>";
    const std::string target =
        sheet.target.empty() ? "worksheets/sheet" + std::to_string(i + 1) + ".xml" : sheet.target;
    rels += "<Relationship Id=\"" + id + "\" Type=\"t\" Target=\"" + target + "\"/>";
    if (sheet.target.empty())
      items.emplace_back("xl/" + target, xlsx_worksheet(sheet.body));
  }
  workbook += "</sheets></workbook>";
  rels += "</Relationships>";
  items.emplace_back("xl/workbook.xml", workbook);
  items.emplace_back("xl/_rels/workbook.xml.rels", rels);
  for (auto& item : extra)
    items.push_back(std::move(item));
  return build_zip(items);
}

} // namespace vemra::testing
