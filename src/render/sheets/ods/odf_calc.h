// Inside the OpenDocument spreadsheet reader: its limits, named once. The entry itself,
// `odf_calc_sheets`, is declared with the OpenDocument reader that calls it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemra::render {

// Rows stored plus empty rows still pending: a row beyond is cut (files repeat an empty row
// down to the sheet's last, 1,048,576, and a content row after that would cost them all).
inline constexpr std::uint64_t kOdsMaxRows = 50'000;
// Copies of one repeated row, and of one repeated cell, that carry content.
inline constexpr std::uint64_t kOdsMaxRowCopies = 50;
inline constexpr std::uint64_t kOdsMaxCellCopies = 64;
// Spaces one <text:s> may add.
inline constexpr std::uint64_t kOdsMaxSpaces = 500;
// Tables kept of one document: an empty table costs a few bytes of XML.
inline constexpr std::size_t kOdsMaxSheets = 2000;

} // namespace vemra::render
