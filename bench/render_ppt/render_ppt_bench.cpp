// Renders one .ppt file and writes the preview page of every slide, as a reader paging through
// the whole presentation would, and prints the times of the reader and the page writer:
// render_ppt_bench FILE (see render_page_bench.h).
#include "../render_page_bench.h"
#include "render/slides/ppt/ppt_reader.h"

int main(int argc, char** argv) {
  return run_render_page_bench(
      argc, argv,
      [](std::span<const std::uint8_t> bytes, const vemra::render::RenderOptions& options) {
        return vemra::render::render_legacy_ppt(bytes, options);
      },
      Pages::Every);
}
