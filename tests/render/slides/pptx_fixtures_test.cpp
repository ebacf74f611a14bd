// The committed LibreOffice-made .pptx fixtures (tests/fixtures/pptx, made by make_fixtures.py)
// read as whole presentations: their golden model dumps (*.pptx.dump) and a page per slide.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes the pages there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <variant>

#include "formats/fixture.h"
#include "render/html/html.h"
#include "render/slides/pptx_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;
using vemra::testing::write_file;

// Each fixture goes through the reader once, and the resulting document feeds both the dump
// comparison and the HTML pages, so a failure in either is reported under the same fixture name.
TEST(PptxFixtures, GoldenDumpsAndPages) {
  const std::filesystem::path dir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "pptx";
  // Only a null pointer means unset here, so a variable set to an empty string or to 0 still turns
  // its mode on.
  const char* update = std::getenv("VEMRA_UPDATE_GOLDENS");
  const char* pages = std::getenv("VEMRA_PAGES_DIR");
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pptx") {
      continue;
    }
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto bytes = vemra::testing::read_fixture("pptx/" + name);
    const auto doc = render_pptx(bytes, RenderOptions{});
    // A failed read ends the whole test, leaving later fixtures unchecked, because the lines below
    // dereference the result.
    ASSERT_TRUE(doc.has_value());
    const std::string dump = dump_document(*doc);
    auto golden = entry.path();
    // Appending keeps the first extension: text.pptx becomes text.pptx.dump, whose own extension
    // is .dump, so the loop skips it.
    golden += ".dump";
    if (update) {
      write_file(golden, dump);
    }
    EXPECT_EQ(dump, read_file(golden));
    const auto& slides = std::get<Slides>(doc->content);
    for (std::size_t unit = 0; unit < slides.size(); ++unit) {
      const std::string page = to_html(*doc, {.terms = {}, .unit = unit});
      EXPECT_TRUE(page.starts_with("<!doctype html>"));
      if (pages) {
        // Units count from 0 but file names from 1, so unit 0 of text.pptx goes to
        // text.slide1.html.
        write_file(std::filesystem::path(pages) / (entry.path().stem().string() + ".slide" +
                                                   std::to_string(unit + 1) + ".html"),
                   page);
      }
    }
    ++checked;
  }
  // Without this floor, an empty folder would pass with nothing compared.
  EXPECT_GE(checked, 4u);
}

// What a reader finds in the fixtures shows on the page.
TEST(PptxFixtures, TextReachesThePage) {
  struct Case {
    const char* file;
    // Zero-based, since it is passed as the unit to render.
    std::size_t slide;
    const char* text;
  };
  const Case cases[] = {
      {"text.pptx", 0, "Vemra slide fixtures"}, {"text.pptx", 0, "bold red"},
      {"text.pptx", 1, "Third level deep"},     {"text.pptx", 2, "Slide number: "},
      {"table.pptx", 0, "Quarterly figures"},   {"table.pptx", 0, "South"},
      {"shapes.pptx", 0, "Grouped B"},          {"pictures.pptx", 0, "Pictures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.text);
    const auto doc =
        render_pptx(vemra::testing::read_fixture(std::string("pptx/") + c.file), RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    const std::string page = to_html(*doc, {.terms = {}, .unit = c.slide});
    // The search runs over raw HTML, so the text must appear unbroken, with no tag inside it.
    EXPECT_NE(page.find(c.text), std::string::npos);
  }
}

} // namespace
} // namespace vemra::render
