// Opens the input as a ZIP archive both ways a reader does (the adapter and the renderer's entry)
// and reads every entry whole under a limit and as a stream, checking the limits hold.
#include "fuzz/zip/zip_body.h"

#include <cstdlib>

#include "formats/zip.h"
#include "render/package.h"

namespace vemra::fuzz {

namespace {
constexpr std::uint64_t kPartLimit = 1 << 20; // per entry read whole
constexpr std::uint64_t kStreamLimit = 4096;  // per entry streamed

void check(bool ok) {
  if (!ok)
    std::abort();
}
} // namespace

void exercise_zip(const std::uint8_t* data, std::size_t size) {
  const formats::Bytes bytes(data, size);
  render::RenderOptions options;
  options.max_part_bytes = kPartLimit;
  (void)render::open_zip(bytes, options);

  auto archive = formats::ZipArchive::open_memory(bytes);
  if (!archive)
    return;
  for (const formats::ZipEntry& e : archive->entries()) {
    if (e.readable)
      check(archive->find(e.name) != nullptr);
    auto whole = archive->read(e, kPartLimit);
    if (whole)
      check(whole->size() <= kPartLimit);
    auto stream = archive->open_stream(e, kStreamLimit);
    if (!stream)
      continue;
    std::uint8_t buf[1000];
    std::uint64_t total = 0;
    while (true) {
      auto n = stream->read(buf);
      if (!n || *n == 0)
        break;
      total += *n;
    }
    check(total <= kStreamLimit);
    (void)render::read_zip_part_bytes(*archive, e.name, 100);
    (void)render::zip_part_size(*archive, e.name);
  }
}

} // namespace vemra::fuzz
