// ZIP archives on libzip (see zip.h).
#include "formats/zip.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

namespace vemra::formats {

namespace {

vemra::unexpected<ZipError> fail(ZipError e) {
  return vemra::unexpected<ZipError>(e);
}

// Record sizes and signatures of the end of the central directory.
constexpr std::uint64_t kEndRecordBytes = 22;
constexpr std::uint64_t kMaxCommentBytes = 65535;
constexpr std::uint64_t kZip64LocatorBytes = 20;
constexpr std::uint64_t kMinCentralEntryBytes = 46;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint64_t kLocalHeaderBytes = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kAbsent32 = 0xFFFFFFFF;

// A ZIP64 end record may claim up to 2^64 entries, and a ZIP library may size its entry table from
// that count before it reads one entry. A count that cannot fit in the file (every entry takes 46
// bytes at least) is refused here, so no library version can be made to allocate from it.
bool entry_counts_fit(Bytes bytes) {
  ByteReader r(bytes);
  const std::uint64_t size = r.size();
  if (size < kEndRecordBytes)
    return true; // libzip refuses it itself
  const std::uint64_t lowest =
      size > kEndRecordBytes + kMaxCommentBytes ? size - kEndRecordBytes - kMaxCommentBytes : 0;
  for (std::uint64_t e = size - kEndRecordBytes + 1; e-- > lowest;) {
    if (r.u32(e) != kEndSignature)
      continue;
    if (e < kZip64LocatorBytes || r.u32(e - kZip64LocatorBytes) != kZip64LocatorSignature)
      continue;
    auto end64 = r.u64(e - kZip64LocatorBytes + 8);
    if (!end64 || r.u32(*end64) != kZip64EndSignature)
      continue;
    for (std::uint64_t field : {24u, 32u}) { // entries on this disk, entries in total
      auto count = r.u64(*end64 + field);
      if (count && *count > size / kMinCentralEntryBytes)
        return false;
    }
  }
  return true;
}

// Where an archive's central directory lies, as its end records say.
struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};

std::optional<Directory> find_directory(const ByteReader& r) {
  const std::uint64_t size = r.size();
  if (size < kEndRecordBytes)
    return std::nullopt;
  const std::uint64_t lowest =
      size > kEndRecordBytes + kMaxCommentBytes ? size - kEndRecordBytes - kMaxCommentBytes : 0;
  for (std::uint64_t e = size - kEndRecordBytes + 1; e-- > lowest;) {
    if (r.u32(e) != kEndSignature)
      continue;
    Directory d{*r.u32(e + 16), *r.u32(e + 12), *r.u16(e + 10)};
    if (e >= kZip64LocatorBytes && r.u32(e - kZip64LocatorBytes) == kZip64LocatorSignature) {
      auto end64 = r.u64(e - kZip64LocatorBytes + 8);
      if (end64 && r.u32(*end64) == kZip64EndSignature && r.has(*end64, 56))
        d = Directory{*r.u64(*end64 + 48), *r.u64(*end64 + 40), *r.u64(*end64 + 32)};
    }
    return d;
  }
  return std::nullopt;
}

// The 64-bit values of a central entry's ZIP64 extra field replace, in order, those of its
// 32-bit fields that hold the all-ones marker.
void apply_zip64_extra(Bytes extra, std::uint64_t& uncompressed, std::uint64_t& compressed,
                       std::uint64_t& offset) {
  ByteReader x(extra);
  for (std::uint64_t at = 0; x.has(at, 4);) {
    const std::uint16_t id = *x.u16(at);
    const std::uint16_t length = *x.u16(at + 2);
    if (id == kZip64ExtraId) {
      std::uint64_t field = at + 4;
      for (std::uint64_t* value : {&uncompressed, &compressed, &offset}) {
        if (*value != kAbsent32)
          continue;
        auto wide = x.u64(field);
        if (!wide || field + 8 > at + 4 + length)
          return;
        *value = *wide;
        field += 8;
      }
      return;
    }
    at += 4 + std::uint64_t{length};
  }
}

// False when two entries of the central directory claim overlapping bytes of the archive (their
// local header and data). A well-formed archive never does; a hostile one points thousands of
// entries at one deflate stream so that a reader inflates it again and again. A directory this
// walk cannot follow is left to libzip to judge.
bool entry_ranges_disjoint(Bytes bytes) {
  const ByteReader r(bytes);
  const auto directory = find_directory(r);
  if (!directory || directory->count > r.size() / kMinCentralEntryBytes)
    return true;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges; // [start, end)
  ranges.reserve(static_cast<std::size_t>(directory->count));
  std::uint64_t at = directory->offset;
  for (std::uint64_t i = 0; i < directory->count; ++i) {
    if (r.u32(at) != kCentralSignature || !r.has(at, kMinCentralEntryBytes))
      return true;
    std::uint64_t compressed = *r.u32(at + 20);
    std::uint64_t uncompressed = *r.u32(at + 24);
    std::uint64_t offset = *r.u32(at + 42);
    const std::uint64_t name = *r.u16(at + 28), extra = *r.u16(at + 30), comment = *r.u16(at + 32);
    auto extra_bytes = r.bytes(at + kMinCentralEntryBytes + name, extra);
    if (!extra_bytes)
      return true;
    apply_zip64_extra(*extra_bytes, uncompressed, compressed, offset);
    at += kMinCentralEntryBytes + name + extra + comment;
    // The data starts after the local header's own name and extra field, which may differ.
    std::uint64_t data = kLocalHeaderBytes;
    if (r.u32(offset) == kLocalSignature && r.has(offset, kLocalHeaderBytes))
      data += std::uint64_t{*r.u16(offset + 26)} + *r.u16(offset + 28);
    const auto start = checked_add(offset, data);
    const auto end = start ? checked_add(*start, compressed) : std::nullopt;
    ranges.emplace_back(offset, end.value_or(UINT64_MAX));
  }
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].first < ranges[i - 1].second)
      return false;
  }
  return true;
}

} // namespace

