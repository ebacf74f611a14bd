// Compound-file (MS-CFB) reader: header, DIFAT and FAT, directory tree, mini FAT and streams.
#include "formats/cfb.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/fresh_pages.h"
#include "base/utf8.h"
#include "formats/text_decoding.h"

namespace vemra::formats {

namespace {

// Fixed values of the format.
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint64_t kHeaderBytes = 512; // the header proper; v4 pads it to 4096
constexpr std::uint32_t kHeaderDifatEntries = 109;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kDirEntryBytes = 128;
constexpr std::uint32_t kMiniSectorShift = 6;
// FAT sectors that follow each other in the file are read from a source together, up to this
// many at once (a 512-byte sector's FAT maps 64 KiB of the file).
constexpr std::uint32_t kMaxFatSectorsPerRead = 64;
// Office files hold tens of entries; a directory of this many is damage, and capping it bounds the
// memory a hostile directory chain can make us spend.
constexpr std::size_t kMaxDirectoryEntries = 1 << 18;

// Directory entry object types.
constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

vemra::unexpected<CfbError> fail(CfbError e) {
  return vemra::unexpected<CfbError>(e);
}

// The upper-case form MS-CFB compares names by (simple mappings of the common alphabets).
char16_t fold(char16_t c) {
  if (c >= u'a' && c <= u'z')
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
    return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF)
    return 0x178;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F)
    return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F)
    return static_cast<char16_t>(c - 0x50);
  return c;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i]))
      return false;
  }
  return true;
}

