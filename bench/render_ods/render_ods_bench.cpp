// Renders one .ods file to its preview page and prints the times of the reader and the page
// writer: render_ods_bench FILE [PAGES] (see render_page_bench.h).
#include "../render_page_bench.h"
#include "render/text/odf/odf_reader.h"

int main(int argc, char** argv) {
  return run_render_page_bench(
      argc, argv,
      [](std::span<const std::uint8_t> bytes, const vemra::render::RenderOptions& options) {
        return vemra::render::render_odf(bytes, options);
      });
}
