// A byte source read on a thread of its own, a chunk ahead of its reader: inflating a part of
// megabytes and tokenizing it then take two cores instead of one after the other.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/byte_source.h"

namespace vemra::formats {

// Parts smaller than this are read on the caller's thread: starting a thread costs more than
// their inflating.
inline constexpr std::uint64_t kReadAheadMinBytes = std::uint64_t{1} << 20;

class ReadAheadSource final : public ByteSource {
public:
  // Reads `inner` (which must outlive this and is not read elsewhere meanwhile) at most two
  // chunks ahead. When no thread can be started, reads it directly.
  explicit ReadAheadSource(ByteSource& inner, std::size_t chunk_bytes = 256 * 1024);
  // Stops the reading thread, which reads at most the chunk it is in, and waits for it.
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  vemra::expected<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override;

private:
  struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
    bool full = false;  // filled and not yet read out; guarded by mutex_
    bool end = false;   // the inner source ended after these bytes
    bool error = false; // the inner source failed after these bytes
  };

  void fill_chunks();

  ByteSource& inner_;
  std::array<Chunk, 2> chunks_;
  std::size_t taking_ = 0; // the chunk the reader reads from
  std::size_t at_ = 0;     // the reader's position in it
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false; // guarded by mutex_
  std::thread thread_;
};

} // namespace vemra::formats
