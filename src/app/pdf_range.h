// PDFs through the preview scheme: the reading of a Range header, shared with the loopback PDF
// server, and the scheme's PDF answer, whose bytes are streamed from the open file as they are
// sent rather than read into memory first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <sys/stat.h>

#include "app/scheme.h"

namespace vemra::app {

// One byte range; start <= end < the file's size, the end inclusive.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The first range of a "bytes=" value, clamped to the file's size; none when the value is
// malformed or the range cannot be satisfied (an empty file satisfies none).
std::optional<ByteRange> parse_range(std::string_view value, std::uint64_t size);

// A whole file is sent without a Range only up to 1 GiB; one partial answer carries at most
// 64 MiB, so a client paging through a large PDF gets it in bounded pieces.
inline constexpr std::uint64_t kMaxWholePdfBytes = 1'073'741'824;
inline constexpr std::uint64_t kMaxPdfRangeBytes = 67'108'864;

// The scheme's answer for a PDF: 200 with the whole file, 206 with a range (its end lowered to
// at most kMaxPdfRangeBytes), 416 for a Range that cannot be served, a sentence for a file that
// cannot be opened or read or is too large to send whole. The body streams from the file, which
// stays open until the body has been read or dropped.
PreviewResponse pdf_response(const std::filesystem::path& path,
                             const std::optional<std::string>& range);

// Opens a library file for reading as both PDF paths serve it: without following a final symbolic
// link (the library stores regular files only, so a link in a document's place was put there
// after the scan and may lead anywhere) and without waiting on a named pipe. -1 when it cannot be
// opened.
int open_library_file(const std::filesystem::path& path);

// Whether the open file is the one the library stored: a regular file of the stored size and
// modification time (whole seconds, as the scan stores them).
bool is_stored_file(const struct stat& info, std::uint64_t size, std::int64_t modified);

// The part [offset, offset + length) of an open file as a streamed body. Takes the descriptor;
// a file that shrank yields fewer bytes than announced.
std::shared_ptr<shell::BodySource> file_body(int fd, std::uint64_t offset, std::uint64_t length);

} // namespace vemra::app
