// Our side of the RTF-preview benchmark: reads one RTF file into the document model and writes
// its page, once, as a preview does. Prints the read and write times in milliseconds and the page
// size in bytes; peak memory is measured around the process by run.sh. With a second argument it
// also writes the page to that file and the model's dump beside it (".dump"), so that two builds
// can be checked to give the same output.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "render/html/html.h"
#include "render/text/rtf/rtf_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: render_rtf_bench FILE [PAGE]\n");
    return 2;
  }
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  auto start = Clock::now();
  auto doc = vemra::render::render_rtf(bytes, vemra::render::RenderOptions{});
  const double read_ms = ms_since(start);
  if (!doc) {
    std::fprintf(stderr, "not read: %s\n", doc.error().reason.c_str());
    return 1;
  }
  // The reader thread releases the file's bytes once the reader returns.
  std::vector<std::uint8_t>().swap(bytes);
  start = Clock::now();
  const std::string page = vemra::render::to_html(*doc, {});
  const double write_ms = ms_since(start);
  if (argc > 2) {
    std::ofstream(argv[2], std::ios::binary) << page;
    std::ofstream(std::string(argv[2]) + ".dump", std::ios::binary)
        << vemra::render::dump_document(*doc);
  }
  std::printf("read_ms %.3f write_ms %.3f output_bytes %zu\n", read_ms, write_ms, page.size());
  return 0;
}
