// Files made on this machine (see tests/fixtures/pdf/make_fixtures.sh): LibreOffice exports, their
// qpdf variants, hand-made fonts and forms, and hostile files that must end within the limits.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "pdf/document.h"

namespace vemra::pdf {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VEMRA_FIXTURES_DIR) + "/pdf/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The time budget is lifted so that a busy machine cannot turn a slow page into a skipped one.
vemra::expected<PdfText, PdfError> read(const std::string& name) {
  PdfLimits limits;
  limits.time_budget = std::chrono::minutes(10);
  ::testing::internal::CaptureStderr();
  auto result = extract_pdf_text(fixture(name), limits);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << name;
  return result;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(PdfFixtures, LibreOfficeLetterAndItsVariants) {
  for (const char* name : {"lo-letter.pdf", "qpdf-object-streams.pdf", "qpdf-uncompressed.pdf"}) {
    const auto result = read(name);
    ASSERT_TRUE(result) << name;
    EXPECT_EQ(result->page_count, 2u) << name;
    EXPECT_EQ(result->failed_pages, 0u) << name;
    EXPECT_EQ(result->title, "Quarterly letter") << name;
    for (const char* part :
         {"Dear reader,", "The results of the quarter are in.", "Greek: Καλημέρα κόσμε",
          "Russian: Добрый день", "Chinese: 你好世界", "Second page ends the letter."}) {
      EXPECT_TRUE(contains(result->text, part)) << name << " lacks " << part << ":\n"
                                                << result->text;
    }
    EXPECT_EQ(result->page_texts[1], "Second page ends the letter.") << name;
  }
}

TEST(PdfFixtures, LibreOfficeSlides) {
  const auto result = read("lo-slides.pdf");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->page_count, 2u);
  EXPECT_EQ(result->title, "Product review");
  EXPECT_EQ(result->page_texts[0], "Roadmap for the year\n\nFaster search");
  EXPECT_EQ(result->page_texts[1], "Thank you");
}

TEST(PdfFixtures, EncryptedEitherWay) {
  for (const char* name : {"qpdf-encrypted-password.pdf", "qpdf-encrypted-no-password.pdf"}) {
    const auto result = read(name);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), PdfError::Encrypted) << name;
  }
}

TEST(PdfFixtures, ToUnicodeType3AndForm) {
  const auto result = read("hand-fonts-and-forms.pdf");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, "Hi bead\n\nType3\n\nInside the form");
  EXPECT_EQ(result->title, "Hand made \xE2\x9C\x93");
}

TEST(PdfFixtures, TruncatedFileEndsAsDamagedOrEmpty) {
  const auto result = read("truncated.pdf");
  if (result) {
    EXPECT_EQ(result->failed_pages, result->page_count);
  } else {
    EXPECT_EQ(result.error(), PdfError::Damaged);
  }
}

TEST(PdfFixtures, LoopInThePageTree) {
  const auto loop = read("hostile-page-tree-loop.pdf");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->text, "Looped tree");
}

TEST(PdfFixtures, FormsNestedFortyDeepDrawEight) {
  const auto deep = read("hostile-deep-forms.pdf");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->text, "level 0\nlevel 1\nlevel 2\nlevel 3\nlevel 4\nlevel 5\nlevel 6\nlevel 7");
}

TEST(PdfFixtures, PageLimits) {
  // Page 1 inflates past 16 MiB, page 2 has 2,000,001 operations.
  const auto limits = read("hostile-page-limits.pdf");
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->failed_pages, 2u);
  EXPECT_EQ(limits->text, "\n\nSurvivor");
}

TEST(PdfFixtures, HugeArrays) {
  const auto arrays = read("hostile-huge-arrays.pdf");
  ASSERT_TRUE(arrays);
  EXPECT_EQ(arrays->failed_pages, 0u);
  // The TJ line lies above the first (Td moves from the line start), so it comes first.
  EXPECT_EQ(arrays->text, std::string(20'000, 'x') + "\n\nAB");
}

} // namespace
} // namespace vemra::pdf
