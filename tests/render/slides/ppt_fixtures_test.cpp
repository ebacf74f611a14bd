// The committed LibreOffice-made .ppt fixtures (tests/fixtures/ppt, made by its make_fixtures.py)
// read as whole presentations: their golden model dumps (*.ppt.dump) and their pages, from their
// bytes and from the files themselves, which the preview reads at positions.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include "formats/fixture.h"
#include "render/html/html.h"
#include "render/render.h"
#include "render/slides/ppt_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;
using vemra::testing::write_file;

TEST(PptFixtures, GoldenDumpsAndPages) {
  const std::filesystem::path dir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "ppt";
  const char* update = std::getenv("VEMRA_UPDATE_GOLDENS");
  const char* pages = std::getenv("VEMRA_PAGES_DIR");
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".ppt")
      continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto bytes = vemra::testing::read_fixture("ppt/" + name);
    const auto doc = render_legacy_ppt(bytes, RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    // LibreOffice writes the whole chain: the structured path, never the text-only note.
    EXPECT_TRUE(doc->notes.empty());
    ASSERT_TRUE(std::holds_alternative<Slides>(doc->content));
    EXPECT_FALSE(std::get<Slides>(doc->content).empty());
    const std::string dump = dump_document(*doc);
    auto golden = entry.path();
    golden += ".dump";
    if (update)
      write_file(golden, dump);
    EXPECT_EQ(dump, read_file(golden));
    const auto from_file = render_file(entry.path(), RenderOptions{});
    ASSERT_TRUE(from_file.has_value());
    EXPECT_EQ(dump_document(*from_file), dump);
    const std::string page = to_html(*doc, {});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    if (pages)
      write_file(std::filesystem::path(pages) / (name + ".html"), page);
    ++checked;
  }
  EXPECT_GE(checked, 2u);
}

} // namespace
} // namespace vemra::render
