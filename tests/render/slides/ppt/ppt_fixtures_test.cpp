// The committed LibreOffice-made .ppt fixtures (tests/fixtures/ppt, made by its make_fixtures.py)
// read as whole presentations: their golden model dumps (*.ppt.dump) and their pages, from their
// bytes and from the files themselves, which the preview reads at positions.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "formats/fixture.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/render.h"
#include "render/slides/ppt/ppt_reader.h"

namespace vemra::render {
namespace {

TEST(PptFixtures, GoldenDumpsAndPages) {
  const auto files = vemra::testing::fixture_files("ppt", {".ppt"});
  EXPECT_GE(files.size(), 2u);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto doc =
        render_legacy_ppt(vemra::testing::read_fixture("ppt/" + name), RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    // LibreOffice writes the whole chain: the structured path, never the text-only note.
    EXPECT_TRUE(doc->notes.empty());
    ASSERT_TRUE(std::holds_alternative<Slides>(doc->content));
    EXPECT_FALSE(std::get<Slides>(doc->content).empty());
    const std::string dump = dump_document(*doc);
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump);
    const auto from_file = render_file(path, RenderOptions{});
    ASSERT_TRUE(from_file.has_value());
    EXPECT_EQ(dump_document(*from_file), dump);
    const std::string page = to_html(*doc, {});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    vemra::testing::keep_page(name + ".html", page);
  }
}

// LibreOffice writes a notes master whose placeholders hold "*", beside the main master's
// "Click to edit the title text format": the preview shows the slides' own text only.
TEST(PptFixtures, NoMasterTextOnTheSlides) {
  const auto doc =
      render_legacy_ppt(vemra::testing::read_fixture("ppt/notes.ppt"), RenderOptions{});
  ASSERT_TRUE(doc.has_value());
  std::vector<std::string> texts;
  for (const Slide& slide : std::get<Slides>(doc->content)) {
    for (const Shape& shape : slide.shapes) {
      if (const auto* paragraphs = std::get_if<ShapeText>(&shape.content)) {
        for (const Paragraph& paragraph : *paragraphs) {
          std::string text;
          for (const render::Run& run : paragraph.runs)
            text += run.text;
          texts.push_back(text);
        }
      }
    }
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Field trip", "Meet at the gate", "Lunch",
                                             "Sandwiches for all"}));
}

} // namespace
} // namespace vemra::render
