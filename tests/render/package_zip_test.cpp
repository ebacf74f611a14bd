/*
 * Checks how the renderer opens zip packages and reads their parts, using archives built in memory
 * whose recorded sizes can differ from the real ones. Opening judges the recorded sizes, and
 * reading then applies the caller's own limit to a part taken as bytes, as text or as a stream. A
 * read has three outcomes that the tests keep apart: an error, success with no value for a part
 * that does not exist, and success with the content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/fixture.h"
#include "formats/zip_builder.h"
#include "render/package.h"

namespace {

using namespace vemra::render;
using vemra::testing::build_zip;
using vemra::testing::ZipItem;

const RenderError kPartDamaged = RenderError::unreadable("a part of the file is damaged");

// The data is always the 4 bytes of "tiny"; only the recorded size varies. The check must
// therefore come from the archive's records, before anything is inflated. Worksheets and pivot
// cache records are exempt and open at any size used here.
TEST(PackageZip, OpenChecksRecordedSizesOutsideTheStreamedParts) {
  RenderOptions options;
  struct Case {
    const char* name;
    std::string part;
    std::uint32_t recorded;
    bool opens;
  };
  // The default limit is 268,435,456 bytes, or 256 MiB, and is itself allowed. The exemption is a
  // match on the path's beginning including its slash, so "xl/worksheets" alone is still checked.
  for (const Case& c :
       {Case{"picture over the limit", "word/media/image1.png", 300'000'000, false},
        Case{"worksheet over the limit", "xl/worksheets/sheet1.xml", 300'000'000, true},
        Case{"pivot cache over the limit", "xl/pivotCache/pivotCacheRecords1.xml", 300'000'000,
             true},
        Case{"exactly the prefix", "xl/worksheets/", 300'000'000, true},
        Case{"prefix without its slash", "xl/worksheets", 300'000'000, false},
        Case{"at the limit", "word/document.xml", 268'435'456, true},
        Case{"one byte over", "word/document.xml", 268'435'457, false}}) {
    auto bytes =
        build_zip({{"[Content_Types].xml", "<Types/>"}, {c.part, "tiny", true, c.recorded}});
    auto archive = open_zip(bytes, options);
    ASSERT_EQ(archive.has_value(), c.opens) << c.name;
    if (!c.opens) {
      EXPECT_EQ(archive.error(), RenderError::too_large()) << c.name;
    }
  }
  std::vector<std::uint8_t> junk(64, 'z');
  auto bad = open_zip(junk, options);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), RenderError::unreadable("the file's zip container is damaged"));
}

TEST(PackageZip, PartReadsAndTheirLimits) {
  auto good = build_zip(
      {{"ten", "0123456789"}, {"eleven", "0123456789A"}, {"sheet", std::string(5000, 's')}});
  auto damaged = good;
  // A local file header has 30 fixed bytes, followed by the 3-byte name. The flipped byte is the
  // third of the compressed data, so the archive's structure stays intact and opening still
  // succeeds.
  damaged[30 + 3 + 2] ^= 0xFF; // inside the deflate data of "ten"
  auto archive = open_zip(good, RenderOptions{});
  auto broken = open_zip(damaged, RenderOptions{});
  ASSERT_TRUE(archive);
  ASSERT_TRUE(broken);

  // The limit is inclusive: 10 bytes fit in 10, and 11 bytes are an error, not a shortened result.
  EXPECT_EQ(read_zip_part_bytes(*archive, "ten", 10)->value().size(), 10u);
  EXPECT_EQ(read_zip_part_bytes(*archive, "eleven", 10).error(), RenderError::too_large());
  EXPECT_EQ(read_zip_part_bytes(*archive, "eleven", vemra::formats::kNoLimit)->value().size(), 11u);
  // `value()` would throw on an error, so this also proves that a missing part counts as success.
  EXPECT_EQ(read_zip_part_bytes(*archive, "missing", 10).value(), std::nullopt);
  EXPECT_EQ(read_zip_part_bytes(*broken, "ten", 100).error(), kPartDamaged);

  EXPECT_EQ(zip_part_size(*archive, "sheet"), 5000u);
  EXPECT_EQ(zip_part_size(*archive, "missing"), std::nullopt);

  // A stream treats its limit differently from a whole read: the 5000-byte part simply ends after
  // 1000 bytes, with no error. Code that needs to know whether a part was cut has to compare with
  // `zip_part_size`.
  auto stream = open_zip_part(*archive, "sheet", 1000);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(stream->has_value());
  // 1000 is not a multiple of 300, so the limit falls inside a buffer, and at least one read must
  // return less than a full one.
  std::uint8_t buf[300];
  std::size_t total = 0;
  while (true) {
    auto n = (*stream)->read(buf);
    ASSERT_TRUE(n);
    // A read of zero bytes marks the end of the stream.
    if (*n == 0)
      break;
    total += *n;
  }
  EXPECT_EQ(total, 1000u);
  EXPECT_EQ(open_zip_part(*archive, "missing", 1000).value().has_value(), false);
}

TEST(PackageZip, PartTextAgreesWithItsBytes) {
  // The text is inflated in pieces into a buffer sized from the recorded size, which may be
  // wrong either way: it must still hold what the bytes hold, and be refused alike.
  const std::string big(200'000, 'x');
  // The two-byte é takes bytes 70,000 and 70,001, with long single-byte runs on both sides.
  const std::string mixed = std::string(70'000, 'a') + "\xC3\xA9" + std::string(70'000, 'b');
  struct Case {
    const char* name;
    ZipItem item;
    std::uint64_t limit;
  };
  // In the two cases with a false record, 200,000 real bytes are recorded as 10 and as 900,000.
  // The text must neither stop at 10 nor keep unused space at its end.
  for (const Case& c : {
           Case{"small", {"p", "0123456789"}, 100},
           Case{"at the limit", {"p", "0123456789"}, 10},
           Case{"one over the limit", {"p", "0123456789A"}, 10},
           Case{"empty", {"p", ""}, 10},
           Case{"large, unbounded", {"p", big}, vemra::formats::kNoLimit},
           Case{"large, at the limit", {"p", big}, big.size()},
           Case{"large, one over the limit", {"p", big}, big.size() - 1},
           Case{"multibyte across pieces", {"p", mixed}, vemra::formats::kNoLimit},
           Case{"recorded smaller", {"p", big, true, 10}, vemra::formats::kNoLimit},
           Case{"recorded larger", {"p", big, true, 900'000}, vemra::formats::kNoLimit},
           Case{"stored", {"p", big, false}, vemra::formats::kNoLimit},
       }) {
    auto bytes = build_zip({c.item});
    auto archive = open_zip(bytes, RenderOptions{});
    ASSERT_TRUE(archive) << c.name;
    auto raw = read_zip_part_bytes(*archive, "p", c.limit);
    auto text = read_zip_part_text(*archive, "p", c.limit);
    // The byte read serves as the reference: both must succeed or fail together, and with the same
    // error. The comparison of contents holds because all these texts are valid UTF-8.
    ASSERT_EQ(text.has_value(), raw.has_value()) << c.name;
    if (!raw) {
      EXPECT_EQ(text.error(), raw.error()) << c.name;
      continue;
    }
    ASSERT_TRUE(raw->has_value() && text->has_value()) << c.name;
    EXPECT_EQ(**text, std::string((*raw)->begin(), (*raw)->end())) << c.name;
  }
  // Here text and bytes may differ: FF cannot occur in UTF-8, so the text has U+FFFD in its place,
  // while valid characters pass unchanged.
  auto bytes = build_zip({{"bad", "a\xFFz"}, {"ok", "caf\xC3\xA9"}});
  auto archive = open_zip(bytes, RenderOptions{});
  ASSERT_TRUE(archive);
  EXPECT_EQ(read_zip_part_text(*archive, "bad", 100)->value(), "a\xEF\xBF\xBDz");
  EXPECT_EQ(read_zip_part_text(*archive, "ok", 100)->value(), "caf\xC3\xA9");
  EXPECT_EQ(read_zip_part_text(*archive, "missing", 100).value(), std::nullopt);

  auto good = build_zip({{"ten", "0123456789"}});
  // The name again has three letters, so the offset is the same as in the test of byte reads.
  good[30 + 3 + 2] ^= 0xFF; // inside the deflate data of "ten"
  auto broken = open_zip(good, RenderOptions{});
  ASSERT_TRUE(broken);
  EXPECT_EQ(read_zip_part_text(*broken, "ten", 100).error(), kPartDamaged);
}

TEST(PackageZip, PackagesMadeByLibreOffice) {
  for (const char* name : {"formats/report.docx", "formats/report.odt"}) {
    auto bytes = vemra::testing::read_fixture(name);
    auto archive = open_zip(bytes, RenderOptions{});
    ASSERT_TRUE(archive) << name;
    // The pointer refers to a string literal, so it outlives the temporary string used for the
    // test of the ending.
    const char* main_part =
        std::string(name).ends_with("docx") ? "word/document.xml" : "content.xml";
    auto part = read_zip_part_bytes(*archive, main_part, RenderOptions{}.max_part_bytes);
    ASSERT_TRUE(part && part->has_value()) << name;
    // A loose lower bound: it shows that the part was really inflated without tying the test to
    // the fixture's exact size.
    EXPECT_GT((*part)->size(), 1000u) << name;
  }
}

} // namespace
