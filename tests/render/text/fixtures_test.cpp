// The committed text and Markdown fixtures read as whole documents: their golden model dumps
// (tests/fixtures/text/*.dump) and their pages. VEMRA_UPDATE_GOLDENS=1 rewrites the dumps;
// VEMRA_PAGES_DIR=<folder> also writes each page there for a look in a browser.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/fixture.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/text/text_reader.h"

namespace vemra::render {
namespace {

TEST(TextFixtures, GoldenDumpsAndPages) {
  const auto files = vemra::testing::fixture_files("text", {".txt", ".md"});
  EXPECT_GE(files.size(), 4u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto bytes = vemra::testing::read_fixture("text/" + name);
    const auto doc = path.extension() == ".md" ? render_markdown(bytes) : render_plain_text(bytes);
    ASSERT_TRUE(doc.has_value());
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump_document(*doc));
    const std::string page = to_html(*doc, {{"vemra", "total"}, 0});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    vemra::testing::keep_page(name + ".html", page);
  }
}

} // namespace
} // namespace vemra::render
