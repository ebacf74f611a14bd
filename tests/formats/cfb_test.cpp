/*
 * Checks the reading of compound files, both fixtures and built images whose content is known.
 * Many tests build an image, change bytes at offsets the builder recorded, open it and compare its
 * streams with what went in. A file can be opened from memory or through a source, and the damaged
 * images serve twice: for the error they must give, and to show that both ways agree. Views lean
 * on the image they came from, which the tests therefore keep alive beside the opened file.
 */
#include "formats/cfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "formats/buffer_source.h"
#include "formats/cfb_builder.h"
#include "formats/fixture.h"

namespace {

using vemra::formats::CfbEntryKind;
using vemra::formats::CfbError;
using vemra::formats::CompoundFile;
using vemra::testing::BufferSource;
using vemra::testing::build_cfb;
using vemra::testing::CfbImage;
using vemra::testing::CfbNode;
using vemra::testing::read_fixture;

// Bytes that tell sectors apart. i * 7 alone repeats every 256 bytes, which would make all
// 512-byte sectors equal and hide a mixed-up order; i >> 9 adds one per 512 bytes, so with seed 1
// the first sector starts with 1 and the second with 2.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
  return out;
}

// One image with the shapes the tests need: a stream of 20 sectors (10000 bytes at 512 each), a
// small one of five mini sectors, one nested two storages deep, an empty one, and one of exactly
// 4096 bytes, the first size that is not kept in the mini stream.
CfbImage sample(std::uint32_t shift = 9) {
  return build_cfb(
      {CfbNode::stream(u"WordDocument", pattern(10000, 1)),
       CfbNode::stream(u"\x05SummaryInformation", pattern(300, 2)),
       CfbNode::folder(u"ObjectPool",
                       {CfbNode::folder(u"_1234", {CfbNode::stream(u"Ole", pattern(20, 3))})}),
       CfbNode::stream(u"Empty", std::vector<std::uint8_t>{}),
       CfbNode::stream(u"Exactly4096", pattern(4096, 4))},
      shift);
}

TEST(CompoundFile, ReadsFilesMadeByLibreOffice) {
  struct Case {
    const char* file;
    const char* main_stream;
  };
  for (const Case& c :
       {Case{"formats/report.doc", "/WordDocument"}, Case{"formats/budget.xls", "/Workbook"},
        Case{"formats/slides.ppt", "/PowerPoint Document"}}) {
    SCOPED_TRACE(c.file);
    const auto bytes = read_fixture(c.file);
    ASSERT_FALSE(bytes.empty());
    auto cf = CompoundFile::open(bytes);
    ASSERT_TRUE(cf);
    EXPECT_TRUE(cf->has_stream(c.main_stream));
    EXPECT_TRUE(cf->has_stream("/\x05SummaryInformation"));
    // The literal is split because D is a hex digit: in one piece, \x05D would be read as a longer
    // escape. The S of SummaryInformation is not a hex digit.
    EXPECT_TRUE(cf->has_stream("/\x05"
                               "DocumentSummaryInformation"));
    // Every stream the directory lists reads whole, at the size it records.
    for (const auto& e : cf->entries()) {
      if (e.kind != CfbEntryKind::Stream)
        continue;
      auto data = cf->read_stream(e.path);
      ASSERT_TRUE(data) << e.path;
      EXPECT_EQ(data->size(), e.size) << e.path;
    }
  }
  const auto doc = read_fixture("formats/report.doc");
  auto cf = CompoundFile::open(doc);
  ASSERT_TRUE(cf);
  auto word = cf->read_stream("/WordDocument");
  ASSERT_TRUE(word);
  ASSERT_GE(word->size(), 2u);
  EXPECT_EQ((*word)[0] | ((*word)[1] << 8), 0xA5EC); // the Word 97 file magic
}

