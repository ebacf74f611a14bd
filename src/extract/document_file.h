// Reading a document file whole into memory on the reader thread, and the words the outcomes use
// for a file that cannot be opened or read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"

namespace vemra::extract {

// The reason shown inside "the file could not be opened (...)" and "the file could not be read
// (...)", by the kind of the system error.
std::string file_failure_reason(int error_number);

struct FileReadError {
  enum class Kind {
    System,         // the system refused; error_number says why
    TooLarge,       // more than the byte limit (the file grew since its size was checked)
    DeadlinePassed, // the reader thread's deadline passed while reading
  };
  Kind kind = Kind::System;
  int error_number = 0;
};

// The whole file, at most `max_bytes` of it.
vemra::expected<std::vector<std::uint8_t>, FileReadError>
read_document_file(const std::filesystem::path& path, std::uint64_t max_bytes);

} // namespace vemra::extract
