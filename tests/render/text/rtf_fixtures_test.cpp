// The committed RTF fixtures (LibreOffice's RTF of tests/fixtures/rtf/sources) read as whole
// documents: their golden model dumps (tests/fixtures/rtf/*.rtf.dump) and their pages.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/fixture.h"
#include "render/html/html.h"
#include "render/text/rtf_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::read_file;

TEST(RtfFixtures, GoldenDumpsAndPages) {
  const std::filesystem::path dir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "rtf";
  const char* update = std::getenv("VEMRA_UPDATE_GOLDENS");
  const char* pages = std::getenv("VEMRA_PAGES_DIR");
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".rtf")
      continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto bytes = vemra::testing::read_fixture("rtf/" + name);
    const auto doc = render_rtf(bytes, RenderOptions{});
    ASSERT_TRUE(doc.has_value());
    const std::string dump = dump_document(*doc);
    auto golden = entry.path();
    golden += ".dump";
    if (update)
      std::ofstream(golden, std::ios::binary) << dump;
    EXPECT_EQ(dump, read_file(golden));
    const std::string page = to_html(*doc, {});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    if (pages)
      std::ofstream(std::filesystem::path(pages) / (name + ".html"), std::ios::binary) << page;
    ++checked;
  }
  EXPECT_GE(checked, 1u);
}

} // namespace
} // namespace vemra::render