TEST(CompoundFile, ReadsRegularAndMiniStreamsByPath) {
  // With 4096-byte sectors the 10000-byte stream takes 3 sectors instead of 20.
  for (std::uint32_t shift : {9u, 12u}) {
    SCOPED_TRACE(shift);
    CfbImage img = sample(shift);
    auto cf = CompoundFile::open(img.bytes);
    ASSERT_TRUE(cf);
    EXPECT_EQ(cf->sector_size(), 1u << shift);
    struct Case {
      const char* path;
      std::vector<std::uint8_t> data;
    };
    for (const Case& c : {Case{"/WordDocument", pattern(10000, 1)},
                          Case{"/\x05SummaryInformation", pattern(300, 2)},
                          Case{"/ObjectPool/_1234/Ole", pattern(20, 3)}, Case{"/Empty", {}},
                          Case{"/Exactly4096", pattern(4096, 4)}}) {
      auto data = cf->read_stream(c.path);
      ASSERT_TRUE(data) << c.path;
      EXPECT_EQ(*data, c.data) << c.path;
    }
  }
}

// Streams whose sectors follow each other in the file are views of its bytes; others are put
// together from their sectors. Either way the content is the stream's.
TEST(CompoundFile, GivesStreamsAsViewsWhereTheirSectorsFollowEachOther) {
  struct Case {
    const char* name;
    const char* path;
    std::vector<std::uint8_t> data;
    bool reorder; // swap the stream's second and third sectors, in the file and in its chain
    bool view;
  };
  for (const Case& c :
       {Case{"regular", "/WordDocument", pattern(10000, 1), false, true},
        Case{"regular out of order", "/WordDocument", pattern(10000, 1), true, false},
        Case{"mini", "/\x05SummaryInformation", pattern(300, 2), false, true}}) {
    SCOPED_TRACE(c.name);
    CfbImage img = sample();
    if (c.reorder) {
      // Content and links are swapped together, so the stream stays the same while its order in
      // the file changes: the chain now runs chain[0], chain[2], chain[1], chain[3], and sector
      // chain[2] holds the second 512 bytes. One swap without the other would change the stream.
      const std::vector<std::uint32_t> chain = img.chains.at(c.path);
      const std::size_t a = img.sector_offset(chain[1]), b = img.sector_offset(chain[2]);
      std::swap_ranges(img.bytes.begin() + a, img.bytes.begin() + a + 512, img.bytes.begin() + b);
      img.put32(img.fat_entry_offset(chain[0]), chain[2]);
      img.put32(img.fat_entry_offset(chain[2]), chain[1]);
      img.put32(img.fat_entry_offset(chain[1]), chain[3]);
    }
    auto cf = CompoundFile::open(img.bytes);
    ASSERT_TRUE(cf);
    auto stream = cf->stream_bytes(c.path);
    ASSERT_TRUE(stream);
    const auto bytes = stream->bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), c.data);
    const bool inside_file =
        bytes.data() >= img.bytes.data() && bytes.data() < img.bytes.data() + img.bytes.size();
    EXPECT_EQ(inside_file, c.view);
    EXPECT_EQ(*cf->read_stream(c.path), c.data);
    // In pieces: every part is the stream's, in place unless it spans two runs of the file.
    auto pieces = cf->stream_pieces(c.path);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), c.data.size());
    EXPECT_EQ(*pieces->copy(0, c.data.size()), c.data);
    EXPECT_EQ(pieces->whole().has_value(), c.view);
    std::size_t in_place = 0, joined = 0;
    // Windows of 200 bytes, one every 97, start and end at uneven places. In the reordered stream
    // the window at 388 runs to 588 and crosses 512, where the file order breaks; in the other two
    // cases there is no such break.
    for (std::uint64_t at = 0; at < c.data.size(); at += 97) {
      const std::uint64_t length = std::min<std::uint64_t>(200, c.data.size() - at);
      const std::vector<std::uint8_t> expected(c.data.begin() + at, c.data.begin() + at + length);
      EXPECT_EQ(*pieces->copy(at, length), expected) << at;
      if (const auto part = pieces->view(at, length)) {
        ++in_place;
        EXPECT_EQ(std::vector<std::uint8_t>(part->begin(), part->end()), expected) << at;
        EXPECT_TRUE(part->data() >= img.bytes.data() &&
                    part->data() + part->size() <= img.bytes.data() + img.bytes.size());
      } else {
        ++joined;
      }
    }
    EXPECT_GT(in_place, 0u);
    EXPECT_EQ(joined > 0, c.reorder);
    // One byte at the end is out of range, while an empty range there is allowed. UINT64_MAX + 2
    // wraps to 1, which a plain sum would let through.
    EXPECT_FALSE(pieces->view(c.data.size(), 1));
    EXPECT_FALSE(pieces->copy(c.data.size() - 1, 2));
    EXPECT_FALSE(pieces->copy(UINT64_MAX, 2));
    EXPECT_TRUE(pieces->view(c.data.size(), 0));
    // A limit gives the first bytes alone, as a view or a copy alike.
    for (std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{700}, std::uint64_t{1500}}) {
      auto start = cf->stream_bytes(c.path, limit);
      ASSERT_TRUE(start);
      const auto got = start->bytes();
      // The mini stream case has 300 bytes, so limits of 700 and 1500 give all of it. In the
      // reordered stream 700 already reaches into the second sector and has to be joined.
      const std::size_t n = std::min<std::size_t>(c.data.size(), limit);
      EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()),
                std::vector<std::uint8_t>(c.data.begin(), c.data.begin() + n))
          << limit;
    }
  }
}

