// The documents LibreOffice made on this machine, read end to end through the extraction entry:
// status, title, page or slide count and the text of each format.
#include <gtest/gtest.h>

#include <string>

#include "extract/extract.h"

namespace vemra::extract {
namespace {

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(VEMRA_FIXTURES_DIR) / "office" / name;
}

struct Case {
  const char* file;
  std::optional<std::string> title;
  std::optional<std::uint32_t> pages;
  std::vector<std::string> parts; // texts that must appear, in this order
};

void expect_document(const Case& c) {
  SCOPED_TRACE(c.file);
  Extraction e = sniff_and_extract(fixture(c.file), kApplicationLimits.max_chars);
  ASSERT_EQ(e.status, Outcome::ok()) << e.status.message;
  EXPECT_EQ(e.title, c.title);
  EXPECT_EQ(e.pages, c.pages);
  std::size_t at = 0;
  for (const std::string& part : c.parts) {
    std::size_t found = e.text.find(part, at);
    EXPECT_NE(found, std::string::npos) << "missing " << part << " in\n" << e.text;
    if (found != std::string::npos)
      at = found + part.size();
  }
}

const std::vector<std::string> kReportParts = {"Summary of the quarter",
                                               "Sales grew in every region during the quarter.",
                                               "First point about apples",
                                               "Second point about pears",
                                               "Figures",
                                               "Region",
                                               "Total",
                                               "North",
                                               "1200",
                                               "Привет мир. Καλημέρα κόσμε. 日本語のテキスト.",
                                               "Closing words of the report."};

// LibreOffice writes no page count into the summary property sets of .doc and .ppt files.
TEST(OfficeDocuments, CompoundFilesAndRtf) {
  expect_document({"report.doc", "Quarterly Report", std::nullopt, kReportParts});
  expect_document({"report.rtf", "Quarterly Report", std::nullopt, kReportParts});
  expect_document({"budget.xls",
                   "Household Budget",
                   std::nullopt,
                   {"Month\tAmount\tPaid\nJanuary\t12\t1\nFebruary\t2.5\n\nMiete\t-700\n"
                    "Продукты 食品\t0.3333333333333333"}});
  expect_document(
      {"deck.ppt", "Product Launch", std::nullopt, {"Launch plan", "Timeline", "Questions"}});
}

} // namespace
} // namespace vemra::extract
