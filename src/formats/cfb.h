// Our own reader of compound files (MS-CFB: the container of Word, Excel and PowerPoint 97-2003
// files). It opens from bytes in memory, or from a source it reads at positions (an open file),
// that the caller keeps alive; checks the header, the FAT, the mini FAT and the directory, and
// reads streams by path. Every sector chain and the directory tree are walked with a visited set,
// so a loop is reported as damage, never followed for ever.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_buffer.h"
#include "base/expected.h"
#include "formats/byte_reader.h"
#include "formats/byte_source.h"

namespace vemra::formats {

// Why a compound-file operation failed.
enum class CfbError {
  NotCompoundFile, // no signature, or a header that is not a compound file's
  Damaged,         // FAT, DIFAT, directory or a sector chain is broken or loops
  NotFound,        // no stream at that path (a storage does not count)
  StreamDamaged,   // the stream's chain or size does not fit the file
};

// The kind of a directory entry.
enum class CfbEntryKind { Storage, Stream, Root };

// One directory entry reached from the root, with its absolute path.
struct CfbEntry {
  std::string path;    // "/" joined storage names, UTF-8; the root is "/"
  std::u16string name; // the entry's own name as stored
  CfbEntryKind kind = CfbEntryKind::Stream;
  std::uint64_t size = 0;   // stream size in bytes (0 for storages)
  std::uint32_t start = 0;  // first sector (mini sector for small streams)
  std::uint32_t id = 0;     // index in the directory
  std::uint32_t parent = 0; // directory index of the storage that holds it
};

// A stream's content: a view into the compound file's bytes when its sectors lie in order one
// after another (as writers mostly store them), otherwise a copy put together from its sectors
// (always a copy for a file read from a source). A view lives as long as the bytes the compound
// file was opened from.
class StreamBytes {
public:
  StreamBytes() = default;
  explicit StreamBytes(Bytes view) : view_(view) {}
  explicit StreamBytes(std::vector<std::uint8_t> copy) : copy_(std::move(copy)), held_(kCopy) {}
  // Read from a source into room that was not zero-filled first.
  explicit StreamBytes(ByteBuffer read) : read_(std::move(read)), held_(kRead) {}

  Bytes bytes() const {
    return held_ == kCopy ? Bytes(copy_) : held_ == kRead ? Bytes(read_) : view_;
  }
  // The content as a vector of its own (a copy of a view or of what was read).
  std::vector<std::uint8_t> take();

private:
  enum Held { kView, kCopy, kRead };
  Bytes view_;
  std::vector<std::uint8_t> copy_;
  ByteBuffer read_;
  Held held_ = kView;
};

// Bytes [offset, offset + length) of a compound file.
struct FileRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// A stream as the runs of the file's bytes it lies in, in stream order: each run is sectors that
// follow each other in the file. A reader that needs only parts of a long stream views them in
// place, or reads them from the file's source, instead of putting the whole stream together.
// Views live as long as the file's bytes; the source must outlive the pieces.
class StreamPieces {
public:
  StreamPieces() = default;
  // Bytes held whole are one run (they are viewed, not copied).
  StreamPieces(Bytes whole) // NOLINT(google-explicit-constructor)
      : StreamPieces(std::vector<Bytes>{whole}) {}
  StreamPieces(const std::vector<std::uint8_t>& whole) // NOLINT(google-explicit-constructor)
      : StreamPieces(Bytes(whole)) {}
  explicit StreamPieces(std::vector<Bytes> runs);
  // Runs of a file that is read at positions: nothing is in place, every part is read.
  StreamPieces(const RandomAccessSource& source, const std::vector<FileRange>& runs);

  std::uint64_t size() const { return size_; }
  // The whole stream when it lies in one run in memory.
  std::optional<Bytes> whole() const { return view(0, size_); }
  // The bytes [offset, offset + length) in place, or nothing when they pass the stream's end,
  // span two runs or are not in memory.
  std::optional<Bytes> view(std::uint64_t offset, std::uint64_t length) const;
  // The same bytes put together, or nothing when they pass the stream's end or cannot be read.
  std::optional<std::vector<std::uint8_t>> copy(std::uint64_t offset, std::uint64_t length) const;
  // The same into `out`, whose memory is reused: false, `out` unspecified, when they pass the
  // stream's end or cannot be read.
  bool copy_into(std::uint64_t offset, std::uint64_t length, ByteBuffer& out) const;
  // The bytes [offset, offset + out.size()) written over `out`, alike.
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
  struct Run {
    const std::uint8_t* bytes = nullptr; // in memory; null when it is read from the source
    std::uint64_t at = 0;                // where the source holds it
    std::uint64_t size = 0;
  };
  std::vector<Run> runs_;
  std::vector<std::uint64_t> starts_; // the stream offset of each run
  std::uint64_t size_ = 0;
  const RandomAccessSource* source_ = nullptr;
};

class CompoundFile {
public:
  // Limits of the reader, each a damaged-file guard.
  static constexpr std::uint32_t kMaxStorageDepth = 64; // storages nested inside each other
  static constexpr std::uint64_t kMiniStreamCutoff =
      4096; // smaller streams live in the mini stream