// UTF-8 text as UTF-16 units; nothing when the text is not well-formed UTF-8.
std::optional<std::u16string> to_utf16(std::string_view text) {
  if (!is_valid_utf8(as_bytes(text)))
    return std::nullopt;
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    char32_t c;
    std::size_t n;
    if (b0 < 0x80) {
      c = b0, n = 1;
    } else if (b0 < 0xE0) {
      c = b0 & 0x1F, n = 2;
    } else if (b0 < 0xF0) {
      c = b0 & 0x0F, n = 3;
    } else {
      c = b0 & 0x07, n = 4;
    }
    for (std::size_t k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    i += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// True when the list holds some value twice (a chain that visits a sector again loops).
bool has_repeat(std::vector<std::uint32_t> ids) {
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

// Walks the chain of `table` from `start` through at most `limit` sectors, handing each to
// `visit`; the number of sectors walked. A sector past the table or met twice is damage (a chain
// longer than the table has entries must revisit one), and so is a chain that goes on past a
// limit beyond the table's size. `visit` returns false to stop the walk as damage.
template <class Visit>
vemra::expected<std::uint64_t, CfbError> walk_chain(const std::vector<std::uint32_t>& table,
                                                    std::uint32_t start, std::uint64_t limit,
                                                    Visit&& visit) {
  std::vector<bool> seen(table.size(), false);
  std::uint32_t at = start;
  std::uint64_t walked = 0;
  const std::uint64_t bound = std::min<std::uint64_t>(limit, table.size());
  while (walked < bound && at != kEndOfChain) {
    if (at >= table.size() || seen[at] || !visit(at))
      return fail(CfbError::Damaged);
    seen[at] = true;
    ++walked;
    at = table[at];
  }
  if (walked < limit && at != kEndOfChain)
    return fail(CfbError::Damaged); // looped
  return walked;
}

struct RawEntry {
  std::u16string name;
  std::uint8_t type = 0;
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  std::uint32_t start = 0;
  std::uint64_t size = 0;
};

} // namespace

std::optional<Bytes> CompoundFile::file_bytes(FileRange range,
                                              std::vector<std::uint8_t>& room) const {
  if (!source_)
    return file_.bytes(range.offset, range.length);
  if (range.offset > file_size_ || range.length > file_size_ - range.offset)
    return std::nullopt;
  room.resize(static_cast<std::size_t>(range.length));
  if (!source_->read_at(range.offset, room))
    return std::nullopt;
  return Bytes(room);
}

std::optional<Bytes> CompoundFile::sectors(std::uint32_t first, std::uint32_t count,
                                           std::vector<std::uint8_t>& room) const {
  if (first >= sector_count_ || count > sector_count_ - first)
    return std::nullopt;
  const std::uint64_t offset = (static_cast<std::uint64_t>(first) + 1) << sector_shift_;
  const std::uint64_t length =
      std::min<std::uint64_t>(std::uint64_t{count} << sector_shift_, file_size_ - offset);
  return file_bytes({offset, length}, room);
}

vemra::expected<std::vector<std::uint32_t>, CfbError>
CompoundFile::chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                    std::uint64_t limit) const {
  std::vector<std::uint32_t> out;
  const auto walked = walk_chain(table, start, limit, [&](std::uint32_t id) {
    out.push_back(id);
    return true;
  });
  if (!walked)
    return fail(walked.error());
  return out;
}

vemra::expected<CompoundFile, CfbError> CompoundFile::open(Bytes bytes) {
  CompoundFile cf;
  cf.file_ = ByteReader(bytes);
  cf.file_size_ = bytes.size();
  return load(std::move(cf), bytes.first(std::min<std::size_t>(bytes.size(), kHeaderBytes)));
}

vemra::expected<CompoundFile, CfbError> CompoundFile::open(const RandomAccessSource& source) {
  CompoundFile cf;
  cf.source_ = &source;
  cf.file_size_ = source.size();
  std::array<std::uint8_t, kHeaderBytes> header{};
  if (cf.file_size_ < kHeaderBytes)
    return fail(CfbError::NotCompoundFile);
  if (!source.read_at(0, header))
    return fail(CfbError::Damaged);
  return load(std::move(cf), header);
}

vemra::expected<CompoundFile, CfbError> CompoundFile::load(CompoundFile cf, Bytes header) {
  const ByteReader h(header);
  if (h.size() < kHeaderBytes)
    return fail(CfbError::NotCompoundFile);
  for (int i = 0; i < 8; ++i) {
    if (header[i] != kSignature[i])
      return fail(CfbError::NotCompoundFile);
  }
  cf.major_version_ = *h.u16(26);
  const std::uint16_t shift = *h.u16(30);
  if (shift != 9 && shift != 12)
    return fail(CfbError::NotCompoundFile);
  if (*h.u16(32) != kMiniSectorShift)
    return fail(CfbError::NotCompoundFile);
  cf.sector_shift_ = shift;
  cf.sector_size_ = 1u << shift;
  cf.fat_sectors_ = *h.u32(44);
  cf.first_dir_sector_ = *h.u32(48);
  cf.first_mini_fat_sector_ = *h.u32(60);
  cf.mini_fat_sectors_ = *h.u32(64);
  cf.first_difat_sector_ = *h.u32(68);
  cf.difat_sectors_ = *h.u32(72);
  if (cf.file_size_ > cf.sector_size_) {
    const std::uint64_t after = cf.file_size_ - cf.sector_size_;
    cf.sector_count_ = std::min<std::uint64_t>((after + cf.sector_size_ - 1) / cf.sector_size_,
                                               static_cast<std::uint64_t>(kMaxRegularSector) + 1);
  }
  if (auto r = cf.load_fat(h); !r)
    return fail(r.error());
  if (auto r = cf.load_directory(); !r)
    return fail(r.error());
  cf.mini_ok_ = cf.load_mini_fat().has_value();
  return cf;
}

vemra::expected<void, CfbError> CompoundFile::load_fat(const ByteReader& header) {
  // The FAT cannot have more sectors than the file.
  const std::uint64_t wanted = std::min<std::uint64_t>(fat_sectors_, sector_count_);
  std::vector<std::uint32_t> fat_ids;
  fat_ids.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, kHeaderDifatEntries)));
  auto take = [&](std::uint32_t id) {
    if (fat_ids.size() < wanted && id <= kMaxRegularSector)
      fat_ids.push_back(id);
  };
  for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i)
    take(*header.u32(76 + 4 * i));

  // DIFAT sectors: each holds sector_size/4 - 1 FAT sector ids and the next DIFAT sector.
  std::vector<std::uint8_t> room; // where a source's sectors are read
  std::vector<std::uint32_t> difat_seen;
  std::uint32_t at = first_difat_sector_;
  const std::uint32_t per_sector = sector_size_ / 4 - 1;
  while (fat_ids.size() < wanted && at <= kMaxRegularSector) {
    if (difat_seen.size() >= sector_count_)
      return fail(CfbError::Damaged);
    difat_seen.push_back(at);
    auto data = sectors(at, 1, room);
    if (!data || data->size() < sector_size_)
      return fail(CfbError::Damaged);
    ByteReader r(*data);
    for (std::uint32_t i = 0; i < per_sector; ++i)
      take(*r.u32(4 * i));
    at = *r.u32(4 * per_sector);
  }
  if (has_repeat(difat_seen))
    return fail(CfbError::Damaged);
  if (fat_ids.empty())
    return fail(CfbError::Damaged);

  // A FAT sector past the end of a truncated file reads as free sectors: chains that need it fail
  // when they are read, the rest of the file stays readable.
  const std::uint32_t per_fat = sector_size_ / 4;
  // A large file's FAT is fresh memory filled whole: its pages are taken at once.
  fat_.reserve(fat_ids.size() * per_fat);
  prepare_fresh_pages(fat_.data(), fat_.capacity() * sizeof(std::uint32_t));
  fat_.assign(fat_ids.size() * per_fat, kFreeSector);
  for (std::size_t k = 0; k < fat_ids.size();) {
    // FAT sectors that follow each other in the file are taken in one piece.
    std::uint32_t count = 1;
    while (count < kMaxFatSectorsPerRead && k + count < fat_ids.size() &&
           fat_ids[k + count] == std::uint64_t{fat_ids[k]} + count &&
           std::uint64_t{fat_ids[k]} + count < sector_count_)
      ++count;
    auto data = sectors(fat_ids[k], count, room);
    if (!data) {
      k += count;
      continue;
    }
    ByteReader r(*data);
    for (std::uint64_t i = 0; i < std::uint64_t{count} * per_fat && r.has(4 * i, 4); ++i)
      fat_[k * per_fat + i] = *r.u32(4 * i);
    k += count;
  }
  // Only sectors that exist can be chained to.
  if (fat_.size() > sector_count_)
    fat_.resize(static_cast<std::size_t>(sector_count_));
  return {};
}

