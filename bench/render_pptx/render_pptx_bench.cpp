// Reads one .pptx file and writes the page of every slide, then prints the times of the reader
// and of all the page writes: render_pptx_bench FILE. Output:
// "read_ms X write_ms Y output_bytes Z slides N".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "render/html/html.h"
#include "render/slides/pptx_reader.h"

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
  const auto doc = vemra::render::render_pptx(bytes, vemra::render::RenderOptions{});
  const auto read = Clock::now();
  if (!doc) {
    std::fprintf(stderr, "render failed: %s\n", vemra::render::display_text(doc.error()).c_str());
    return 1;
  }
  const std::size_t slides = std::get<vemra::render::Slides>(doc->content).size();
  std::size_t output = 0;
  for (std::size_t unit = 0; unit < slides; ++unit) {
    output += vemra::render::to_html(*doc, {.terms = {}, .unit = unit}).size();
  }
  const auto written = Clock::now();
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("read_ms %.3f write_ms %.3f output_bytes %zu slides %zu\n", ms(read - start),
              ms(written - read), output, slides);
  return 0;
}
