// The document entry on files built in memory: pages, failures, the budget, titles, encryption
// and damage, and silence on standard error throughout.
#include <gtest/gtest.h>

#include <qpdf/QPDFLogger.hh>

#include <string>

#include "pdf/document.h"
#include "pdf/quiet_failure.h"
#include "pdf_builder.h"

namespace vemra::pdf {
namespace {

using testing::PdfBuilder;

// Writes the content of a page that shows one line, in exactly five operations (BT, Tf, Td, Tj,
// ET), a number the page limit test depends on. The text goes into the PDF string unescaped, so a
// backslash or an unbalanced parenthesis in it would change what is shown. Tests put such content
// into a PdfBuilder file and pass its bytes to extract().
std::string page(const std::string& text, int y = 700) {
  return "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET";
}

// Runs the extraction and checks that nothing reached standard error.
vemra::expected<PdfText, PdfError> extract(const std::string& bytes,
                                           const PdfLimits& limits = PdfLimits{}) {
  ::testing::internal::CaptureStderr();
  auto result = extract_pdf_text(bytes, limits);
  // Taking the captured text also ends the capture. This has to happen before returning, because
  // GoogleTest allows one capture of standard error at a time and the next call starts another.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "") << "the PDF reader wrote to standard error";
  return result;
}

TEST(PdfDocument, PagesInOrderWithInheritedResources) {
  auto b = PdfBuilder::simple_pages({page("First page"), page("Second page")});
  b.object(4, "<< /Title (  A title  ) >>");
  b.trailer_extra("/Info 4 0 R");
  const auto result = extract(b.bytes());
  ASSERT_TRUE(result);
  // Page texts are joined by a single line feed with none at the end, and the title loses its
  // surrounding blanks.
  EXPECT_EQ(result->text, "First page\nSecond page");
  EXPECT_EQ(result->page_count, 2u);
  EXPECT_EQ(result->failed_pages, 0u);
  EXPECT_EQ(result->title, "A title");
}

TEST(PdfDocument, FailedPageLeavesAnEmptyLine) {
  auto b = PdfBuilder::simple_pages({page("one"), page("two"), page("three")});
  // Object 101 holds the content of the second page. Its replacement claims to be deflate data and
  // cannot be inflated.
  b.stream(101, "/Filter /FlateDecode", "this is not deflate data");
  const auto result = extract(b.bytes());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, "one\n\nthree");
  EXPECT_EQ(result->page_count, 3u);
  EXPECT_EQ(result->failed_pages, 1u);
  // The failed page keeps an empty entry, so an index into page_texts still matches the page's
  // position.
  EXPECT_EQ(result->page_texts.size(), 3u);
}

TEST(PdfDocument, PageLimits) {
  auto b = PdfBuilder::simple_pages({page("hello")});
  PdfLimits limits;
  // The two limits differ at the edge: content of exactly max_content_bytes passes, whereas a page
  // that uses up exactly max_ops fails.
  limits.max_content_bytes = page("hello").size();
  EXPECT_EQ(extract(b.bytes(), limits)->failed_pages, 0u) << "content of exactly the limit is read";
  limits.max_content_bytes -= 1;
  EXPECT_EQ(extract(b.bytes(), limits)->failed_pages, 1u);
  // Resetting drops the byte limit, which is still one too small and would fail the page whatever
  // max_ops says.
  limits = PdfLimits{};
  limits.max_ops = 5;
  EXPECT_EQ(extract(b.bytes(), limits)->failed_pages, 1u)
      << "five operations reach a limit of five";
  limits.max_ops = 6;
  EXPECT_EQ(extract(b.bytes(), limits)->failed_pages, 0u);
}

TEST(PdfDocument, SpentBudgetSkipsEveryPage) {
  auto b = PdfBuilder::simple_pages({page("a"), page("b")});
  PdfLimits limits;
  // A budget of zero is spent before the first page. Extraction still succeeds, with every page
  // counted as failed, and two empty texts joined by a line feed give "\n".
  limits.time_budget = std::chrono::nanoseconds(0);
  const auto result = extract(b.bytes(), limits);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->failed_pages, 2u);
  EXPECT_EQ(result->text, "\n");
}