TEST(CompoundFile, ListsEntriesStorageBeforeContents) {
  CfbImage img = sample();
  auto cf = CompoundFile::open(img.bytes);
  ASSERT_TRUE(cf);
  std::vector<std::string> paths;
  for (const auto& e : cf->entries())
    paths.push_back(e.path);
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), "/");
  auto at = [&](const std::string& p) {
    return std::find(paths.begin(), paths.end(), p) - paths.begin();
  };
  EXPECT_LT(at("/ObjectPool"), at("/ObjectPool/_1234"));
  EXPECT_LT(at("/ObjectPool/_1234"), at("/ObjectPool/_1234/Ole"));
  // The root, the five items in it, _1234 and Ole.
  EXPECT_EQ(paths.size(), 8u);
  EXPECT_EQ(cf->find("/ObjectPool")->kind, CfbEntryKind::Storage);
  EXPECT_EQ(cf->find("/")->kind, CfbEntryKind::Root);
}

TEST(CompoundFile, LooksUpPathsByTheFormatsRules) {
  CfbImage img = sample();
  auto cf = CompoundFile::open(img.bytes);
  ASSERT_TRUE(cf);
  struct Case {
    const char* name;
    const char* path;
    bool stream;
  };
  // Letter case does not matter, but the shape of a path does: one leading slash, no empty part,
  // no slash at the end. A storage can be found with find and is still no stream, so has_stream
  // says false.
  for (const Case& c :
       {Case{"exact", "/WordDocument", true}, Case{"other letter case", "/worddocument", true},
        Case{"nested", "/objectpool/_1234/OLE", true},
        Case{"a storage is not a stream", "/ObjectPool", false}, Case{"missing", "/Nothing", false},
        Case{"no leading slash", "WordDocument", false}, Case{"empty", "", false},
        Case{"empty component", "//WordDocument", false},
        Case{"trailing slash", "/WordDocument/", false},
        Case{"below a stream", "/WordDocument/x", false}, Case{"not UTF-8", "/Word\xff", false}}) {
    EXPECT_EQ(cf->has_stream(c.path), c.stream) << c.name;
  }
}

// Each case damages a good file and names the failure it must give.
struct Damage {
  const char* name;
  std::function<void(CfbImage&)> apply;
  std::optional<CfbError> open_error; // nothing: opens, and the stream read fails
  const char* stream = "/WordDocument";
};

