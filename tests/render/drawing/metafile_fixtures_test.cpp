// The EMF and WMF pictures LibreOffice Draw exported from the drawings of
// tests/fixtures/metafiles/make_metafiles.py: each converts to a well-formed SVG equal to the
// reviewed one committed beside it (<name>.<ext>.svg; VEMRA_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/fixture.h"
#include "render/drawing/metafile.h"
#include "render/drawing/svg_check.h"

namespace vemra::render {
namespace {

const std::filesystem::path kDir = std::filesystem::path(VEMRA_FIXTURES_DIR) / "metafiles";

using vemra::testing::read_file;

// The extension alone picks the converter: a name ending in .emf goes to emf_to_svg, any other to
// wmf_to_svg. An empty file is reported but still converted, so the caller must check the
// optional.
std::optional<std::string> convert(const std::string& file) {
  const std::string bytes = read_file(kDir / file);
  EXPECT_FALSE(bytes.empty()) << file;
  return file.ends_with(".emf") ? emf_to_svg(formats::as_bytes(bytes))
                                : wmf_to_svg(formats::as_bytes(bytes));
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Resumes one character past the last match's start, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

class MetafileFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(MetafileFixture, ConvertsToTheReviewedSvg) {
  const std::string file = GetParam();
  const auto svg = convert(file);
  // Must be an ASSERT: it leaves the test before the empty optional is dereferenced below.
  ASSERT_TRUE(svg) << file;
  EXPECT_EQ(test::svg_fault(*svg), "") << file;
  const std::filesystem::path golden = kDir / (file + ".svg");
  // Only the variable's presence counts, so even a value of 0 rewrites. A fault found above fails
  // the test but does not stop the write.
  if (std::getenv("VEMRA_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << *svg;
    return;
  }
  // Compares inside EXPECT_TRUE so that a mismatch prints the two names, not two whole documents.
  EXPECT_TRUE(*svg == read_file(golden)) << file << " differs from " << golden;
}

INSTANTIATE_TEST_SUITE_P(LibreOfficeDraw, MetafileFixture,
                         ::testing::Values("shapes.emf", "shapes.wmf", "text.emf", "text.wmf",
                                           "bitmap.emf", "bitmap.wmf"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest allows no dot in a test name: shapes.emf becomes
                           // shapes_emf, and the kept extension separates it from shapes_wmf.
                           // Every value needs a dot, or find gives npos as the index.
                           name[name.find('.')] = '_';
                           return name;
                         });

// What each drawing holds must reach the picture: its texts, its fonts, its pictures.
TEST(MetafileFixtures, DrawingsKeepTheirContent) {
  for (const char* ext : {".emf", ".wmf"}) {
    SCOPED_TRACE(ext);
    // A failed conversion becomes an empty string, so the searches below fail and the other format
    // still runs.
    const std::string text = convert(std::string("text") + ext).value_or("");
    for (const char* s :
         {"Serif &amp; ampersand", "Bold sans &lt;tag&gt;", "Mono italic caf\xC3\xA9",
          "Rotated text", "Liberation Serif", "DejaVu Sans", "Liberation Mono", "rotate(-30"})
      EXPECT_NE(text.find(s), std::string::npos) << s;
    const std::string bitmap = convert(std::string("bitmap") + ext).value_or("");
    EXPECT_GE(count(bitmap, "<image"), 2u);
    // Base64 of the bytes "BM" (0x42 0x4D) that open a BMP file starts with sextets 16 and 36, Q
    // and k; the third character also depends on the next byte.
    EXPECT_GE(count(bitmap, "data:image/bmp;base64,Qk"), 2u);
    const std::string shapes = convert(std::string("shapes") + ext).value_or("");
    EXPECT_NE(shapes.find("#cc2222"), std::string::npos);
    EXPECT_NE(shapes.find("#2255cc"), std::string::npos);
    EXPECT_NE(shapes.find("#22aa44"), std::string::npos);
    EXPECT_NE(shapes.find("#aa6600"), std::string::npos);
  }
}

} // namespace
} // namespace vemra::render