ZipPartStream::ZipPartStream(ZipPartStream&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)), left_(o.left_), budget_(o.budget_),
      failed_(o.failed_), over_budget_(o.over_budget_), cut_(o.cut_), probed_(o.probed_) {}

ZipPartStream& ZipPartStream::operator=(ZipPartStream&& o) noexcept {
  if (this != &o) {
    if (file_)
      zip_fclose(file_);
    file_ = std::exchange(o.file_, nullptr);
    left_ = o.left_;
    budget_ = o.budget_;
    failed_ = o.failed_;
    over_budget_ = o.over_budget_;
    cut_ = o.cut_;
    probed_ = o.probed_;
  }
  return *this;
}

ZipPartStream::~ZipPartStream() {
  if (file_)
    zip_fclose(file_);
}

vemra::expected<std::size_t, SourceError> ZipPartStream::read(std::span<std::uint8_t> buffer) {
  if (failed_ || !file_)
    return vemra::unexpected(SourceError{});
  const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), left_);
  if (want == 0) {
    // At the limit, one more byte tells a cut from an entry that ends exactly there.
    if (left_ == 0 && !buffer.empty() && !probed_) {
      probed_ = true;
      std::uint8_t past = 0;
      cut_ = zip_fread(file_, &past, 1) > 0;
    }
    return std::size_t{0};
  }
  const zip_int64_t got = zip_fread(file_, buffer.data(), want);
  if (got < 0) {
    failed_ = true;
    return vemra::unexpected(SourceError{});
  }
  // Every entry draws on the archive's one budget, so that many entries cannot together inflate
  // what one may not.
  if (static_cast<std::uint64_t>(got) > *budget_) {
    *budget_ = 0;
    failed_ = over_budget_ = true;
    return vemra::unexpected(SourceError{});
  }
  *budget_ -= static_cast<std::uint64_t>(got);
  left_ -= static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

