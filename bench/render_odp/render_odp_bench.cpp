// Renders one .odp file and writes the preview page of every slide, printing the times of the
// reader and of all the page writes: render_odp_bench FILE (see render_page_bench.h).
#include "../render_page_bench.h"
#include "render/text/odf/odf_reader.h"

int main(int argc, char** argv) {
  return run_render_page_bench(
      argc, argv,
      [](std::span<const std::uint8_t> bytes, const vemra::render::RenderOptions& options) {
        return vemra::render::render_odf(bytes, options);
      },
      Pages::Every);
}
