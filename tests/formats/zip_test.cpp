#include "formats/zip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/fixture.h"
#include "formats/zip_builder.h"

namespace {

using namespace vemra::formats;
using vemra::testing::build_zip;
using vemra::testing::read_fixture;
using vemra::testing::ZipItem;

std::string text(const std::vector<std::uint8_t>& v) {
  return {v.begin(), v.end()};
}

TEST(Zip, ReadsPackagesMadeByLibreOffice) {
  struct Case {
    const char* file;
    const char* part;
  };
  for (const Case& c : {Case{"formats/report.docx", "word/document.xml"},
                        Case{"formats/report.odt", "content.xml"}}) {
    SCOPED_TRACE(c.file);
    const auto bytes = read_fixture(c.file);
    auto from_memory = ZipArchive::open_memory(bytes);
    auto from_file = ZipArchive::open_file(std::string(VEMRA_FIXTURES_DIR) + "/" + c.file);
    ASSERT_TRUE(from_memory);
    ASSERT_TRUE(from_file);
    ASSERT_EQ(from_memory->entries().size(), from_file->entries().size());
    ASSERT_NE(from_memory->find(c.part), nullptr);
    for (const ZipEntry& e : from_memory->entries()) {
      auto data = from_memory->read(e, kNoLimit);
      ASSERT_TRUE(data) << e.name;
      EXPECT_EQ(data->size(), e.size) << e.name;
      auto same = from_file->read(*from_file->find(e.name), kNoLimit);
      ASSERT_TRUE(same) << e.name;
      EXPECT_EQ(*same, *data) << e.name;
    }
  }
  const auto odt = read_fixture("formats/report.odt");
  auto archive = ZipArchive::open_memory(odt);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->entries().front().name, "mimetype");
  EXPECT_EQ(text(*archive->read(archive->entries().front(), kNoLimit)),
            "application/vnd.oasis.opendocument.text");
}

TEST(Zip, NamesAreComparedExactly) {
  auto bytes = build_zip({{"word/document.xml", "first"},
                          {"word/document.xml", "second"},
                          {"dir\\back.xml", "b"},
                          {"caf\x82.txt", "cp437"}, // 0x82 is é in code page 437
                          {"caf\xC3\xA9-utf8.txt", "utf8", true, std::nullopt, true}});
  auto archive = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(archive);
  struct Case {
    const char* name;
    std::optional<std::string> data;
  };
  for (const Case& c : {Case{"word/document.xml", "first"}, Case{"Word/Document.xml", std::nullopt},
                        Case{"/word/document.xml", std::nullopt},
                        Case{"dir/back.xml", std::nullopt}, Case{"dir\\back.xml", "b"},
                        Case{"caf\xC3\xA9.txt", "cp437"}, Case{"caf\xC3\xA9-utf8.txt", "utf8"}}) {
    const ZipEntry* e = archive->find(c.name);
    ASSERT_EQ(e != nullptr, c.data.has_value()) << c.name;
    if (e) {
      EXPECT_EQ(text(*archive->read(*e, kNoLimit)), *c.data) << c.name;
    }
  }
  EXPECT_EQ(archive->entries().size(), 5u);
}

TEST(Zip, ReadsStopOneBytePastTheLimit) {
  const std::string bomb(10'000'000, '\0'); // inflates from about 10 kB; the directory says 100
  auto bytes = build_zip(
      {{"ten", "0123456789"}, {"eleven", "0123456789A", false}, {"bomb", bomb, true, 100}});
  auto archive = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(archive);
  EXPECT_EQ(text(*archive->read(*archive->find("ten"), 10)), "0123456789");
  EXPECT_EQ(archive->read(*archive->find("eleven"), 10).error(), ZipError::TooLarge);
  EXPECT_EQ(text(*archive->read(*archive->find("eleven"), kNoLimit)), "0123456789A");
  EXPECT_EQ(archive->read(*archive->find("bomb"), 1000).error(), ZipError::TooLarge);

  auto stream = archive->open_stream(*archive->find("eleven"), 4);
  ASSERT_TRUE(stream);
  std::uint8_t buf[16];
  std::string got;
  while (true) {
    auto n = stream->read(buf);
    ASSERT_TRUE(n);
    if (*n == 0)
      break;
    got.append(reinterpret_cast<char*>(buf), *n);
  }
  EXPECT_EQ(got, "0123");
}

TEST(Zip, DamagedArchivesAndEntries) {
  auto good = build_zip({{"a.xml", std::string(5000, 'a')}, {"b.xml", "bee", false}});
  auto archive = ZipArchive::open_memory(good);
  ASSERT_TRUE(archive);

  auto bad_data = good;
  bad_data[30 + 5 + 10] ^= 0xFF; // inside a.xml's deflate data
  auto bad_crc = good;
  bad_crc[14] ^= 0x01;                                     // a.xml's CRC in the local header
  bad_crc[good.size() - 22 - 2 * 46 - 5 - 5 + 16] ^= 0x01; // and in the central directory
  for (const auto& [name, bytes] :
       {std::pair{"bad data", bad_data}, std::pair{"bad crc", bad_crc}}) {
    auto damaged = ZipArchive::open_memory(bytes);
    ASSERT_TRUE(damaged) << name;
    EXPECT_EQ(damaged->read(*damaged->find("a.xml"), kNoLimit).error(), ZipError::EntryDamaged)
        << name;
    EXPECT_TRUE(damaged->read(*damaged->find("b.xml"), kNoLimit)) << name;
  }

  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 10);
  std::vector<std::uint8_t> junk(100, 'x');
  std::vector<std::uint8_t> empty;
  for (const auto& [name, bytes] :
       {std::pair{"truncated", truncated}, std::pair{"junk", junk}, std::pair{"empty", empty}}) {
    auto result = ZipArchive::open_memory(bytes);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), ZipError::NotZip) << name;
  }
  EXPECT_FALSE(ZipArchive::open_file("/nonexistent/archive.zip"));
}

// A ZIP64 count larger than the file could hold is refused before libzip sizes anything from it.
TEST(Zip, RefusesAZip64CountThatCannotFit) {
  std::vector<std::uint8_t> v;
  auto u16 = [&](std::uint32_t x) { v.push_back(x & 0xFF), v.push_back((x >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t x) { u16(x & 0xFFFF), u16(x >> 16); };
  auto u64 = [&](std::uint64_t x) {
    u32(static_cast<std::uint32_t>(x)), u32(static_cast<std::uint32_t>(x >> 32));
  };
  u32(0x06064B50), u64(44), u16(45), u16(45), u32(0), u32(0); // ZIP64 end record
  u64(1'000'000'000'000), u64(1'000'000'000'000), u64(0), u64(0);
  u32(0x07064B50), u32(0), u64(0), u32(1); // locator: the record is at 0
  u32(0x06054B50), u16(0), u16(0), u16(0xFFFF), u16(0xFFFF), u32(0xFFFFFFFF), u32(0xFFFFFFFF),
      u16(0);
  auto result = ZipArchive::open_memory(v);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ZipError::NotZip);
}

} // namespace
