// Renders one .ods file to its preview page and prints the times of the reader and the page
// writer: render_ods_bench FILE. Output: "read_ms X write_ms Y output_bytes Z". With a second
// argument, render_ods_bench FILE PAGES writes every sheet's page there instead (for looking at
// real files).
#include <iterator>

#include "../render_page_bench.h"
#include "render/text/odf_reader.h"

int main(int argc, char** argv) {
  if (argc == 3) {
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto doc = vemra::render::render_odf(bytes, vemra::render::RenderOptions{});
    if (!doc) {
      std::fprintf(stderr, "error %d %s\n", static_cast<int>(doc.error().kind),
                   doc.error().reason.c_str());
      return 1;
    }
    // Every sheet's page, one after another.
    std::ofstream page(argv[2], std::ios::binary);
    const auto* sheets = std::get_if<vemra::render::Sheets>(&doc->content);
    const std::size_t units = sheets && !sheets->empty() ? sheets->size() : 1;
    for (std::size_t unit = 0; unit < units; ++unit)
      page << vemra::render::to_html(*doc, {{}, unit});
    return 0;
  }
  return run_render_page_bench(
      argc, argv,
      [](std::span<const std::uint8_t> bytes, const vemra::render::RenderOptions& options) {
        return vemra::render::render_odf(bytes, options);
      });
}