TEST(PdfDocument, NoPages) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const auto result = extract(b.bytes());
  // A document without pages is a valid, empty result and not an error.
  ASSERT_TRUE(result);
  EXPECT_EQ(result->page_count, 0u);
  EXPECT_EQ(result->text, "");
}

TEST(PdfDocument, Titles) {
  // The title is read only when /Info is a reference; the same dictionary written directly in the
  // trailer gives none. A title that is blank after trimming counts as absent. In the UTF-16 case
  // 004F is O and 00DF is U+00DF, or C3 9F in UTF-8.
  const struct {
    const char* name;
    std::string info_object;
    std::string trailer;
    std::optional<std::string> expected;
  } cases[] = {
      {"by reference", "<< /Title (Report) >>", "/Info 4 0 R", "Report"},
      {"in place", "", "/Info << /Title (Report) >>", std::nullopt},
      {"only spaces", "<< /Title (   ) >>", "/Info 4 0 R", std::nullopt},
      {"UTF-16", "<< /Title <FEFF004F00DF> >>", "/Info 4 0 R", "O\xC3\x9F"},
      {"not a string", "<< /Title /Report >>", "/Info 4 0 R", std::nullopt},
      {"dangling reference", "", "/Info 9 0 R", std::nullopt},
  };
  for (const auto& c : cases) {
    auto b = PdfBuilder::simple_pages({page("x")});
    // An empty entry leaves object 4 undefined, as the direct dictionary and the dangling
    // reference cases require.
    if (!c.info_object.empty())
      b.object(4, c.info_object);
    b.trailer_extra(c.trailer);
    const auto result = extract(b.bytes());
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->title, c.expected) << c.name;
  }
}

TEST(PdfDocument, GarbageIsDamagedAndSilent) {
  // The header alone looks right; there are no objects, cross-reference table or trailer behind
  // it. The empty input is required to fail too, with no particular error demanded.
  const auto result = extract("%PDF-1.4\nthis is not a PDF at all");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), PdfError::Damaged);
  EXPECT_FALSE(extract(""));
}

TEST(PdfDocument, RepairedCrossReferenceIsRead) {
  std::string bytes = PdfBuilder::simple_pages({page("still here")}).bytes();
  // "startxref\n" is ten characters long, so this overwrites the first three digits of the table's
  // offset and leaves the objects intact. The text can then be found only if the reader recovers
  // without that offset.
  bytes.replace(bytes.find("startxref\n") + 10, 3, "999");
  const auto result = extract(bytes);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, "still here");
}

TEST(PdfDocument, LoopInThePageTreeEndsQuietly) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 >>");
  // Two loops are built: node 3 lists its own parent 2 as a child, and page 10 names itself as its
  // parent, so walking down the tree or up from the page can go round forever.
  b.object(3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>");
  b.object(
      10,
      "<< /Type /Page /Parent 10 0 R /Contents 100 0 R /Resources << /Font << /F1 11 0 R >> >> >>");
  b.object(11, "<< /Type /Font /Subtype /Type1 >>");
  b.stream(100, "", page("looped"));
  const auto result = extract(b.bytes());
  // Either outcome is accepted. What matters is that the call returns, with no more than the two
  // pages that /Count announces or with a Damaged error.
  if (result) {
    EXPECT_LE(result->page_count, 2u);
  } else {
    EXPECT_EQ(result.error(), PdfError::Damaged);
  }
}

TEST(QuietFailure, ReportsPassOnlyOnThreadsThatAreNotQuiet) {
  const auto warn = quiet_failure_logger()->getWarn();
  const std::string text = "a report\n";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  ::testing::internal::CaptureStderr();
  {
    // The scope object silences reports until the closing brace, where its destructor clears the
    // flag again; the check after the block relies on that.
    QuietScope quiet;
    warn->write(bytes, text.size());
  }
  EXPECT_FALSE(quiet_flag());
  warn->write(bytes, text.size());
  // Finishing the pipeline before the capture is read makes sure the report has been passed on.
  // The captured text equals one report, so the quiet write left nothing behind.
  warn->finish();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), text);
}

} // namespace
} // namespace vemra::pdf
