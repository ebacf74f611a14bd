// Writes the browse benchmark's library (100,000 files, fixed seed) as <folder>/vemra.db, the data
// folder of the test server, and prints the planted words for the front-end benchmark as JSON.
#include <cstdio>
#include <filesystem>

#include "../browse/browse_library.h"
#include "base/app_error.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frontend_library <data folder>\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  auto made = vemra::bench::ensure_library(std::filesystem::path(argv[1]) / "vemra.db", {});
  if (!made) {
    std::fprintf(stderr, "%s\n", vemra::app_error_display(made.error()).c_str());
    return 1;
  }
  const auto words = vemra::bench::planted_words();
  std::printf("{\"rare\":\"%s\",\"common\":\"%s\",\"namePart\":\"%s\"}\n", words.rare.c_str(),
              words.common.c_str(), words.name_part.c_str());
  return 0;
}
