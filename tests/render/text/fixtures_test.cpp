// The committed text and Markdown fixtures read as whole documents: their golden model dumps
// (tests/fixtures/text/*.dump) and their pages. VEMRA_UPDATE_GOLDENS=1 rewrites the dumps;
// VEMRA_PAGES_DIR=<folder> also writes each page there for a look in a browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/fixture.h"
#include "render/html/html.h"
#include "render/text/text_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;
using vemra::testing::write_file;

TEST(TextFixtures, GoldenDumpsAndPages) {
  const std::filesystem::path dir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "text";
  const char* update = std::getenv("VEMRA_UPDATE_GOLDENS");
  const char* pages = std::getenv("VEMRA_PAGES_DIR");
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto ext = entry.path().extension().string();
    if (ext != ".txt" && ext != ".md") {
      continue;
    }
    SCOPED_TRACE(entry.path().filename().string());
    const auto bytes = vemra::testing::read_fixture("text/" + entry.path().filename().string());
    const auto doc = ext == ".md" ? render_markdown(bytes) : render_plain_text(bytes);
    ASSERT_TRUE(doc.has_value());
    const std::string dump = dump_document(*doc);
    auto golden = entry.path();
    golden += ".dump";
    if (update) {
      write_file(golden, dump);
    }
    EXPECT_EQ(dump, read_file(golden));
    const std::string page = to_html(*doc, {{"vemra", "total"}, 0});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    if (pages) {
      write_file(std::filesystem::path(pages) / (entry.path().filename().string() + ".html"), page);
    }
    ++checked;
  }
  EXPECT_GE(checked, 4u);
}

} // namespace
} // namespace vemra::render
