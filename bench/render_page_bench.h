// The main of the one-file render benchmarks: reads FILE whole, renders it with `render` and
// writes its page, then prints "read_ms X write_ms Y output_bytes Z" (the reader's and the page
// writer's times).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "render/html/html.h"
#include "render/render_options.h"

template <class Render> int run_render_page_bench(int argc, char** argv, Render render) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  // Read in one piece: a character-by-character read would cost more than the render.
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto doc = render(bytes, vemra::render::RenderOptions{});
  const auto read = Clock::now();
  if (!doc) {
    std::fprintf(stderr, "render failed\n");
    return 1;
  }
  const std::string page = vemra::render::to_html(*doc, {});
  const auto written = Clock::now();
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("read_ms %.3f write_ms %.3f output_bytes %zu\n", ms(read - start), ms(written - read),
              page.size());
  return 0;
}