// In a directory entry 66 is the type, 68 the left link, 76 the child and 120 the low half of the
// size; in the header 44 is the FAT sector count and 68 the first DIFAT sector. The last case sets
// the root's size to 64, which leaves one mini sector where the 300-byte stream needs five.
std::vector<Damage> damage_cases() {
  return {
      {"bad signature", [](CfbImage& i) { i.bytes[0] = 0; }, CfbError::NotCompoundFile},
      {"shorter than a header", [](CfbImage& i) { i.bytes.resize(511); },
       CfbError::NotCompoundFile},
      {"unknown sector shift", [](CfbImage& i) { i.bytes[30] = 10; }, CfbError::NotCompoundFile},
      {"no FAT sectors", [](CfbImage& i) { i.put32(44, 0); }, CfbError::Damaged},
      {"truncated before the FAT",
       [](CfbImage& i) { i.bytes.resize(i.sector_offset(i.fat_sectors.front())); },
       CfbError::Damaged},
      {"directory chain loops",
       [](CfbImage& i) {
         // Eight entries fill two 512-byte sectors, and the second now leads back to the first.
         i.put32(i.fat_entry_offset(i.dir_sectors.back()), i.dir_sectors.front());
       },
       CfbError::Damaged},
      {"directory tree loops to itself",
       [](CfbImage& i) {
         const std::uint32_t id = i.ids.at("/WordDocument");
         // The entry is its own left sibling, so a walk that does not remember where it has been
         // never ends.
         i.put32(i.dir_entry_offset(id) + 68, id);
       },
       CfbError::Damaged},
      {"storage holds its parent",
       [](CfbImage& i) {
         // _1234 now has ObjectPool as its child, so the loop spans two levels and no entry points
         // at itself.
         i.put32(i.dir_entry_offset(i.ids.at("/ObjectPool/_1234")) + 76, i.ids.at("/ObjectPool"));
       },
       CfbError::Damaged},
      {"first entry is not the root", [](CfbImage& i) { i.bytes[i.dir_entry_offset(0) + 66] = 1; },
       CfbError::Damaged},
      {"DIFAT chain loops",
       [](CfbImage& i) {
         i.put32(44, 5000); // claims more FAT sectors than the header holds
         // A sector of the stream is turned into a DIFAT sector: 0xFF makes its numbers unused,
         // and its last four bytes, the link to the next DIFAT sector, lead back to itself.
         const std::uint32_t s = i.chains.at("/WordDocument").front();
         std::fill_n(i.bytes.begin() + i.sector_offset(s), 512, 0xFF);
         i.put32(68, s);
         i.put32(i.sector_offset(s) + 508, s);
       },
       CfbError::Damaged},
      {"stream chain loops",
       [](CfbImage& i) {
         const auto& c = i.chains.at("/WordDocument");
         // The chain goes 0, 1, 0, 1 without end. A reader that just stopped after the 20 sectors
         // it needs would return repeated data as if it were whole.
         i.put32(i.fat_entry_offset(c[1]), c[0]);
       },
       std::nullopt},
      {"stream chain ends early",
       [](CfbImage& i) {
         i.put32(i.fat_entry_offset(i.chains.at("/WordDocument")[0]), 0xFFFFFFFE);
       },
       std::nullopt},
      {"stream chain leaves the file",
       [](CfbImage& i) {
         // A number far past the 33 sectors of the image, yet none of the special marks.
         i.put32(i.fat_entry_offset(i.chains.at("/WordDocument")[0]), 0x00FFFFFF);
       },
       std::nullopt},
      {"stream larger than the file",
       [](CfbImage& i) {
         // Nearly 4 GiB claimed in a file of 17408 bytes, so the size has to be held against the
         // file before it is used.
         i.put32(i.dir_entry_offset(i.ids.at("/WordDocument")) + 120, 0xFFFFFFF0);
       },
       std::nullopt},
      {"mini chain loops",
       [](CfbImage& i) {
         const auto& c = i.chains.at("/\x05SummaryInformation");
         i.put32(i.mini_fat_entry_offset(c[2]), c[0]);
       },
       std::nullopt, "/\x05SummaryInformation"},
      {"mini stream cut short", [](CfbImage& i) { i.put32(i.dir_entry_offset(0) + 120, 64); },
       std::nullopt, "/\x05SummaryInformation"},
  };
}

