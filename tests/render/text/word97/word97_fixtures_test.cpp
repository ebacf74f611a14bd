// The committed LibreOffice-made .doc fixtures (tests/fixtures/doc and doc_drawings, each made by
// its make_fixtures.py) read as whole documents: their golden model dumps (*.doc.dump) and their
// pages, from their bytes and from the files themselves, which the preview reads at positions.
// VEMRA_UPDATE_GOLDENS=1 rewrites the dumps; VEMRA_PAGES_DIR=<folder> also writes each page there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/fixture.h"
#include "index/temp_folder.h"
#include "render/golden_fixtures.h"
#include "render/html/html.h"
#include "render/render.h"
#include "render/text/word97/word97_reader.h"

namespace vemra::render {
namespace {

using vemra::testing::write_file;

// Checks every .doc of the fixture folder against its dump; the number of files checked.
std::size_t check_folder(const std::string& folder) {
  const auto files = vemra::testing::fixture_files(folder, {".doc"});
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto doc =
        render_legacy_doc(vemra::testing::read_fixture(folder + "/" + name), RenderOptions{});
    EXPECT_TRUE(doc.has_value());
    if (!doc)
      continue;
    const std::string dump = dump_document(*doc);
    vemra::testing::expect_golden(vemra::testing::golden_of(path, ".dump"), dump);
    const auto from_file = render_file(path, RenderOptions{});
    EXPECT_TRUE(from_file.has_value());
    if (from_file) {
      EXPECT_EQ(dump_document(*from_file), dump);
    }
    const std::string page = to_html(*doc, {});
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    vemra::testing::keep_page(name + ".html", page);
  }
  return files.size();
}

TEST(DocFixtures, GoldenDumpsAndPages) {
  EXPECT_GE(check_folder("doc"), 3u);
}

// Tables, nested tables, inline and floating pictures, text boxes and metafile pictures.
TEST(DocFixtures, DrawingsGoldenDumpsAndPages) {
  EXPECT_GE(check_folder("doc_drawings"), 4u);
}

// A .doc file cut short on disk, read at positions by the preview, gives what its bytes give:
// the same document or the same error, never a read past the end.
TEST(DocFixtures, FilesCutShortReadAsTheirBytesDo) {
  test::TempFolder folder;
  const std::vector<std::uint8_t> whole = vemra::testing::read_fixture("doc_drawings/pictures.doc");
  ASSERT_GT(whole.size(), 4096u);
  for (const std::size_t keep : {std::size_t{600}, whole.size() / 4, whole.size() / 2,
                                 whole.size() - 700, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    const std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + keep);
    const auto path = folder.path() / "cut.doc";
    write_file(path, std::string(bytes.begin(), bytes.end()));
    const auto from_bytes = sniff_and_read(bytes, "doc", RenderOptions{});
    const auto from_file = render_file(path, RenderOptions{});
    ASSERT_EQ(from_file.has_value(), from_bytes.has_value());
    if (from_file) {
      EXPECT_EQ(dump_document(*from_file), dump_document(*from_bytes));
    } else {
      EXPECT_EQ(from_file.error(), from_bytes.error());
    }
  }
}

} // namespace
} // namespace vemra::render