vemra::expected<void, CfbError> CompoundFile::load_directory() {
  auto dir_chain = chain(fat_, first_dir_sector_, sector_count_);
  if (!dir_chain)
    return fail(dir_chain.error());
  std::vector<RawEntry> raw;
  std::vector<std::uint8_t> room;
  for (std::uint32_t s : *dir_chain) {
    if (raw.size() >= kMaxDirectoryEntries)
      break; // entries past the cap stay unreachable
    auto data = sectors(s, 1, room);
    if (!data)
      return fail(CfbError::Damaged);
    ByteReader r(*data);
    for (std::uint64_t off = 0; r.has(off, kDirEntryBytes); off += kDirEntryBytes) {
      RawEntry e;
      const std::uint16_t name_bytes = std::min<std::uint16_t>(*r.u16(off + 64), 64);
      const std::uint16_t units = name_bytes >= 2 ? name_bytes / 2 - 1 : 0;
      for (std::uint16_t i = 0; i < units; ++i)
        e.name.push_back(static_cast<char16_t>(*r.u16(off + 2 * i)));
      e.type = *r.u8(off + 66);
      e.left = *r.u32(off + 68);
      e.right = *r.u32(off + 72);
      e.child = *r.u32(off + 76);
      e.start = *r.u32(off + 116);
      e.size = *r.u64(off + 120);
      // Version 3 files keep only 32 bits of size; writers leave garbage in the rest.
      if (major_version_ < 4 || sector_size_ == 512)
        e.size &= 0xFFFFFFFFu;
      raw.push_back(std::move(e));
    }
  }
  if (raw.empty() || raw[0].type != kTypeRoot)
    return fail(CfbError::Damaged);

  std::vector<std::uint8_t> seen(raw.size(), 0);
  seen[0] = 1;
  // In-order walk of one storage's sibling tree; a node met twice means the tree loops.
  auto children = [&](std::uint32_t first, std::vector<std::uint32_t>& out) -> bool {
    std::vector<std::uint32_t> stack;
    std::uint32_t at = first;
    while (true) {
      while (at != kNoStream && at < raw.size()) {
        if (seen[at])
          return false;
        seen[at] = 1;
        stack.push_back(at);
        at = raw[at].left;
      }
      if (stack.empty())
        return true;
      const std::uint32_t node = stack.back();
      stack.pop_back();
      if (raw[node].type == kTypeStorage || raw[node].type == kTypeStream)
        out.push_back(node);
      at = raw[node].right;
    }
  };

  CfbEntry root;
  root.path = "/";
  root.name = raw[0].name;
  root.kind = CfbEntryKind::Root;
  root.size = raw[0].size;
  root.start = raw[0].start;
  entries_.push_back(root);

  // Depth-first over storages, each storage followed by its contents.
  struct Pending {
    std::uint32_t id;
    std::uint32_t parent;
    std::string path;
    std::uint32_t depth;
  };
  std::vector<Pending> pending{{0, 0, "", 0}};
  while (!pending.empty()) {
    Pending p = std::move(pending.back());
    pending.pop_back();
    if (p.id != 0) {
      const RawEntry& e = raw[p.id];
      CfbEntry out;
      out.path = p.path;
      out.name = e.name;
      out.kind = e.type == kTypeStorage ? CfbEntryKind::Storage : CfbEntryKind::Stream;
      out.size = out.kind == CfbEntryKind::Stream ? e.size : 0;
      out.start = e.start;
      out.id = p.id;
      out.parent = p.parent;
      entries_.push_back(std::move(out));
      if (e.type != kTypeStorage)
        continue;
    }
    if (p.depth >= kMaxStorageDepth)
      continue; // deeper contents are left out
    std::vector<std::uint32_t> kids;
    if (!children(raw[p.id].child, kids))
      return fail(CfbError::Damaged);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      pending.push_back({*it, p.id, p.path + "/" + utf16_to_utf8(raw[*it].name), p.depth + 1});
    }
  }
  return {};
}