TEST(CompoundFile, ReportsDamageWithoutHangingOrOverreading) {
  for (const Damage& d : damage_cases()) {
    CfbImage img = sample();
    d.apply(img);
    auto cf = CompoundFile::open(img.bytes);
    if (d.open_error) {
      ASSERT_FALSE(cf) << d.name;
      EXPECT_EQ(cf.error(), *d.open_error) << d.name;
      continue;
    }
    ASSERT_TRUE(cf) << d.name;
    auto data = cf->read_stream(d.stream);
    ASSERT_FALSE(data) << d.name;
    EXPECT_EQ(data.error(), CfbError::StreamDamaged) << d.name;
  }
}

TEST(CompoundFile, LeavesOutStoragesNestedPastTheCap) {
  CfbNode node = CfbNode::stream(u"Deepest", "x");
  // Each round wraps what is there in one more folder, so in full the path of Deepest would have
  // 81 slashes: 80 storages and the stream.
  for (int i = 0; i < 80; ++i)
    node = CfbNode::folder(u"S", {node});
  CfbImage img = build_cfb({node, CfbNode::stream(u"Top", "top")});
  auto cf = CompoundFile::open(img.bytes);
  ASSERT_TRUE(cf);
  EXPECT_TRUE(cf->has_stream("/Top"));
  std::size_t deepest = 0;
  for (const auto& e : cf->entries()) {
    // The number of slashes is the depth: 1 for /Top, 2 for an item in a top-level storage.
    deepest = std::max<std::size_t>(deepest, std::count(e.path.begin(), e.path.end(), '/'));
  }
  EXPECT_EQ(deepest, CompoundFile::kMaxStorageDepth);
}

// What a reader gets of a stream, or why it gets nothing: the same through a source as from
// memory. Checked whole, by its first bytes, and in parts.
struct StreamReads {
  // Failures are kept beside the data, so two readers are equal only when they also fail alike.
  std::vector<std::vector<std::uint8_t>> reads;
  std::vector<CfbError> errors;
  bool operator==(const StreamReads&) const = default;
};

StreamReads reads_of(const CompoundFile& cf, const vemra::formats::CfbEntry& entry) {
  StreamReads out;
  const auto keep = [&](auto result) {
    if (result)
      out.reads.emplace_back(result->begin(), result->end());
    else
      out.errors.push_back(result.error());
  };
  keep(cf.read_stream(entry));
  for (std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{700}}) {
    auto start = cf.stream_bytes(entry, limit);
    if (start)
      out.reads.emplace_back(start->bytes().begin(), start->bytes().end());
    else
      out.errors.push_back(start.error());
  }
  auto pieces = cf.stream_pieces(entry.path);
  if (!pieces) {
    out.errors.push_back(pieces.error());
    return out;
  }
  // Parts that start and end inside sectors and cross from one to the next.
  for (std::uint64_t at = 0; at < pieces->size(); at += 997) {
    // Steps of 997 and lengths of 1500 make neighbouring parts overlap by 503 bytes, and their
    // edges fall at changing places within sectors.
    auto part = pieces->copy(at, std::min<std::uint64_t>(1500, pieces->size() - at));
    // A failed part leaves the single byte 0xEE, which keeps its place in the list, so both
    // readers must fail at the same part.
    out.reads.push_back(part.value_or(std::vector<std::uint8_t>{0xEE}));
  }
  return out;
}

// The preview reads a compound file at positions instead of holding it whole: whatever the file
// holds, damaged or not, it must read the same as from memory.
TEST(CompoundFile, ReadsTheSameThroughASourceAsFromMemory) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (const char* file : {"formats/report.doc", "formats/budget.xls", "formats/slides.ppt"})
    cases.push_back({file, read_fixture(file)});
  cases.push_back({"4096-byte sectors", sample(12).bytes});
  // Damaged files count as well: those that don't open must give the same error, and those that do
  // open the same failed reads.
  for (const Damage& d : damage_cases()) {
    CfbImage img = sample();
    d.apply(img);
    cases.push_back({d.name, img.bytes});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto in_memory = CompoundFile::open(c.bytes);
    const BufferSource source(c.bytes);
    const auto read = CompoundFile::open(source);
    ASSERT_EQ(read.has_value(), in_memory.has_value());
    if (!read) {
      EXPECT_EQ(read.error(), in_memory.error());
      continue;
    }
    ASSERT_EQ(read->entries().size(), in_memory->entries().size());
    for (std::size_t i = 0; i < read->entries().size(); ++i) {
      const auto& entry = read->entries()[i];
      EXPECT_EQ(entry.path, in_memory->entries()[i].path);
      if (entry.kind == CfbEntryKind::Stream) {
        EXPECT_TRUE(reads_of(*read, entry) == reads_of(*in_memory, entry)) << entry.path;
      }
    }
  }
}

