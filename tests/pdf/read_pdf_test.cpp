// The PDF reader of the extraction dispatch: the mapping onto DocText and ReadError, and whole
// files through sniffing, dispatch and the finishing step.
#include <gtest/gtest.h>

#include <string>

#include "extract/extract.h"
#include "extract/pdf.h"
#include "pdf_builder.h"

namespace vemra::extract {
namespace {

using pdf::testing::PdfBuilder;

// The size is passed along with the pointer, so zero bytes in the file do not end it early.
ReadResult read(const std::string& bytes) {
  return read_pdf(FileBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// `text` goes into a PDF literal string unescaped, so it must not hold backslashes or unbalanced
// parentheses.
std::string page(const std::string& text) {
  return "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET";
}

TEST(ReadPdf, Mapping) {
  auto titled = PdfBuilder::simple_pages({page("one"), page("two")});
  titled.object(4, "<< /Title (Minutes) >>");
  // The title is found through the trailer's /Info; object 4 is a number simple_pages leaves free.
  titled.trailer_extra("/Info 4 0 R");
  EXPECT_EQ(read(titled.bytes()), (ReadResult(DocText{"one\ntwo", "Minutes", 2})));

  auto one_bad = PdfBuilder::simple_pages({page("one"), page("two")});
  // Replaces the first page's content with data that cannot be inflated. The page still counts and
  // leaves an empty line, so the text starts with the line feed.
  one_bad.stream(100, "/Filter /FlateDecode", "not deflate");
  EXPECT_EQ(read(one_bad.bytes()), (ReadResult(DocText{"\ntwo", std::nullopt, 2})));

  auto all_bad = PdfBuilder::simple_pages({page("one")});
  // When the only page fails, the result is an error instead of an empty text.
  all_bad.stream(100, "/Filter /FlateDecode", "not deflate");
  EXPECT_EQ(read(all_bad.bytes()),
            ReadResult(vemra::unexpected(ReadError::corrupt("the PDF's text could not be read"))));

  // No pages means that none failed, so this is a success with empty text, unlike the case above.
  PdfBuilder empty;
  empty.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  empty.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  EXPECT_EQ(read(empty.bytes()), (ReadResult(DocText{"", std::nullopt, 0})));

  EXPECT_EQ(read("%PDF-1.7 garbage"), ReadResult(vemra::unexpected(ReadError::corrupt(
                                          "the PDF is damaged and could not be opened"))));
}

// VEMRA_FIXTURES_DIR must be defined by the build as a string literal.
std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(VEMRA_FIXTURES_DIR) / "pdf" / name;
}

TEST(ReadPdf, FilesThroughTheDispatch) {
  const Extraction letter = sniff_and_extract(fixture("lo-letter.pdf"), 2'000'000);
  EXPECT_EQ(letter.status, Outcome::ok());
  EXPECT_EQ(letter.title, "Quarterly letter");
  EXPECT_EQ(letter.pages, 2u);
  // Only both ends of the text are compared, which also shows that the second page comes last.
  EXPECT_TRUE(letter.text.starts_with("Dear reader,"));
  EXPECT_TRUE(letter.text.ends_with("Second page ends the letter."));

  EXPECT_EQ(sniff_and_extract(fixture("qpdf-encrypted-password.pdf"), 100).status,
            Outcome::encrypted());
  EXPECT_EQ(sniff_and_extract(fixture("truncated.pdf"), 100).status,
            Outcome::corrupt("the PDF is damaged and could not be opened"));
}

} // namespace
} // namespace vemra::extract