vemra::expected<void, CfbError> CompoundFile::load_mini_fat() {
  const CfbEntry& root = entries_.front();
  mini_stream_size_ = root.size;
  if (mini_stream_size_ == 0)
    return {};
  const std::uint64_t needed = (mini_stream_size_ + sector_size_ - 1) / sector_size_;
  if (needed > sector_count_)
    return fail(CfbError::Damaged);
  auto stream_chain = chain(fat_, root.start, needed);
  if (!stream_chain)
    return fail(stream_chain.error());
  mini_stream_sectors_ = std::move(*stream_chain);

  auto table_chain = chain(fat_, first_mini_fat_sector_, sector_count_);
  if (!table_chain)
    return fail(table_chain.error());
  const std::uint32_t per_sector = sector_size_ / 4;
  const std::uint64_t mini_sectors = mini_stream_size_ >> kMiniSectorShift;
  std::vector<std::uint8_t> room;
  for (std::uint32_t s : *table_chain) {
    auto data = sectors(s, 1, room);
    if (!data)
      return fail(CfbError::Damaged);
    ByteReader r(*data);
    for (std::uint32_t i = 0; i < per_sector && r.has(4 * i, 4); ++i)
      mini_fat_.push_back(*r.u32(4 * i));
    if (mini_fat_.size() >= mini_sectors)
      break;
  }
  if (mini_fat_.size() > mini_sectors)
    mini_fat_.resize(static_cast<std::size_t>(mini_sectors));
  return {};
}

const CfbEntry* CompoundFile::find(std::string_view path) const {
  if (path.empty() || path.front() != '/')
    return nullptr;
  if (path == "/")
    return &entries_.front();
  std::uint32_t storage = 0; // directory id of the current storage
  const CfbEntry* found = nullptr;
  std::string_view rest = path.substr(1);
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty())
      return nullptr;
    auto name = to_utf16(part);
    if (!name)
      return nullptr;
    found = nullptr;
    for (const CfbEntry& e : entries_) {
      if (e.kind != CfbEntryKind::Root && e.parent == storage && same_name(e.name, *name)) {
        found = &e;
        break;
      }
    }
    if (!found)
      return nullptr;
    if (slash == std::string_view::npos)
      return found;
    if (found->kind != CfbEntryKind::Storage)
      return nullptr;
    storage = found->id;
    rest = rest.substr(slash + 1);
  }
}

