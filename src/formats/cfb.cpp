// Compound-file (MS-CFB) reader: header, DIFAT and FAT, directory tree, mini FAT and streams.
#include "formats/cfb.h"

#include <algorithm>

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

struct RawEntry {
  std::u16string name;
  std::uint8_t type = 0;
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  std::uint32_t start = 0;
  std::uint64_t size = 0;
};

} // namespace

std::optional<Bytes> CompoundFile::sector(std::uint32_t index) const {
  if (index >= sector_count_)
    return std::nullopt;
  const std::uint64_t offset = (static_cast<std::uint64_t>(index) + 1) << sector_shift_;
  const std::uint64_t length = std::min<std::uint64_t>(sector_size_, file_.size() - offset);
  return file_.bytes(offset, length);
}

vemra::expected<std::vector<std::uint32_t>, CfbError>
CompoundFile::chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                    std::uint64_t limit) const {
  std::vector<std::uint32_t> out;
  std::uint32_t at = start;
  // A chain longer than the table has entries must revisit one of them.
  const std::uint64_t bound = std::min<std::uint64_t>(limit, table.size());
  while (out.size() < bound && at != kEndOfChain) {
    if (at >= table.size())
      return fail(CfbError::Damaged);
    out.push_back(at);
    at = table[at];
  }
  if (out.size() < limit && at != kEndOfChain)
    return fail(CfbError::Damaged); // looped
  if (has_repeat(out))
    return fail(CfbError::Damaged);
  return out;
}

