// LibreOffice's CSV of one sheet (comma-separated, double-quoted fields with doubled quotes, line
// breaks kept inside quotes) as rows of texts, for comparing cell texts with the preview's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "render/model/document.h"

namespace vemra::testing {

inline std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(std::move(field));
      field.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      field += c;
    }
  }
  if (!rows.back().empty() || !field.empty())
    rows.back().push_back(std::move(field));
  else
    rows.pop_back();
  return rows;
}

// The cells where the sheet's text differs from the CSV's, as "row,col: ours | theirs" lines.
inline std::vector<std::string> csv_differences(const render::Sheet& sheet,
                                                const std::vector<std::vector<std::string>>& csv) {
  std::vector<std::string> out;
  const std::size_t rows = std::max(sheet.rows.size(), csv.size());
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t ours = r < sheet.rows.size() ? sheet.rows[r].size() : 0;
    const std::size_t theirs = r < csv.size() ? csv[r].size() : 0;
    for (std::size_t c = 0; c < std::max(ours, theirs); ++c) {
      const std::string a = c < ours ? sheet.rows[r][c].text : std::string();
      const std::string b = c < theirs ? csv[r][c] : std::string();
      if (a != b)
        out.push_back(std::to_string(r) + "," + std::to_string(c) + ": " + a + " | " + b);
    }
  }
  return out;
}

} // namespace vemra::testing