bool CompoundFile::has_stream(std::string_view path) const {
  const CfbEntry* e = find(path);
  return e && e->kind == CfbEntryKind::Stream;
}

std::vector<std::uint8_t> StreamBytes::take() {
  if (held_ == kCopy)
    return std::move(copy_);
  const Bytes held = bytes();
  return std::vector<std::uint8_t>(held.begin(), held.end());
}

vemra::expected<std::vector<std::uint8_t>, CfbError>
CompoundFile::read_stream(std::string_view path) const {
  auto bytes = stream_bytes(path);
  if (!bytes)
    return fail(bytes.error());
  return bytes->take();
}

vemra::expected<std::vector<std::uint8_t>, CfbError>
CompoundFile::read_stream(const CfbEntry& entry) const {
  auto bytes = stream_bytes(entry);
  if (!bytes)
    return fail(bytes.error());
  return bytes->take();
}

vemra::expected<StreamBytes, CfbError> CompoundFile::stream_bytes(std::string_view path,
                                                                  std::uint64_t limit) const {
  const CfbEntry* e = find(path);
  if (!e || e->kind != CfbEntryKind::Stream)
    return fail(CfbError::NotFound);
  return stream_bytes(*e, limit);
}

vemra::expected<std::vector<FileRange>, CfbError> CompoundFile::runs_of(const CfbEntry& entry,
                                                                        std::uint64_t limit) const {
  if (entry.kind != CfbEntryKind::Stream)
    return fail(CfbError::NotFound);
  const std::uint64_t size = entry.size;
  std::vector<FileRange> runs;
  if (size == 0)
    return runs;
  const bool mini = size < kMiniStreamCutoff;
  const std::uint64_t unit = mini ? mini_sector_size_ : sector_size_;
  const std::uint64_t needed = (size + unit - 1) / unit;
  // Bounded by what the file can hold before anything is allocated.
  if (mini ? (!mini_ok_ || needed > mini_fat_.size()) : needed > sector_count_) {
    return fail(CfbError::StreamDamaged);
  }
  // A piece that starts where the one before it ended lengthens that run. Pieces past the limit
  // are only checked.
  const std::uint64_t kept = std::min(size, limit);
  std::uint64_t done = 0;
  const auto piece = [&](std::uint32_t id) {
    const std::uint64_t want = std::min<std::uint64_t>(unit, size - done);
    // Where the piece lies in the file: a mini sector lies inside one sector of the mini stream.
    std::uint64_t offset = 0;
    if (mini) {
      const std::uint64_t at = static_cast<std::uint64_t>(id) << kMiniSectorShift;
      const std::uint64_t host = at >> sector_shift_;
      if (host >= mini_stream_sectors_.size() || at + want > mini_stream_size_)
        return false;
      const std::uint32_t sector = mini_stream_sectors_[static_cast<std::size_t>(host)];
      if (sector >= sector_count_)
        return false;
      offset = ((std::uint64_t{sector} + 1) << sector_shift_) + (at & (sector_size_ - 1));
    } else {
      offset = (std::uint64_t{id} + 1) << sector_shift_;
    }
    if (offset > file_size_ || want > file_size_ - offset)
      return false;
    if (done < kept) {
      const std::uint64_t part = std::min(want, kept - done);
      if (!runs.empty() && runs.back().offset + runs.back().length == offset)
        runs.back().length += part;
      else
        runs.push_back({offset, part});
    }
    done += want;
    return true;
  };
  const auto walked = walk_chain(mini ? mini_fat_ : fat_, entry.start, needed, piece);
  if (!walked || *walked < needed)
    return fail(CfbError::StreamDamaged);
  return runs;
}

vemra::expected<StreamBytes, CfbError> CompoundFile::stream_bytes(const CfbEntry& entry,
                                                                  std::uint64_t limit) const {
  auto runs = runs_of(entry, limit);
  if (!runs)
    return fail(runs.error());
  if (runs->empty())
    return StreamBytes();
  // One run in memory is a view of the file; more, or any read from a source, are put together.
  if (runs->size() == 1 && !source_)
    return StreamBytes(*file_.bytes(runs->front().offset, runs->front().length));
  std::uint64_t total = 0;
  for (const FileRange& run : *runs)
    total += run.length;
  if (source_) {
    ByteBuffer read;
    if (!pieces_of(*runs).copy_into(0, total, read))
      return fail(CfbError::StreamDamaged);
    return StreamBytes(std::move(read));
  }
  std::vector<std::uint8_t> copy;
  copy.reserve(static_cast<std::size_t>(total));
  // A long stream's copy is fresh memory filled whole: its pages are taken at once.
  prepare_fresh_pages(copy.data(), copy.capacity());
  for (const FileRange& run : *runs) {
    const Bytes bytes = *file_.bytes(run.offset, run.length);
    copy.insert(copy.end(), bytes.begin(), bytes.end());
  }
  return StreamBytes(std::move(copy));
}

