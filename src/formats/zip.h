// ZIP archives on libzip, opened from a file or from bytes in memory, with our own entry index:
// entries in directory order with their names (UTF-8; names that are not UTF-8 are read as code
// page 437) and the sizes the directory records. Reads stop one byte past the caller's limit, so
// nothing is inflated beyond what the caller allows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/expected.h"
#include "formats/byte_reader.h"
#include "formats/byte_source.h"

struct zip;
struct zip_file;

namespace vemra::formats {

// Why a ZIP operation failed.
enum class ZipError {
  NotZip,       // the central directory cannot be read
  NotFound,     // no entry of that name
  EntryDamaged, // the entry cannot be opened (encrypted, unknown method) or its data is bad
  TooLarge,     // the entry holds more than the caller's limit
};

// One entry of the central directory.
struct ZipEntry {
  std::string name;       // as the directory stores it, decoded to UTF-8
  std::uint64_t size = 0; // uncompressed size as recorded (not trusted for reading)
  std::uint64_t compressed_size = 0;
  std::uint64_t index = 0; // position in the directory
  bool readable = true;    // false when libzip could not read the entry's metadata
};

// A limit that reads without bound.
inline constexpr std::uint64_t kNoLimit = UINT64_MAX;

// The most bytes inflated from one archive across all its entries: as much as one part may hold
// (256 MiB).
inline constexpr std::uint64_t kMaxArchiveInflatedBytes = 268'435'456;

// One entry's inflated data, read in pieces; ends after `limit` bytes without an error.
class ZipPartStream final : public ByteSource {
public:
  ZipPartStream(ZipPartStream&&) noexcept;
  ZipPartStream& operator=(ZipPartStream&&) noexcept;
  ~ZipPartStream() override;
  vemra::expected<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override;
  // True once a read failed because the archive's inflation budget was spent.
  bool over_budget() const { return over_budget_; }
  // True once the stream ended at its limit while the entry held more: its reader saw only the
  // first part and may say so.
  bool cut() const { return cut_; }

private:
  friend class ZipArchive;
  ZipPartStream(zip_file* file, std::uint64_t limit, std::uint64_t* budget)
      : file_(file), left_(limit), budget_(budget) {}
  zip_file* file_ = nullptr;
  std::uint64_t left_ = 0;
  std::uint64_t* budget_ = nullptr; // the archive's bytes left to inflate
  bool failed_ = false;
  bool over_budget_ = false;
  bool cut_ = false;
  bool probed_ = false; // the byte past the limit was asked for
};

class ZipArchive {
public:
  // The archive held in `bytes`; the bytes must outlive the handle and its streams. An archive
  // whose entries overlap one another is refused as NotZip. All reads together inflate at most
  // `inflate_budget` bytes; past it a read fails (TooLarge from read()).
  static vemra::expected<ZipArchive, ZipError>
  open_memory(Bytes bytes, std::uint64_t inflate_budget = kMaxArchiveInflatedBytes);
  // The archive in the file at `path` (read as needed, never written), checked as above.
  static vemra::expected<ZipArchive, ZipError>
  open_file(const std::string& path, std::uint64_t inflate_budget = kMaxArchiveInflatedBytes);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // Every entry in directory order.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The first entry whose name is exactly `name` (byte for byte), or nothing.
  const ZipEntry* find(std::string_view name) const;
  // The entry's inflated data; TooLarge when it holds more than `limit` bytes (at most
  // limit + 1 bytes are inflated to find out).
  vemra::expected<std::vector<std::uint8_t>, ZipError> read(const ZipEntry& entry,
                                                            std::uint64_t limit) const;
  // The entry opened for reading in pieces, ending after `limit` bytes. The stream must not
  // outlive the archive.
  vemra::expected<ZipPartStream, ZipError> open_stream(const ZipEntry& entry,
                                                       std::uint64_t limit) const;

private:
  ZipArchive() = default;
  static vemra::expected<ZipArchive, ZipError> index(zip* archive, std::uint64_t inflate_budget);
  zip* archive_ = nullptr;
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string, std::size_t> by_name_; // first entry of each name
  // Bytes left to inflate; on the heap so that streams keep pointing at it when the archive moves.
  std::unique_ptr<std::uint64_t> inflate_left_;
};

} // namespace vemra::formats
