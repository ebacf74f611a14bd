// The chunk ring of read_ahead.h: the thread fills a chunk while the reader reads the other.
#include "formats/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace vemra::formats {

ReadAheadSource::ReadAheadSource(ByteSource& inner, std::size_t chunk_bytes) : inner_(inner) {
  for (Chunk& chunk : chunks_)
    chunk.bytes.resize(std::max<std::size_t>(chunk_bytes, 1));
  try {
    thread_ = std::thread([this] { fill_chunks(); });
  } catch (const std::system_error&) {
    // Read on this thread instead (read() sees no thread).
  }
}

ReadAheadSource::~ReadAheadSource() {
  if (!thread_.joinable())
    return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAheadSource::fill_chunks() {
  for (std::size_t i = 0;; i ^= 1) {
    Chunk& chunk = chunks_[i];
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || !chunk.full; });
      if (stop_)
        return;
    }
    // Filled outside the lock: the reader touches a chunk only once it is full.
    chunk.size = 0;
    bool end = false;
    bool error = false;
    while (chunk.size < chunk.bytes.size()) {
      auto got = inner_.read(std::span(chunk.bytes).subspan(chunk.size));
      if (!got) {
        error = true;
        break;
      }
      if (*got == 0) {
        end = true;
        break;
      }
      chunk.size += *got;
    }
    {
      std::lock_guard lock(mutex_);
      chunk.full = true;
      chunk.end = end;
      chunk.error = error;
    }
    changed_.notify_all();
    if (end || error)
      return;
  }
}

vemra::expected<std::size_t, SourceError> ReadAheadSource::read(std::span<std::uint8_t> buffer) {
  if (!thread_.joinable())
    return inner_.read(buffer);
  if (buffer.empty())
    return std::size_t{0};
  while (true) {
    Chunk& chunk = chunks_[taking_];
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return chunk.full; });
    }
    if (at_ < chunk.size) {
      const std::size_t n = std::min(buffer.size(), chunk.size - at_);
      std::memcpy(buffer.data(), chunk.bytes.data() + at_, n);
      at_ += n;
      return n;
    }
    // This chunk is read out: its end or failure stays, or the next one is waited for.
    if (chunk.error)
      return vemra::unexpected(SourceError{});
    if (chunk.end)
      return std::size_t{0};
    {
      std::lock_guard lock(mutex_);
      chunk.full = false;
    }
    changed_.notify_all();
    at_ = 0;
    taking_ ^= 1;
  }
}

} // namespace vemra::formats
