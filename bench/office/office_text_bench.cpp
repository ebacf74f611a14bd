// Reads each file named on the command line as the extraction pass does (whole file, sniffing,
// the format's reader, the finishing step) and writes its text to standard output, like the
// command-line tools it is compared with. With --quiet the text is only counted.
#include <cstdio>
#include <cstring>

#include "extract/extract.h"

int main(int argc, char** argv) {
  bool quiet = false;
  std::size_t chars = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
      continue;
    }
    auto e =
        vemra::extract::sniff_and_extract(argv[i], vemra::extract::kApplicationLimits.max_chars,
                                          vemra::extract::kApplicationLimits.max_bytes);
    if (e.status.kind != vemra::extract::Outcome::Kind::Ok) {
      std::fprintf(stderr, "%s: not read (%s)\n", argv[i], e.status.message.c_str());
      continue;
    }
    chars += e.text.size();
    if (!quiet)
      std::fwrite(e.text.data(), 1, e.text.size(), stdout);
  }
  if (quiet)
    std::printf("%zu\n", chars);
  return 0;
}
