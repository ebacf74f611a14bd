// The benchmark library: 100,000 files with a few KB of text each, written straight into a
// library database with a fixed seed, so every run measures the same data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/app_error.h"
#include "base/expected.h"

namespace vemra::bench {

// What the generator planted, for the benchmark to search.
struct PlantedWords {
  std::string rare;      // in a few dozen texts
  std::string common;    // in roughly a third of the texts
  std::string frequent;  // in nearly every text
  std::string prefix;    // the start of several mid-frequency words
  std::string name_part; // inside one token of many file names, in no text
};

// How the library is laid out.
struct LibraryShape {
  std::uint32_t files = 100'000;
  std::uint64_t seed = 20240602;
};

// The planted words of the generator.
PlantedWords planted_words();

// A text pasted into the search field: documents' texts of the library's vocabulary, one after
// another, until it holds at least `bytes` bytes. The same for the same shape.
std::string pasted_text(std::size_t bytes, const LibraryShape& shape);

// Writes the library at `path` (removing what is there) unless a library made with the same
// shape is already there. Returns whether it was generated now.
vemra::expected<bool, AppError> ensure_library(const std::filesystem::path& path,
                                               const LibraryShape& shape);

} // namespace vemra::bench
