// The main of the one-file render benchmarks: reads FILE whole, renders it with `render` and
// writes its page, then prints "read_ms X write_ms Y output_bytes Z" (the reader's and the page
// writer's times). With `Pages::Every` it writes the page of every slide or sheet, as a reader
// paging through the whole file would (Z summed over the pages). With a second argument,
// FILE PAGES, it writes every page into PAGES instead of timing (for looking at real files).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "render/html/html.h"
#include "render/render_error.h"
#include "render/render_options.h"

enum class Pages { First, Every };

// The units a document is shown in: one page per slide or sheet, one page for a flow.
inline std::size_t unit_count(const vemra::render::Document& doc) {
  if (const auto* slides = std::get_if<vemra::render::Slides>(&doc.content))
    return std::max<std::size_t>(slides->size(), 1);
  if (const auto* sheets = std::get_if<vemra::render::Sheets>(&doc.content))
    return std::max<std::size_t>(sheets->size(), 1);
  return 1;
}

template <class Render>
int run_render_page_bench(int argc, char** argv, Render render, Pages pages = Pages::First) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FILE [PAGES]\n", argv[0]);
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
    std::fprintf(stderr, "render failed: %s\n", vemra::render::display_text(doc.error()).c_str());
    return 1;
  }
  if (argc == 3) {
    std::ofstream out(argv[2], std::ios::binary);
    for (std::size_t unit = 0; unit < unit_count(*doc); ++unit)
      out << vemra::render::to_html(*doc, {.terms = {}, .unit = unit});
    return 0;
  }
  const std::size_t units = pages == Pages::Every ? unit_count(*doc) : 1;
  std::size_t output = 0;
  for (std::size_t unit = 0; unit < units; ++unit)
    output += vemra::render::to_html(*doc, {.terms = {}, .unit = unit}).size();
  const auto written = Clock::now();
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("read_ms %.3f write_ms %.3f output_bytes %zu\n", ms(read - start), ms(written - read),
              output);
  return 0;
}