vemra::expected<CompoundFile, CfbError> CompoundFile::open(Bytes bytes) {
  CompoundFile cf;
  cf.file_ = ByteReader(bytes);
  const ByteReader& h = cf.file_;
  if (h.size() < kHeaderBytes)
    return fail(CfbError::NotCompoundFile);
  for (int i = 0; i < 8; ++i) {
    if (bytes[i] != kSignature[i])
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
  if (h.size() > cf.sector_size_) {
    const std::uint64_t after = h.size() - cf.sector_size_;
    cf.sector_count_ = std::min<std::uint64_t>((after + cf.sector_size_ - 1) / cf.sector_size_,
                                               static_cast<std::uint64_t>(kMaxRegularSector) + 1);
  }
  if (auto r = cf.load_fat(); !r)
    return fail(r.error());
  if (auto r = cf.load_directory(); !r)
    return fail(r.error());
  cf.mini_ok_ = cf.load_mini_fat().has_value();
  return cf;
}

vemra::expected<void, CfbError> CompoundFile::load_fat() {
  // The FAT cannot have more sectors than the file.
  const std::uint64_t wanted = std::min<std::uint64_t>(fat_sectors_, sector_count_);
  std::vector<std::uint32_t> fat_ids;
  fat_ids.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, kHeaderDifatEntries)));
  auto take = [&](std::uint32_t id) {
    if (fat_ids.size() < wanted && id <= kMaxRegularSector)
      fat_ids.push_back(id);
  };
  for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i)
    take(*file_.u32(76 + 4 * i));

  // DIFAT sectors: each holds sector_size/4 - 1 FAT sector ids and the next DIFAT sector.
  std::vector<std::uint32_t> difat_seen;
  std::uint32_t at = first_difat_sector_;
  const std::uint32_t per_sector = sector_size_ / 4 - 1;
  while (fat_ids.size() < wanted && at <= kMaxRegularSector) {
    if (difat_seen.size() >= sector_count_)
      return fail(CfbError::Damaged);
    difat_seen.push_back(at);
    auto data = sector(at);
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
  fat_.assign(fat_ids.size() * per_fat, kFreeSector);
  for (std::size_t k = 0; k < fat_ids.size(); ++k) {
    auto data = sector(fat_ids[k]);
    if (!data)
      continue;
    ByteReader r(*data);
    for (std::uint32_t i = 0; i < per_fat && r.has(4 * i, 4); ++i) {
      fat_[k * per_fat + i] = *r.u32(4 * i);
    }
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
  for (std::uint32_t s : *dir_chain) {
    if (raw.size() >= kMaxDirectoryEntries)
      break; // entries past the cap stay unreachable
    auto data = sector(s);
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
  for (std::uint32_t s : *table_chain) {
    auto data = sector(s);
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
  if (copied_)
    return std::move(copy_);
  return std::vector<std::uint8_t>(view_.begin(), view_.end());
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

vemra::expected<std::vector<Bytes>, CfbError> CompoundFile::runs_of(const CfbEntry& entry,
                                                                    std::uint64_t limit) const {
  if (entry.kind != CfbEntryKind::Stream)
    return fail(CfbError::NotFound);
  const std::uint64_t size = entry.size;
  std::vector<Bytes> runs;
  if (size == 0)
    return runs;
  const bool mini = size < kMiniStreamCutoff;
  const std::uint64_t unit = mini ? mini_sector_size_ : sector_size_;
  const std::uint64_t needed = (size + unit - 1) / unit;
  // Bounded by what the file can hold before anything is allocated.
  if (mini ? (!mini_ok_ || needed > mini_fat_.size()) : needed > sector_count_) {
    return fail(CfbError::StreamDamaged);
  }
  auto ids = chain(mini ? mini_fat_ : fat_, entry.start, needed);
  if (!ids || ids->size() < needed)
    return fail(CfbError::StreamDamaged);
  // A piece that starts where the one before it ended lengthens that run. Pieces past the limit
  // are only checked.
  const std::uint64_t kept = std::min(size, limit);
  std::uint64_t done = 0;
  for (std::uint32_t id : *ids) {
    const std::uint64_t want = std::min<std::uint64_t>(unit, size - done);
    std::optional<Bytes> piece;
    if (mini) {
      const std::uint64_t at = static_cast<std::uint64_t>(id) << kMiniSectorShift;
      const std::uint64_t host = at >> sector_shift_;
      if (host >= mini_stream_sectors_.size() || at + want > mini_stream_size_) {
        return fail(CfbError::StreamDamaged);
      }
      auto data = sector(mini_stream_sectors_[static_cast<std::size_t>(host)]);
      if (data)
        piece = ByteReader(*data).bytes(at & (sector_size_ - 1), want);
    } else if (auto data = sector(id)) {
      piece = ByteReader(*data).bytes(0, want);
    }
    if (!piece)
      return fail(CfbError::StreamDamaged);
    if (done < kept) {
      const Bytes part = piece->first(
          static_cast<std::size_t>(std::min<std::uint64_t>(piece->size(), kept - done)));
      if (!runs.empty() && runs.back().data() + runs.back().size() == part.data())
        runs.back() = Bytes(runs.back().data(), runs.back().size() + part.size());
      else
        runs.push_back(part);
    }
    done += piece->size();
  }
  return runs;
}

vemra::expected<StreamBytes, CfbError> CompoundFile::stream_bytes(const CfbEntry& entry,
                                                                  std::uint64_t limit) const {
  auto runs = runs_of(entry, limit);
  if (!runs)
    return fail(runs.error());
  // One run is a view of the file; more are put together.
  if (runs->empty())
    return StreamBytes();
  if (runs->size() == 1)
    return StreamBytes(runs->front());
  std::uint64_t total = 0;
  for (const Bytes& run : *runs)
    total += run.size();
  std::vector<std::uint8_t> copy;
  copy.reserve(static_cast<std::size_t>(total));
  // A long stream's copy is fresh memory filled whole: its pages are taken at once.
  prepare_fresh_pages(copy.data(), copy.capacity());
  for (const Bytes& run : *runs)
    copy.insert(copy.end(), run.begin(), run.end());
  return StreamBytes(std::move(copy));
}

vemra::expected<StreamPieces, CfbError> CompoundFile::stream_pieces(std::string_view path) const {
  const CfbEntry* e = find(path);
  if (!e || e->kind != CfbEntryKind::Stream)
    return fail(CfbError::NotFound);
  auto runs = runs_of(*e, kWholeStream);
  if (!runs)
    return fail(runs.error());
  return StreamPieces(std::move(*runs));
}

StreamPieces::StreamPieces(std::vector<Bytes> runs) : runs_(std::move(runs)) {
  starts_.reserve(runs_.size());
  for (const Bytes& run : runs_) {
    starts_.push_back(size_);
    size_ += run.size();
  }
}

std::optional<Bytes> StreamPieces::view(std::uint64_t offset, std::uint64_t length) const {
  if (offset > size_ || length > size_ - offset)
    return std::nullopt;
  if (length == 0)
    return Bytes();
  // The last run starting at or before the offset.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const auto index = static_cast<std::size_t>(after - starts_.begin()) - 1;
  const std::uint64_t inside = offset - starts_[index];
  if (length > runs_[index].size() - inside)
    return std::nullopt;
  return runs_[index].subspan(static_cast<std::size_t>(inside), static_cast<std::size_t>(length));
}

std::optional<std::vector<std::uint8_t>> StreamPieces::copy(std::uint64_t offset,
                                                            std::uint64_t length) const {
  if (offset > size_ || length > size_ - offset)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(length));
  auto index = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                        starts_.begin());
  std::uint64_t at = offset;
  while (out.size() < length && index > 0 && index - 1 < runs_.size()) {
    const Bytes run = runs_[index - 1];
    const std::uint64_t inside = at - starts_[index - 1];
    const std::uint64_t take = std::min<std::uint64_t>(run.size() - inside, length - out.size());
    out.insert(out.end(), run.begin() + static_cast<std::ptrdiff_t>(inside),
               run.begin() + static_cast<std::ptrdiff_t>(inside + take));
    at += take;
    ++index;
  }
  return out;
}

} // namespace vemra::formats
