/*
 * Checks ZipArchive on real office packages and on archives built in memory, many of them
 * deliberately damaged or deceptive. Built archives are patched at byte positions that follow from
 * the builder's layout, then opened, and the test looks at where the refusal comes. Bad structure
 * is refused at opening as NotZip, bad data on reading that entry, and too much output on reading
 * as TooLarge. Limits are tested at two levels, per read and per archive, the latter shared by
 * whole reads and streams.
 */
#include "formats/zip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/fixture.h"
#include "formats/zip_builder.h"

namespace {

using namespace vemra::formats;
using vemra::testing::build_shared_stream_zip;
using vemra::testing::build_zip;
using vemra::testing::central_offset_field;
using vemra::testing::read_fixture;
using vemra::testing::ZipItem;

std::string text(const std::vector<std::uint8_t>& v) {
  return {v.begin(), v.end()};
}

// Opens the same package from memory and from disk and requires equal contents entry by entry, so
// the two ways of opening can't drift apart.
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
      // Here the directory tells the truth, so the recorded size must equal the number of bytes
      // actually inflated.
      EXPECT_EQ(data->size(), e.size) << e.name;
      auto same = from_file->read(*from_file->find(e.name), kNoLimit);
      ASSERT_TRUE(same) << e.name;
      EXPECT_EQ(*same, *data) << e.name;
    }
  }
  const auto odt = read_fixture("formats/report.odt");
  auto archive = ZipArchive::open_memory(odt);
  ASSERT_TRUE(archive);
  // An OpenDocument package starts with its mimetype entry, so this also shows that entries keep
  // the archive's order.
  EXPECT_EQ(archive->entries().front().name, "mimetype");
  EXPECT_EQ(text(*archive->read(archive->entries().front(), kNoLimit)),
            "application/vnd.oasis.opendocument.text");
}

TEST(Zip, NamesAreComparedExactly) {
  // The first "café" name has no UTF-8 flag, so its byte is read as code page 437 and the entry is
  // found under the UTF-8 spelling. The second sets the flag and its bytes are taken as they are.
  // Of two equal names, find gives the first.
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
    // Compares both ways: a name that should be missing must not be found, just as an expected one
    // must be.
    ASSERT_EQ(e != nullptr, c.data.has_value()) << c.name;
    if (e) {
      EXPECT_EQ(text(*archive->read(*e, kNoLimit)), *c.data) << c.name;
    }
  }
  // The repeated name is still listed, even though find reaches only its first entry.
  EXPECT_EQ(archive->entries().size(), 5u);
}

TEST(Zip, ReadsStopOneBytePastTheLimit) {
  const std::string bomb(10'000'000, '\0'); // inflates from about 10 kB; the directory says 100
  auto bytes = build_zip(
      {{"ten", "0123456789"}, {"eleven", "0123456789A", false}, {"bomb", bomb, true, 100}});
  auto archive = ZipArchive::open_memory(bytes);
  ASSERT_TRUE(archive);
  // Exactly 10 bytes under a limit of 10 pass; the 11-byte entry below fails under the same limit.
  EXPECT_EQ(text(*archive->read(*archive->find("ten"), 10)), "0123456789");
  EXPECT_EQ(archive->read(*archive->find("eleven"), 10).error(), ZipError::TooLarge);
  EXPECT_EQ(text(*archive->read(*archive->find("eleven"), kNoLimit)), "0123456789A");
  // The recorded size of 100 is below the limit of 1000, so a check of the directory alone would
  // let this through. The bytes must be counted as they inflate.
  EXPECT_EQ(archive->read(*archive->find("bomb"), 1000).error(), ZipError::TooLarge);

  // Unlike read, a stream treats its limit as an end: it gives the first 4 bytes and then 0, with
  // no error.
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
  // One deflated and one stored entry, so that damage to the first can be shown to leave the
  // second readable.
  auto good = build_zip({{"a.xml", std::string(5000, 'a')}, {"b.xml", "bee", false}});
  auto archive = ZipArchive::open_memory(good);
  ASSERT_TRUE(archive);

  auto bad_data = good;
  // The local header takes 30 bytes and the name 5, which puts this 10 bytes into the compressed
  // data.
  bad_data[30 + 5 + 10] ^= 0xFF; // inside a.xml's deflate data
  auto bad_crc = good;
  bad_crc[14] ^= 0x01;                                     // a.xml's CRC in the local header
  // Counts back over the end record (22) and two directory records (46 plus a 5-byte name each) to
  // the start of the directory, then 16 on to the first CRC. Both copies are changed alike, so the
  // headers agree with each other and only the data contradicts them.
  bad_crc[good.size() - 22 - 2 * 46 - 5 - 5 + 16] ^= 0x01; // and in the central directory
  for (const auto& [name, bytes] :
       {std::pair{"bad data", bad_data}, std::pair{"bad crc", bad_crc}}) {
    auto damaged = ZipArchive::open_memory(bytes);
    ASSERT_TRUE(damaged) << name;
    EXPECT_EQ(damaged->read(*damaged->find("a.xml"), kNoLimit).error(), ZipError::EntryDamaged)
        << name;
    EXPECT_TRUE(damaged->read(*damaged->find("b.xml"), kNoLimit)) << name;
  }

  // Cuts into the 22-byte end record, without which the directory can't be located.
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
  // The 44 is the record's length after its signature and this size field, 12 bytes, for 56 in
  // total.
  u32(0x06064B50), u64(44), u16(45), u16(45), u32(0), u32(0); // ZIP64 end record
  // Claims a trillion entries in a file of 98 bytes (56 + 20 + 22), where a single directory
  // record would need at least 46.
  u64(1'000'000'000'000), u64(1'000'000'000'000), u64(0), u64(0);
  u32(0x07064B50), u32(0), u64(0), u32(1); // locator: the record is at 0
  // Fields filled with ones tell a reader to take the real values from the ZIP64 record.
  u32(0x06054B50), u16(0), u16(0), u16(0xFFFF), u16(0xFFFF), u32(0xFFFFFFFF), u32(0xFFFFFFFF),
      u16(0);
  auto result = ZipArchive::open_memory(v);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ZipError::NotZip);
}

