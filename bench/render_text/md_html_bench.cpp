// The reference of the Markdown benchmark: the bare Markdown-to-HTML conversion of md4c's own
// HTML renderer (md_html), with the same extensions the preview reader switches on. Prints the
// first conversion's time in milliseconds (a fresh process: its memory is new to it), the median
// of REPEAT (second argument, default 5) further conversions in the same process, and the
// output size in bytes.
#include <md4c-html.h>
#include <md4c.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void append(const MD_CHAR* text, MD_SIZE size, void* userdata) {
  static_cast<std::string*>(userdata)->append(text, size);
}

} // namespace

double convert(const std::string& text, std::size_t& size) {
  const auto start = std::chrono::steady_clock::now();
  std::string html;
  html.reserve(4096);
  md_html(text.data(), static_cast<MD_SIZE>(text.size()), append, &html,
          MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS, 0);
  size = html.size();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: md_html_bench FILE.md [REPEAT]\n");
    return 2;
  }
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 5;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t size = 0;
  const double first = convert(text, size);
  std::vector<double> warm;
  for (int i = 0; i < repeat; ++i) {
    warm.push_back(convert(text, size));
  }
  std::sort(warm.begin(), warm.end());
  std::printf("convert_ms %.3f warm_convert_ms %.3f output_bytes %zu\n", first,
              warm.empty() ? first : warm[warm.size() / 2], size);
  return 0;
}
