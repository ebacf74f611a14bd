// One input of the content fuzz target: the bytes are a page's content, drawn with a fixed set of
// resources (a simple font, a composite font with a ToUnicode map and two forms), then laid out;
// they are also read as a ToUnicode CMap. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pdf/cmap.h"
#include "pdf/content_interpreter.h"
#include "pdf/page_layout.h"

namespace vemra::pdf::fuzzing {

struct ContentFixture {
  ContentFixture() {
    doc.emptyPDF();
    resources = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> >>");
    auto fonts = resources.getKey("/Font");
    fonts.replaceKey("/F1", doc.makeIndirectObject(QPDFObjectHandle::parse(
                                "<< /Type /Font /Subtype /Type1 /FirstChar 32 /Widths [250 300 "
                                "400] /Encoding << /Differences [65 /uni00C9 /fi /Euro] >> >>")));
    auto type0 = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /DW 500 /W [1 [600 700] 10 20 300] "
        ">>] >>");
    type0.replaceKey("/ToUnicode",
                     QPDFObjectHandle::newStream(
                         &doc, "begincodespacerange <0000> <FFFF> endcodespacerange "
                               "beginbfrange <0001> <00FF> <0041> <0100> <0102> [<0061> <> "
                               "<D83DDE00>] endbfrange beginbfchar <0003> <0020> endbfchar"));
    fonts.replaceKey("/F2", doc.makeIndirectObject(type0));
    fonts.replaceKey("/F3", QPDFObjectHandle::parse("<< /Subtype /TrueType >>"));
    auto xobjects = resources.getKey("/XObject");
    auto form = QPDFObjectHandle::newStream(&doc, "BT /F1 9 Tf (form) Tj ET /Self Do /Inner Do");
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/Matrix", QPDFObjectHandle::parse("[2 0 0 2 5 5]"));
    form = doc.makeIndirectObject(form);
    auto inner = QPDFObjectHandle::newStream(&doc, "q 1 0 0 1 3 3 cm BT /F2 4 Tf <0001> Tj ET");
    inner.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    inner = doc.makeIndirectObject(inner);
    xobjects.replaceKey("/Self", form);
    xobjects.replaceKey("/Inner", inner);
  }
  QPDF doc;
  QPDFObjectHandle resources;
};

inline void run_content_input(const std::uint8_t* data, std::size_t size) {
  static ContentFixture* fixture = new ContentFixture(); // lives for the whole process
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  PdfLimits limits;
  limits.max_ops = 200'000; // keeps each input quick; the limit paths are the same
  PageInterpreter state(limits);
  interpret_content_stream(state, content, {fixture->resources}, 0, limits.max_ops);
  (void)layout_page(std::move(state.runs));
  const ToUnicodeMap map = parse_tounicode_cmap(content);
  for (std::uint32_t code = 0; code < 8; ++code)
    (void)cmap_lookup(map, code * 0x1111);
}

} // namespace vemra::pdf::fuzzing