// Entries that claim the same bytes are a hostile archive (one deflate stream inflated again for
// each name), refused when the archive is opened, from memory and from a file.
TEST(Zip, RefusesEntriesThatOverlap) {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i)
    names.push_back("part" + std::to_string(i) + ".xml");
  // Each name would inflate the same mebibyte, about 2 GB over 2000 names, from one small stream.
  const auto shared = build_shared_stream_zip(names, std::string(1 << 20, 'a'));

  auto two = build_zip({{"a.xml", std::string(4000, 'a')}, {"b.xml", std::string(4000, 'b')}});
  auto inside = two;
  // The first entry's data starts at 35, so 40 lies inside it. Changing the low byte is enough
  // because the archive is small and the higher offset bytes are already zero.
  inside[central_offset_field(inside, 1)] = 40; // the second entry starts in the first one's data
  auto same = two;
  for (int i = 0; i < 4; ++i)
    same[central_offset_field(same, 1) + i] = 0; // both entries at the first local header

  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
  };
  for (const Case& c :
       {Case{"thousands of names on one stream", shared},
        Case{"an entry inside another's data", inside}, Case{"two entries at one header", same}}) {
    SCOPED_TRACE(c.what);
    auto result = ZipArchive::open_memory(c.bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ZipError::NotZip);
    // The process id keeps test runs side by side from sharing the file. The cases reuse the path
    // one after another, each removing it when done.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vemra-zip-overlap-" + std::to_string(getpid())))
            .string();
    {
      // The inner block closes the stream, so the bytes are on disk before the archive is opened.
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.bytes.data()),
                static_cast<std::streamsize>(c.bytes.size()));
    }
    EXPECT_FALSE(ZipArchive::open_file(path));
    std::filesystem::remove(path);
  }
  EXPECT_TRUE(ZipArchive::open_memory(two)) << "adjacent entries do not overlap";
}

// Every entry draws on one inflation budget per archive; reads past it fail as too large.
TEST(Zip, InflationBudgetCoversAllEntries) {
  const std::string data(100'000, 'z');
  const auto bytes = build_zip({{"a", data}, {"b", data}, {"c", data}});
  // Two reads use 200,000 of the 250,000 bytes, and the 50,000 left can't hold the third.
  auto archive = ZipArchive::open_memory(bytes, 250'000);
  ASSERT_TRUE(archive);
  const auto& e = archive->entries();
  EXPECT_TRUE(archive->read(e[0], kNoLimit));
  EXPECT_TRUE(archive->read(e[1], kNoLimit));
  auto third = archive->read(e[2], kNoLimit);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), ZipError::TooLarge);
  // This entry was read without trouble earlier; now the budget alone makes it fail.
  auto again = archive->read(e[0], kNoLimit);
  ASSERT_FALSE(again) << "a spent budget stays spent";
  EXPECT_EQ(again.error(), ZipError::TooLarge);

  // The whole read takes 100,000 of 150,000, leaving 50,000 for the stream. Both kinds of reading
  // draw on the same count.
  auto streamed = ZipArchive::open_memory(bytes, 150'000);
  ASSERT_TRUE(streamed);
  ASSERT_TRUE(streamed->read(streamed->entries()[0], kNoLimit));
  auto stream = streamed->open_stream(streamed->entries()[1], kNoLimit);
  ASSERT_TRUE(stream);
  std::vector<std::uint8_t> buffer(4096);
  std::size_t total = 0;
  bool failed = false;
  while (true) {
    auto n = stream->read(buffer);
    // Running out of budget is an error, not a quiet end, so a caller can't mistake the cut data
    // for the whole entry.
    if (!n) {
      failed = true;
      break;
    }
    if (*n == 0)
      break;
    total += *n;
  }
  EXPECT_TRUE(failed);
  // Tells the reason for the failure apart from damaged data. What was delivered before it must
  // stay within the remaining 50,000 bytes.
  EXPECT_TRUE(stream->over_budget());
  EXPECT_LE(total, 50'000u);

  auto exact = ZipArchive::open_memory(bytes, 300'000);
  ASSERT_TRUE(exact);
  for (const ZipEntry& entry : exact->entries())
    EXPECT_TRUE(exact->read(entry, kNoLimit)) << "a budget of exactly the data is enough";
}

} // namespace
