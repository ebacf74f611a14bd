// Renders one .xls file to its preview page and prints the times of the reader and the page
// writer: render_xls_bench FILE [PAGES] (see render_page_bench.h).
#include "../render_page_bench.h"
#include "render/sheets/xls/xls_reader.h"

int main(int argc, char** argv) {
  return run_render_page_bench(
      argc, argv,
      [](std::span<const std::uint8_t> bytes, const vemra::render::RenderOptions& options) {
        return vemra::render::render_xls(bytes, options);
      });
}
