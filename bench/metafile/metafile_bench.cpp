// Converts metafiles given on the command line with emf_to_svg or wmf_to_svg (by extension) and
// reports what the side-by-side script compares with LibreOffice:
//   bench_metafile time FILE...   records, conversion seconds (reading excluded), output bytes
//   bench_metafile memory FILE    the file's size and the process's peak resident bytes
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/byte_reader.h"
#include "render/drawing/metafile.h"

namespace {

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return data;
}

bool is_emf(const std::string& path) {
  return path.ends_with(".emf");
}

// Records as the converters walk them (at most 500,000 each), for the rate.
std::uint64_t count_records(const std::vector<std::uint8_t>& data, bool emf) {
  const vemra::formats::ByteReader r(data);
  std::uint64_t offset = emf ? 0 : (r.u32(0) == 0x9AC6CDD7 ? 22 : 0) + 18, n = 0;
  while (n < 500'000) {
    const auto size = emf ? r.u32(offset + 4) : r.u32(offset);
    const std::uint64_t bytes = size ? (emf ? *size : 2 * std::uint64_t{*size}) : 0;
    if (bytes < (emf ? 8u : 6u) || !r.has(offset, bytes))
      break;
    offset += bytes;
    ++n;
  }
  return n;
}

std::optional<std::string> convert(const std::vector<std::uint8_t>& data, bool emf) {
  return emf ? vemra::render::emf_to_svg(data) : vemra::render::wmf_to_svg(data);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s time FILE... | memory FILE\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "memory") == 0) {
    const auto data = read_file(argv[2]);
    const auto svg = convert(data, is_emf(argv[2]));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu %ld %zu\n", data.size(), usage.ru_maxrss * 1024L, svg ? svg->size() : 0);
    return 0;
  }
  std::uint64_t records = 0, output = 0, pictures = 0;
  double seconds = 0;
  for (int i = 2; i < argc; ++i) {
    const auto data = read_file(argv[i]);
    const bool emf = is_emf(argv[i]);
    records += count_records(data, emf);
    const auto start = std::chrono::steady_clock::now();
    const auto svg = convert(data, emf);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (svg) {
      output += svg->size();
      ++pictures;
    }
  }
  std::printf("%llu %.6f %llu %llu\n", static_cast<unsigned long long>(records), seconds,
              static_cast<unsigned long long>(output), static_cast<unsigned long long>(pictures));
  return 0;
}
