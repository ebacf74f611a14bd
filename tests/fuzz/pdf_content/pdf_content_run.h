// One input of the content fuzz target: the bytes are a page's content, drawn with a fixed set of
// resources (a simple font, a composite font with a ToUnicode map and two forms), then laid out;
// they are also read as a ToUnicode CMap. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pdf/cmap.h"
#include "pdf/content_interpreter.h"
#include "pdf/page_layout.h"
#include "pdf/pdf_builder.h"

namespace vemra::pdf::fuzzing {

struct ContentFixture {
  ContentFixture() {
    testing::PdfBuilder b = testing::PdfBuilder::simple_pages({""});
    b.object(4, "<< /Font << /F1 5 0 R /F2 6 0 R /F3 << /Subtype /TrueType >> >> "
                "/XObject << /Self 9 0 R /Inner 10 0 R >> >>");
    b.object(5, "<< /Type /Font /Subtype /Type1 /FirstChar 32 /Widths [250 300 400] "
                "/Encoding << /Differences [65 /uni00C9 /fi /Euro] >> >>");
    b.object(6, "<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /DW 500 /W [1 [600 700] "
                "10 20 300] >>] /ToUnicode 7 0 R >>");
    b.stream(7, "",
             "begincodespacerange <0000> <FFFF> endcodespacerange beginbfrange <0001> <00FF> "
             "<0041> <0100> <0102> [<0061> <> <D83DDE00>] endbfrange beginbfchar <0003> <0020> "
             "endbfchar");
    b.stream(9, "/Subtype /Form /Matrix [2 0 0 2 5 5]",
             "BT /F1 9 Tf (form) Tj ET /Self Do /Inner Do");
    b.stream(10, "/Subtype /Form", "q 1 0 0 1 3 3 cm BT /F2 4 Tf <0001> Tj ET");
    pdf = std::make_unique<testing::LoadedPdf>(b);
    resources = pdf->object(4);
  }
  std::unique_ptr<testing::LoadedPdf> pdf;
  Object resources;
};

inline void run_content_input(const std::uint8_t* data, std::size_t size) {
  static ContentFixture* fixture = new ContentFixture(); // lives for the whole process
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  PdfLimits limits;
  limits.max_ops = 200'000; // keeps each input quick; the limit paths are the same
  PageInterpreter state(limits);
  const Resources list{fixture->resources};
  interpret_content_stream(state, content, list, 0, limits.max_ops);
  (void)layout_page(std::move(state.runs));
  const ToUnicodeMap map = parse_tounicode_cmap(content);
  for (std::uint32_t code = 0; code < 8; ++code)
    (void)cmap_lookup(map, code * 0x1111);
}

} // namespace vemra::pdf::fuzzing
