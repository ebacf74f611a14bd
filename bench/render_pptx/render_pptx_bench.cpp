// Reads one .pptx file and writes the page of every slide, then prints the times of the reader
// and of all the page writes: render_pptx_bench FILE (see render_page_bench.h).
#include "../render_page_bench.h"
#include "render/slides/pptx/pptx_reader.h"

int main(int argc, char** argv) {
  return run_render_page_bench(
      argc, argv,
      [](std::span<const std::uint8_t> bytes, const vemra::render::RenderOptions& options) {
        return vemra::render::render_pptx(bytes, options);
      },
      Pages::Every);
}
