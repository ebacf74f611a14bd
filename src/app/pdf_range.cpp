/*
 * Turns a Range header into an inclusive byte range and builds the preview's PDF answer around an
 * open file. `pdf_response` opens the file, checks what it got, settles the status and hands the
 * descriptor to a `FileRangeBody`, which reads the bytes later, as the body is consumed. Until
 * that hand-over each early return has to close the descriptor itself; afterwards the body's
 * destructor does it.
 */
#include "app/pdf_range.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/linux_file_system.h"

namespace vemra::app {
namespace {

constexpr std::string_view kPdfType = "application/pdf";
constexpr std::string_view kCannotOpen =
    "Vemra could not open this document. It may be open in another program or have moved.";
constexpr std::string_view kCannotRead = "Vemra could not read this document.";
constexpr std::string_view kNoSuchPart = "That part of the document does not exist.";

// Owns the descriptor, so copying is deleted: two copies would close the same number twice.
class FileRangeBody final : public shell::BodySource {
public:
  FileRangeBody(int fd, std::uint64_t offset, std::uint64_t length)
      : fd_(fd), offset_(offset), left_(length), size_(length) {}
  FileRangeBody(const FileRangeBody&) = delete;
  FileRangeBody& operator=(const FileRangeBody&) = delete;
  ~FileRangeBody() override {
    if (fd_ >= 0)
      ::close(fd_);
  }

  std::uint64_t size() const override { return size_; }

  // Returns the bytes read, 0 at the end or -1 on an error, which leaves the position as it was.
  // One call may deliver less than `capacity`.
  std::int64_t read(char* into, std::size_t capacity) override {
    if (left_ == 0 || capacity == 0)
      return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left_));
    for (;;) {
      // Reads at an explicit offset, so the descriptor's own file position plays no part.
      const ssize_t got = ::pread(fd_, into, want, static_cast<off_t>(offset_));
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        return -1;
      offset_ += static_cast<std::uint64_t>(got);
      left_ -= static_cast<std::uint64_t>(got);
      // A file that shrank ends the body early.
      if (got == 0)
        left_ = 0;
      return got;
    }
  }

private:
  int fd_;
  std::uint64_t offset_;
  // Counts down as bytes are read, while `size_` keeps the announced length.
  std::uint64_t left_;
  std::uint64_t size_;
};

// An optional "+" and digits, within 64 bits; an empty text is left to the caller.
std::optional<std::uint64_t> range_number(std::string_view text) {
  return parse_unsigned_decimal<std::uint64_t>(text);
}

} // namespace

std::optional<ByteRange> parse_range(std::string_view value, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (value.substr(0, kUnit.size()) != kUnit)
    return std::nullopt;
  value.remove_prefix(kUnit.size());
  // Only the first range of a list is served.
  value = vemra::trim_white_space(value.substr(0, value.find(',')));
  const std::size_t dash = value.find('-');
  // A lone number such as "bytes=5" is no range.
  if (dash == std::string_view::npos)
    return std::nullopt;
  const std::string_view first = value.substr(0, dash);
  const std::string_view second = value.substr(dash + 1);

  ByteRange range;
  if (first.empty()) {
    // The suffix form: the last n bytes.
    if (second.empty())
      return std::nullopt;
    auto n = range_number(second);
    if (!n)
      return std::nullopt;
    // A suffix longer than the file means all of it: "-500" of 200 bytes gives 0-199. "-0" puts
    // the start at `size`, past the end, and is refused below.
    range.start = *n > size ? 0 : size - *n;
    range.end = size - 1;
  } else {
    auto start = range_number(first);
    if (!start)
      return std::nullopt;
    range.start = *start;
    range.end = size - 1;
    if (!second.empty()) {
      auto end = range_number(second);
      if (!end)
        return std::nullopt;
      range.end = std::min(*end, size - 1);
    }
  }
  // The size needs its own test: for an empty file `size - 1` has wrapped to the largest 64-bit
  // value, so comparing start with end would let the range through.
  if (size == 0 || range.start > range.end)
    return std::nullopt;
  return range;
}

std::shared_ptr<shell::BodySource> file_body(int fd, std::uint64_t offset, std::uint64_t length) {
  return std::make_shared<FileRangeBody>(fd, offset, length);
}

int open_library_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK a named pipe in the library would hold the request's thread for good.
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
}

bool is_stored_file(const struct stat& info, std::uint64_t size, std::int64_t modified) {
  return S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) == size &&
         platform::unix_seconds(info.st_mtim.tv_sec,
                                static_cast<std::uint32_t>(info.st_mtim.tv_nsec)) == modified;
}

PreviewResponse pdf_response(const std::filesystem::path& path,
                             const std::optional<std::string>& range) {
  const int fd = open_library_file(path);
  if (fd < 0)
    return text_response(404, kCannotOpen);
  struct stat info {};
  // The non-blocking open can succeed on a named pipe, which is turned away here.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return text_response(404, kCannotRead);
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);

  // Exactly 1 GiB is still streamed; one byte more gives the sentence with "1024 MB", as the
  // division rounds down.
  if (!range && size > kMaxWholePdfBytes) {
    ::close(fd);
    return text_response(200, "This PDF is " + std::to_string(size / 1'048'576) +
                                  " MB, too large to preview here. Use Open to see it in your "
                                  "PDF viewer.");
  }

  PreviewResponse out;
  out.content_type = std::string(kPdfType);
  if (!range) {
    out.status = 200;
    out.stream = file_body(fd, 0, size);
    return out;
  }

  auto wanted = parse_range(*range, size);
  // A malformed Range and one beyond the file both end here.
  if (!wanted) {
    ::close(fd);
    PreviewResponse refused = text_response(416, kNoSuchPart);
    refused.content_range = "bytes */" + std::to_string(size);
    return refused;
  }
  // The end is inclusive, hence the -1: "bytes=0-" on a 200 MiB file yields 0-67108863, exactly 64
  // MiB. Content-Range still states the full size, so the client can tell that more remains.
  const std::uint64_t end = std::min(wanted->end, wanted->start + (kMaxPdfRangeBytes - 1));
  out.status = 206;
  out.content_range = "bytes " + std::to_string(wanted->start) + "-" + std::to_string(end) + "/" +
                      std::to_string(size);
  out.stream = file_body(fd, wanted->start, end - wanted->start + 1);
  return out;
}

} // namespace vemra::app
