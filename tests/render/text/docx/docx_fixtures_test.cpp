// The committed .docx fixtures (tests/fixtures/docx: LibreOffice-made by make_fixtures.py, and a
// Word-style title page with theme colours and an EMF chart by make_title_page.py) read as whole
// documents: their golden model dumps (*.docx.dump) and preview pages
// (*.docx.html). VEMRA_UPDATE_GOLDENS=1 rewrites both; VEMRA_PAGES_DIR=<folder> also writes each
// page there.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/fixture.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {
namespace {

TEST(DocxFixtures, GoldenDumpsAndPages) {
  const auto files = vemra::testing::fixture_files("docx", {".docx"});
  EXPECT_GE(files.size(), 4u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto doc = render_docx(vemra::testing::read_fixture("docx/" + name), RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    const std::string page = to_html(*doc, {});
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump_document(*doc));
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".html"), page);
    vemra::testing::keep_page(name + ".html", page);
  }
}

} // namespace
} // namespace vemra::render
