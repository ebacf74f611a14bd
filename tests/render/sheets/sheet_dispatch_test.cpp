// The format sniffer sends .xls compound files (in memory and read at positions) and OpenDocument
// spreadsheets to their readers.
#include <gtest/gtest.h>

#include "extract/biff_builder.h"
#include "extract/zip_items.h"
#include "formats/buffer_source.h"
#include "formats/cfb_builder.h"
#include "render/package.h"
#include "render/render.h"

namespace vemra::render {
namespace {

// Sends small built files through sniff_and_read and checks which reader answered by the kind of
// content that comes back. The compound file is also opened with open_ole and passed to
// read_compound_file, and both routes must give the same document.
TEST(SheetDispatch, WorkbooksAndSpreadsheets) {
  const auto stream = testing::biff_workbook({{"S", {testing::number_cell(0, 0, 7)}}}, {});
  // The workbook stream may have either name, and both must reach the .xls reader.
  for (const char16_t* name : {u"Workbook", u"Book"}) {
    const auto file = testing::build_cfb({testing::CfbNode::stream(name, stream)}).bytes;
    const auto doc = sniff_and_read(file, "xls", {});
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(std::get<Sheets>(doc->content).at(0).rows.at(0).at(0).text, "7");
    const testing::BufferSource source(file);
    const auto opened = open_ole(source);
    ASSERT_TRUE(opened.has_value());
    const auto at_positions = read_compound_file(*opened, {});
    ASSERT_TRUE(at_positions.has_value());
    // Comparing the dumps covers the whole model, not just the one cell checked above.
    EXPECT_EQ(dump_document(*at_positions), dump_document(*doc));
  }
  // A damaged workbook stream is answered by the reader, with its reason.
  const auto empty = testing::build_cfb({testing::CfbNode::stream(u"Workbook", "")}).bytes;
  // The stream's name is enough to choose the reader, so an empty stream gives the workbook error
  // and not one about an unknown format.
  EXPECT_EQ(sniff_and_read(empty, "xls", {}).error(),
            RenderError::unreadable("the workbook is empty or damaged"));

  const std::string body =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" "
      "xmlns:text=\"x\"><office:body><office:spreadsheet><table:table "
      "table:name=\"A\"><table:table-row><table:table-cell><text:p>v</text:p>"
      "</table:table-cell></table:table-row></table:table></office:spreadsheet>"
      "</office:body></office:document-content>";
  const auto ods = testing::build_zip(
      {testing::item("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
       testing::item("content.xml", body)});
  const auto sheets = sniff_and_read(ods, "ods", {});
  ASSERT_TRUE(sheets.has_value());
  EXPECT_EQ(std::get<Sheets>(sheets->content).at(0).name, "A");
  // Same package layout as the spreadsheet; only the mimetype and the element inside the body
  // differ.
  const auto odp = testing::build_zip(
      {testing::item("mimetype", "application/vnd.oasis.opendocument.presentation"),
       testing::item("content.xml",
                     "<office:document-content xmlns:office=\"o\"><office:body>"
                     "<office:presentation/></office:body></office:document-content>")});
  // Beside them, a presentation without pages is still a presentation.
  const auto slides = sniff_and_read(odp, "odp", {});
  ASSERT_TRUE(slides.has_value());
  // std::get throws if the content is of another kind, so this line checks the chosen reader as
  // well as the empty list.
  EXPECT_TRUE(std::get<Slides>(slides->content).empty());
}

} // namespace
} // namespace vemra::render
