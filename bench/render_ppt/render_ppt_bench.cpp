// Renders one .ppt file and writes the preview page of every slide, as a reader paging through
// the whole presentation would, and prints the times of the reader and the page writer:
// render_ppt_bench FILE. Output: "read_ms X write_ms Y output_bytes Z" (Z summed over the pages).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "render/html/html.h"
#include "render/slides/ppt_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto doc = vemra::render::render_legacy_ppt(bytes, vemra::render::RenderOptions{});
  const auto read = Clock::now();
  if (!doc) {
    std::fprintf(stderr, "render failed\n");
    return 1;
  }
  const auto* slides = std::get_if<vemra::render::Slides>(&doc->content);
  const std::size_t count = slides ? std::max<std::size_t>(slides->size(), 1) : 1;
  std::size_t output = 0;
  for (std::size_t unit = 0; unit < count; ++unit) {
    vemra::render::HtmlOptions options;
    options.unit = unit;
    output += vemra::render::to_html(*doc, options).size();
  }
  const auto written = Clock::now();
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("read_ms %.3f write_ms %.3f output_bytes %zu\n", ms(read - start), ms(written - read),
              output);
  return 0;
}
