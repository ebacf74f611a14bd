// The committed LibreOffice-made .odp fixtures (tests/fixtures/odp, made by make_fixtures.py)
// read as whole presentations: their golden model dumps (*.odp.dump) and their pages.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "formats/fixture.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {
namespace {

TEST(OdfDrawFixtures, GoldenDumpsAndPages) {
  const auto files = vemra::testing::fixture_files("odp", {".odp"});
  EXPECT_GE(files.size(), 3u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto doc = render_odf(vemra::testing::read_fixture("odp/" + name), RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump_document(*doc));
    const auto* slides = std::get_if<Slides>(&doc->content);
    ASSERT_NE(slides, nullptr);
    EXPECT_FALSE(slides->empty());
    for (std::size_t unit = 0; unit < slides->size(); ++unit) {
      const std::string page = to_html(*doc, {.terms = {}, .unit = unit});
      EXPECT_TRUE(page.starts_with("<!doctype html>"));
      vemra::testing::keep_page(name + "." + std::to_string(unit + 1) + ".html", page);
    }
  }
}

} // namespace
} // namespace vemra::render
