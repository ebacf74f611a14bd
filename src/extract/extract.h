// The entry header of the text extraction: one document file in, its text, title and page count
// out, read on a thread of its own under size, length and time limits. Nothing here fails as
// such: every problem, a reader that hangs or throws included, comes back as an `Outcome`.
#pragma once

#include <filesystem>
#include <functional>

#include "extract/doc_text.h"
#include "extract/extraction.h"

namespace vemra::extract {

// Reads one file on a fresh thread named "vemra-extract" and waits for it at most
// `limits.time_limit` (a file over `limits.max_bytes` is not read at all). A reader still running
// after the limit is abandoned, not stopped: its deadline has passed, so it gives up soon after on
// its own, and its late result is discarded.
Extraction extract_file(const std::filesystem::path& path, ExtractLimits limits);

// What the reader thread runs for one file: `sniff_and_extract` in the application, something
// else in tests (a reader that hangs, throws or runs out of memory).
using ReaderBody = std::function<Extraction(const std::filesystem::path&, const ExtractLimits&)>;

// `extract_file` with the reader thread's body given.
Extraction extract_file_with(const std::filesystem::path& path, ExtractLimits limits,
                             ReaderBody body);

// The body of the reader thread: reads the whole file (at most `max_bytes`; a file that grew past
// it since its size was checked is TooLarge), picks the reader by the content's signature, then
// by the name's extension, runs it and finishes its result with `finish_extraction`.
Extraction sniff_and_extract(const std::filesystem::path& path, std::size_t max_chars,
                             std::uint64_t max_bytes = UINT64_MAX);

// The finishing step of every extraction: a reader's error becomes the outcome of the same name;
// a reader's text is trimmed (Unicode White_Space), cut after `max_chars` characters and, when it
// holds no letter or digit, emptied with the outcome NoText; the title is trimmed and dropped when
// nothing is left; the page count is kept.
Extraction finish_extraction(ReadResult result, std::size_t max_chars);

} // namespace vemra::extract
