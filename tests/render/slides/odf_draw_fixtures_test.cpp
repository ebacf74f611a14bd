// The committed LibreOffice-made .odp fixtures (tests/fixtures/odp, made by make_fixtures.py)
// read as whole presentations: their golden model dumps (*.odp.dump) and their pages.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/fixture.h"
#include "render/html/html.h"
#include "render/text/odf_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;
using vemra::testing::write_file;

TEST(OdfDrawFixtures, GoldenDumpsAndPages) {
  const std::filesystem::path dir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "odp";
  const char* update = std::getenv("VEMRA_UPDATE_GOLDENS");
  const char* pages = std::getenv("VEMRA_PAGES_DIR");
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The dumps share this folder, but a name ending in .odp.dump has the extension .dump and is
    // skipped here.
    if (entry.path().extension() != ".odp") {
      continue;
    }
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto bytes = vemra::testing::read_fixture("odp/" + name);
    const auto doc = render_odf(bytes, RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    const std::string dump = dump_document(*doc);
    auto golden = entry.path();
    // Appending keeps the .odp part, which replace_extension would drop.
    golden += ".dump";
    // Only the variable's presence counts, so even an empty value rewrites the dumps. The
    // comparison below then reads back what was just written, so only a run without the variable
    // can detect a changed dump.
    if (update) {
      write_file(golden, dump);
    }
    EXPECT_EQ(dump, read_file(golden));
    const auto* slides = std::get_if<Slides>(&doc->content);
    // This guards the dereferences below; failing it ends the whole test, leaving later fixtures
    // unchecked.
    ASSERT_NE(slides, nullptr);
    EXPECT_FALSE(slides->empty());
    for (std::size_t unit = 0; unit < slides->size(); ++unit) {
      const std::string page = to_html(*doc, {.terms = {}, .unit = unit});
      EXPECT_TRUE(page.starts_with("<!doctype html>"));
      if (pages) {
        // Units count from zero but file names from one, so unit 0 of a.odp goes to a.odp.1.html.
        write_file(std::filesystem::path(pages) / (name + "." + std::to_string(unit + 1) + ".html"),
                   page);
      }
    }
    ++checked;
  }
  // Without this minimum, a folder with no .odp files would pass having checked nothing.
  EXPECT_GE(checked, 3u);
}

} // namespace
} // namespace vemra::render
