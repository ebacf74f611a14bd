// The committed LibreOffice-made .odt fixtures (tests/fixtures/odt, made by make_fixtures.py)
// read as whole documents: their golden model dumps (*.odt.dump) and their pages.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/fixture.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {
namespace {

TEST(OdfFixtures, GoldenDumpsAndPages) {
  const auto files = vemra::testing::fixture_files("odt", {".odt"});
  EXPECT_GE(files.size(), 3u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto doc = render_odf(vemra::testing::read_fixture("odt/" + name), RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump_document(*doc));
    const std::string page = to_html(*doc, {});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    vemra::testing::keep_page(name + ".html", page);
  }
}

} // namespace
} // namespace vemra::render
