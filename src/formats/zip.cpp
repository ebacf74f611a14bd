// ZIP archives on libzip (see zip.h).
#include "formats/zip.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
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

} // namespace

ZipPartStream::ZipPartStream(ZipPartStream&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)), left_(o.left_), failed_(o.failed_) {}

ZipPartStream& ZipPartStream::operator=(ZipPartStream&& o) noexcept {
  if (this != &o) {
    if (file_)
      zip_fclose(file_);
    file_ = std::exchange(o.file_, nullptr);
    left_ = o.left_;
    failed_ = o.failed_;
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
  if (want == 0)
    return std::size_t{0};
  const zip_int64_t got = zip_fread(file_, buffer.data(), want);
  if (got < 0) {
    failed_ = true;
    return vemra::unexpected(SourceError{});
  }
  left_ -= static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

ZipArchive::ZipArchive(ZipArchive&& o) noexcept
    : archive_(std::exchange(o.archive_, nullptr)), entries_(std::move(o.entries_)),
      by_name_(std::move(o.by_name_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& o) noexcept {
  if (this != &o) {
    if (archive_)
      zip_discard(archive_);
    archive_ = std::exchange(o.archive_, nullptr);
    entries_ = std::move(o.entries_);
    by_name_ = std::move(o.by_name_);
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (archive_)
    zip_discard(archive_);
}

vemra::expected<ZipArchive, ZipError> ZipArchive::open_memory(Bytes bytes) {
  // libzip takes no bytes at all for an empty archive; a real one has its end record at least.
  if (bytes.size() < kEndRecordBytes || !entry_counts_fit(bytes))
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
  return index(archive);
}

vemra::expected<ZipArchive, ZipError> ZipArchive::open_file(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size < kEndRecordBytes)
    return fail(ZipError::NotZip);
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive)
    return fail(ZipError::NotZip);
  return index(archive);
}

vemra::expected<ZipArchive, ZipError> ZipArchive::index(zip* archive) {
  ZipArchive out;
  out.archive_ = archive;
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
      return fail(ZipError::EntryDamaged);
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
  return ZipPartStream(file, limit);
}

} // namespace vemra::formats