// Only the sectors a read needs are read: opening reads the header, the FAT, the directory and
// the mini FAT, and the first bytes of a stream read no more of it.
TEST(CompoundFile, ReadsOnlyTheSectorsItNeedsFromASource) {
  const std::vector<std::uint8_t> big = pattern(200'000, 5);
  const CfbImage img = build_cfb({CfbNode::stream(u"Big", big), CfbNode::stream(u"Small", "s")});
  const BufferSource source(img.bytes);
  auto cf = CompoundFile::open(source);
  ASSERT_TRUE(cf);
  // Opening takes seven sectors here: the header, four of FAT (Big alone has 391 sectors), one of
  // directory and one of mini FAT, 3584 bytes together. One sector more would reach 4096 and fail
  // the check.
  EXPECT_LT(source.bytes_read(), 8u * 512);
  const std::uint64_t opened = source.bytes_read();
  auto start = cf->stream_bytes("/Big", 12);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->bytes().size(), 12u);
  EXPECT_EQ(source.bytes_read(), opened + 12);
  auto part = cf->stream_pieces("/Big");
  ASSERT_TRUE(part);
  EXPECT_FALSE(part->view(0, 1)); // nothing of a source is in memory
  // One room reused for parts of several lengths: each read gives its own bytes exactly.
  vemra::ByteBuffer room;
  std::uint64_t read = opened + 12;
  // The lengths go down and up again: after 3000 bytes the room must shrink to 20, then grow to
  // 40000. All three parts start inside a sector.
  for (const auto& [at, length] :
       {std::pair<std::size_t, std::size_t>{150'000, 3000}, {7, 20}, {100'000, 40'000}}) {
    ASSERT_TRUE(part->copy_into(at, length, room)) << at;
    EXPECT_TRUE(std::equal(room.begin(), room.end(), big.begin() + at, big.begin() + at + length))
        << at;
    EXPECT_EQ(room.size(), length);
    // The total grows by the length alone, so a read is neither rounded up to whole sectors nor
    // done twice.
    read += length;
    EXPECT_EQ(source.bytes_read(), read);
  }
}

// A file cut short after it was opened: what lies past the cut fails as damage, what lies
// before it still reads.
TEST(CompoundFile, AFileCutShortUnderASourceGivesDamagedStreams) {
  const CfbImage img = sample();
  const std::vector<std::uint32_t>& chain = img.chains.at("/WordDocument");
  BufferSource source(img.bytes);
  auto cf = CompoundFile::open(source);
  ASSERT_TRUE(cf);
  // Done after opening, which needs the directory and the FAT near the end of the file. The stream
  // fills sectors 0 to 19, so the cut falls at sector 10, byte 5632, and leaves its first 5120
  // bytes readable.
  source.cut(img.sector_offset(chain[chain.size() / 2]));
  auto word = cf->read_stream("/WordDocument");
  ASSERT_FALSE(word);
  EXPECT_EQ(word.error(), CfbError::StreamDamaged);
  auto pieces = cf->stream_pieces("/WordDocument");
  // This succeeds although the directory and the FAT now lie past the cut, so it works from what
  // was read at opening. The stream's own bytes are fetched by copy, which is where the cut shows.
  ASSERT_TRUE(pieces);
  EXPECT_FALSE(pieces->copy(0, pieces->size()));
  EXPECT_TRUE(pieces->copy(0, 512));
  auto start = cf->stream_bytes("/WordDocument", 100);
  ASSERT_TRUE(start);
  const std::vector<std::uint8_t> word_bytes = pattern(10000, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(start->bytes().begin(), start->bytes().end()),
            std::vector<std::uint8_t>(word_bytes.begin(), word_bytes.begin() + 100));
}

} // namespace
