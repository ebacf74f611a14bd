// Renders one .doc file to its preview page and prints the times of the reader and the page
// writer: render_doc_bench FILE. Output: "read_ms X write_ms Y output_bytes Z".
#include "../render_page_bench.h"
#include "render/text/word97/word97_reader.h"

int main(int argc, char** argv) {
  return run_render_page_bench(
      argc, argv,
      [](std::span<const std::uint8_t> bytes, const vemra::render::RenderOptions& options) {
        return vemra::render::render_legacy_doc(bytes, options);
      });
}
