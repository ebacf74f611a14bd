// The golden-file checks of the fixture suites: each committed fixture of a kind, its model dump
// (and for some kinds its page) against the golden file beside it, and its pages kept for looking
// at. VEMRA_UPDATE_GOLDENS=1 rewrites the goldens; VEMRA_PAGES_DIR=<folder> also writes the pages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "formats/fixture.h"

namespace vemra::testing {

// The files of tests/fixtures/<folder> with one of `extensions`, in name order.
inline std::vector<std::filesystem::path>
fixture_files(const std::string& folder, std::initializer_list<std::string_view> extensions) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(VEMRA_FIXTURES_DIR) / folder)) {
    const std::string extension = entry.path().extension().string();
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The golden file of `fixture` with `suffix` added to its name (".dump", ".html").
inline std::filesystem::path golden_of(const std::filesystem::path& fixture, const char* suffix) {
  std::filesystem::path golden = fixture;
  golden += suffix;
  return golden;
}

// `text` against its golden file, rewritten first when the goldens are being updated.
inline void expect_golden(const std::filesystem::path& golden, const std::string& text) {
  if (std::getenv("VEMRA_UPDATE_GOLDENS"))
    write_file(golden, text);
  EXPECT_EQ(text, read_file(golden));
}

// Writes `page` as `file_name` into VEMRA_PAGES_DIR when it is set.
inline void keep_page(const std::string& file_name, const std::string& page) {
  if (const char* pages = std::getenv("VEMRA_PAGES_DIR"))
    write_file(std::filesystem::path(pages) / file_name, page);
}

} // namespace vemra::testing