ZipArchive::ZipArchive(ZipArchive&& o) noexcept
    : archive_(std::exchange(o.archive_, nullptr)), entries_(std::move(o.entries_)),
      by_name_(std::move(o.by_name_)), inflate_left_(std::move(o.inflate_left_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& o) noexcept {
  if (this != &o) {
    if (archive_)
      zip_discard(archive_);
    archive_ = std::exchange(o.archive_, nullptr);
    entries_ = std::move(o.entries_);
    by_name_ = std::move(o.by_name_);
    inflate_left_ = std::move(o.inflate_left_);
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (archive_)
    zip_discard(archive_);
}

vemra::expected<ZipArchive, ZipError> ZipArchive::open_memory(Bytes bytes,
                                                              std::uint64_t inflate_budget) {
  // libzip takes no bytes at all for an empty archive; a real one has its end record at least.
  if (bytes.size() < kEndRecordBytes || !entry_counts_fit(bytes) || !entry_ranges_disjoint(bytes))
    return fail(ZipError::NotZip);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return fail(ZipError::NotZip);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);
    return fail(ZipError::NotZip);
  }
  return index(archive, inflate_budget);
}

vemra::expected<ZipArchive, ZipError> ZipArchive::open_file(const std::string& path,
                                                            std::uint64_t inflate_budget) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size < kEndRecordBytes)
    return fail(ZipError::NotZip);
  {
    // The directory's checks read the whole file once; it is not kept.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) ||
        !entry_counts_fit(bytes) || !entry_ranges_disjoint(bytes))
      return fail(ZipError::NotZip);
  }
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive)
    return fail(ZipError::NotZip);
  return index(archive, inflate_budget);
}

vemra::expected<ZipArchive, ZipError> ZipArchive::index(zip* archive,
                                                        std::uint64_t inflate_budget) {
  ZipArchive out;
  out.archive_ = archive;
  out.inflate_left_ = std::make_unique<std::uint64_t>(inflate_budget);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0)
    return fail(ZipError::NotZip);
  out.entries_.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    ZipEntry e;
    e.index = static_cast<std::uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, e.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      e.readable = false;
    } else {
      e.name = st.name;
      e.size = st.size;
      if (st.valid & ZIP_STAT_COMP_SIZE)
        e.compressed_size = st.comp_size;
      out.by_name_.try_emplace(e.name, out.entries_.size());
    }
    out.entries_.push_back(std::move(e));
  }
  return out;
}

const ZipEntry* ZipArchive::find(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

vemra::expected<std::vector<std::uint8_t>, ZipError> ZipArchive::read(const ZipEntry& entry,
                                                                      std::uint64_t limit) const {
  const std::uint64_t cap = limit == kNoLimit ? kNoLimit : limit + 1;
  auto stream = open_stream(entry, cap);
  if (!stream)
    return fail(stream.error());
  // The recorded size guides the first allocation only; it is not trusted beyond the limit.
  constexpr std::uint64_t kFirstReserve = 64 << 20;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(std::min({entry.size, cap, kFirstReserve})));
  std::uint8_t chunk[64 * 1024];
  while (true) {
    auto n = stream->read(chunk);
    if (!n)
      return fail(stream->over_budget() ? ZipError::TooLarge : ZipError::EntryDamaged);
    if (*n == 0)
      break;
    out.insert(out.end(), chunk, chunk + *n);
    if (out.size() > limit)
      return fail(ZipError::TooLarge);
  }
  return out;
}

vemra::expected<ZipPartStream, ZipError> ZipArchive::open_stream(const ZipEntry& entry,
                                                                 std::uint64_t limit) const {
  if (!entry.readable || entry.index >= entries_.size())
    return fail(ZipError::EntryDamaged);
  zip_file_t* file = zip_fopen_index(archive_, entry.index, 0);
  if (!file)
    return fail(ZipError::EntryDamaged);
  return ZipPartStream(file, limit, inflate_left_.get());
}

} // namespace vemra::formats