vemra::expected<StreamPieces, CfbError> CompoundFile::stream_pieces(std::string_view path) const {
  const CfbEntry* e = find(path);
  if (!e || e->kind != CfbEntryKind::Stream)
    return fail(CfbError::NotFound);
  auto runs = runs_of(*e, kWholeStream);
  if (!runs)
    return fail(runs.error());
  return pieces_of(*runs);
}

StreamPieces CompoundFile::pieces_of(const std::vector<FileRange>& runs) const {
  if (source_)
    return StreamPieces(*source_, runs);
  std::vector<Bytes> views;
  views.reserve(runs.size());
  for (const FileRange& run : runs)
    views.push_back(*file_.bytes(run.offset, run.length));
  return StreamPieces(std::move(views));
}

StreamPieces::StreamPieces(std::vector<Bytes> runs) {
  runs_.reserve(runs.size());
  starts_.reserve(runs.size());
  for (const Bytes& run : runs) {
    starts_.push_back(size_);
    runs_.push_back({run.data(), 0, run.size()});
    size_ += run.size();
  }
}

StreamPieces::StreamPieces(const RandomAccessSource& source, const std::vector<FileRange>& runs)
    : source_(&source) {
  runs_.reserve(runs.size());
  starts_.reserve(runs.size());
  for (const FileRange& run : runs) {
    starts_.push_back(size_);
    runs_.push_back({nullptr, run.offset, run.length});
    size_ += run.length;
  }
}

std::optional<Bytes> StreamPieces::view(std::uint64_t offset, std::uint64_t length) const {
  if (offset > size_ || length > size_ - offset)
    return std::nullopt;
  if (length == 0)
    return Bytes();
  // The last run starting at or before the offset.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const Run& run = runs_[static_cast<std::size_t>(after - starts_.begin()) - 1];
  const std::uint64_t inside = offset - *(after - 1);
  if (!run.bytes || length > run.size - inside)
    return std::nullopt;
  return Bytes(run.bytes + inside, static_cast<std::size_t>(length));
}

std::optional<std::vector<std::uint8_t>> StreamPieces::copy(std::uint64_t offset,
                                                            std::uint64_t length) const {
  if (offset > size_ || length > size_ - offset)
    return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  if (!read(offset, out))
    return std::nullopt;
  return out;
}

bool StreamPieces::copy_into(std::uint64_t offset, std::uint64_t length, ByteBuffer& out) const {
  if (offset > size_ || length > size_ - offset)
    return false;
  if (out.capacity() < length) {
    // Fresh room filled whole: its pages are taken at once.
    ByteBuffer room;
    room.reserve(static_cast<std::size_t>(length));
    prepare_fresh_pages(room.data(), room.capacity());
    out = std::move(room);
  }
  out.resize(static_cast<std::size_t>(length));
  return read(offset, out);
}

bool StreamPieces::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  const std::uint64_t length = out.size();
  if (offset > size_ || length > size_ - offset)
    return false;
  auto index = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                        starts_.begin());
  std::uint64_t done = 0;
  while (done < length && index > 0 && index - 1 < runs_.size()) {
    const Run& run = runs_[index - 1];
    const std::uint64_t inside = offset + done - starts_[index - 1];
    const auto take = static_cast<std::size_t>(std::min(run.size - inside, length - done));
    if (run.bytes)
      std::memcpy(out.data() + done, run.bytes + inside, take);
    else if (!source_->read_at(run.at + inside, out.subspan(static_cast<std::size_t>(done), take)))
      return false;
    done += take;
    ++index;
  }
  return done == length;
}

} // namespace vemra::formats
