// The committed LibreOffice-made .docx fixtures (tests/fixtures/docx, made by make_fixtures.py)
// read as whole documents: their golden model dumps (*.docx.dump) and preview pages
// (*.docx.html). VEMRA_UPDATE_GOLDENS=1 rewrites both; VEMRA_PAGES_DIR=<folder> also writes each
// page there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "formats/fixture.h"
#include "render/html/html.h"
#include "render/text/docx_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;
using vemra::testing::write_file;

TEST(DocxFixtures, GoldenDumpsAndPages) {
  const std::filesystem::path dir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "docx";
  const char* update = std::getenv("VEMRA_UPDATE_GOLDENS");
  const char* pages = std::getenv("VEMRA_PAGES_DIR");
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".docx") {
      continue;
    }
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto bytes = vemra::testing::read_fixture("docx/" + name);
    const auto doc = render_docx(bytes, RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    const std::string dump = dump_document(*doc);
    const std::string page = to_html(*doc, {});
    auto golden = entry.path();
    golden += ".dump";
    auto golden_page = entry.path();
    golden_page += ".html";
    if (update) {
      write_file(golden, dump);
      write_file(golden_page, page);
    }
    EXPECT_EQ(dump, read_file(golden));
    EXPECT_EQ(page, read_file(golden_page));
    if (pages) {
      write_file(std::filesystem::path(pages) / (name + ".html"), page);
    }
    ++checked;
  }
  EXPECT_GE(checked, 4u);
}

} // namespace
} // namespace vemra::render