  // Opens the compound file held in `bytes`; the bytes must outlive the returned handle.
  static vemra::expected<CompoundFile, CfbError> open(Bytes bytes);
  // Opens the compound file that `source` reads; the source must outlive the handle and what it
  // gives. Only the header, the FAT, the mini FAT and the directory are read here; a stream's
  // sectors are read when it is. A read that fails counts as the file ending there.
  static vemra::expected<CompoundFile, CfbError> open(const RandomAccessSource& source);

  // Every entry reached from the root, the root first, each storage before its contents.
  const std::vector<CfbEntry>& entries() const { return entries_; }
  // The entry at an absolute path ("/" + names joined by "/"), names compared as MS-CFB does
  // (case-insensitively); nothing for a malformed path or a missing entry.
  const CfbEntry* find(std::string_view path) const;
  // True when the path names a stream (not a storage).
  bool has_stream(std::string_view path) const;
  // The whole content of the stream at the path.
  vemra::expected<std::vector<std::uint8_t>, CfbError> read_stream(std::string_view path) const;
  // The whole content of a stream entry of this file.
  vemra::expected<std::vector<std::uint8_t>, CfbError> read_stream(const CfbEntry& entry) const;
  // The same content without a copy where the stream's sectors allow it; with `limit`, only its
  // first `limit` bytes, the whole stream checked all the same (so a damaged stream fails alike).
  static constexpr std::uint64_t kWholeStream = ~std::uint64_t{0};
  vemra::expected<StreamBytes, CfbError> stream_bytes(std::string_view path,
                                                      std::uint64_t limit = kWholeStream) const;
  vemra::expected<StreamBytes, CfbError> stream_bytes(const CfbEntry& entry,
                                                      std::uint64_t limit = kWholeStream) const;

  // The stream at the path as the runs it lies in, checked whole as stream_bytes checks it.
  vemra::expected<StreamPieces, CfbError> stream_pieces(std::string_view path) const;

  // The sector size in bytes (512 or 4096).
  std::uint32_t sector_size() const { return sector_size_; }

private:
  CompoundFile() = default;
  static vemra::expected<CompoundFile, CfbError> load(CompoundFile cf, Bytes header);
  vemra::expected<void, CfbError> load_fat(const ByteReader& header);
  vemra::expected<void, CfbError> load_directory();
  vemra::expected<void, CfbError> load_mini_fat();
  vemra::expected<std::vector<std::uint32_t>, CfbError>
  chain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::uint64_t limit) const;
  // The file's bytes in place, or read from the source into `room`; nothing past the end.
  std::optional<Bytes> file_bytes(FileRange range, std::vector<std::uint8_t>& room) const;
  // `count` sectors from `first` on, cut at the file's end.
  std::optional<Bytes> sectors(std::uint32_t first, std::uint32_t count,
                               std::vector<std::uint8_t>& room) const;
  vemra::expected<std::vector<FileRange>, CfbError> runs_of(const CfbEntry& entry,
                                                            std::uint64_t limit) const;
  StreamPieces pieces_of(const std::vector<FileRange>& runs) const;

  ByteReader file_;                            // the file's bytes, when it was opened from memory
  const RandomAccessSource* source_ = nullptr; // else what reads them
  std::uint64_t file_size_ = 0;
  std::uint32_t sector_shift_ = 9;
  std::uint32_t sector_size_ = 512;
  std::uint32_t mini_sector_size_ = 64;
  std::uint64_t sector_count_ = 0; // sectors present in the file after the header
  std::uint32_t fat_sectors_ = 0, first_dir_sector_ = 0, first_mini_fat_sector_ = 0;
  std::uint32_t mini_fat_sectors_ = 0, first_difat_sector_ = 0, difat_sectors_ = 0;
  std::uint32_t major_version_ = 3;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::vector<std::uint32_t> mini_stream_sectors_; // the root's chain: where the mini stream lives
  std::uint64_t mini_stream_size_ = 0;
  bool mini_ok_ = false; // mini FAT and mini stream chain could be read
  std::vector<CfbEntry> entries_;
};

} // namespace vemra::formats
