/*
 * Decides whether the model files on disk are the expected ones, by SHA-256, and downloads those
 * that are not. A download is hashed while it is written to a ".part" file and takes its final
 * name only after the hash matches. Readiness checks go through a VerificationCache, which spares
 * unchanged files a second hashing, whereas download_model hashes what it finds afresh.
 */
#include "analysis/model_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace vemra::analysis {

namespace {

// Verification reads a file in reads of this size, one buffer for the whole file.
constexpr std::size_t kVerifyReadBytes = 1024 * 1024;

// Error 2, for example, reads "No such file or directory (os error 2)".
std::string os_error_text(int e) {
  return std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

// Gives null when the context cannot be made or initialised, so callers test the result before
// use.
Digest start_sha256() {
  Digest ctx(EVP_MD_CTX_new());
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    ctx.reset();
  return ctx;
}

std::string finish_sha256(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx, digest, &length) != 1)
    return {};
  return sha256_hex(std::span<const std::uint8_t>(digest, length));
}

// An open file descriptor, closed when dropped.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  // Two copies would close the same descriptor number twice, and the second close could hit a file
  // opened in between.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Forgets the descriptor after closing, so the destructor does nothing after an explicit close.
  // The result is returned because a failed write may show only here.
  int close() {
    int rc = 0;
    if (fd_ >= 0)
      rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

private:
  int fd_;
};

// Writes the whole chunk; the error number of the first failed write, or 0.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  // One write may take fewer bytes than asked, so the loop goes on with the rest; a call
  // interrupted by a signal is repeated.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

// One file's download into its ".part" file; the row's error text on failure, after which the
// caller deletes the ".part" file.
vemra::expected<void, std::string> download_one(const std::filesystem::path& folder,
                                                const ModelFile& file, const FetchFn& fetch,
                                                const DownloadProgress& progress,
                                                std::uint64_t done, std::uint64_t total) {
  const std::string name(file.name);
  const std::filesystem::path final_path = folder / name;
  const std::filesystem::path part_path = folder / (name + ".part");
  // O_TRUNC empties a ".part" file left by an earlier run, so each download starts from byte 0.
  Fd out(::open(part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out)
    return vemra::unexpected("Vemra could not write " + part_path.string() + ": " +
                             os_error_text(errno));
  // Shared exit for failures after the open: it closes the file and removes it, ignoring a failed
  // removal so that the first error is the one reported.
  auto fail = [&](std::string text) -> vemra::expected<void, std::string> {
    out.close();
    std::error_code ignored;
    std::filesystem::remove(part_path, ignored);
    return vemra::unexpected(std::move(text));
  };

  Digest digest = start_sha256();
  if (!digest)
    return fail("The downloaded file " + name + " could not be checked.");
  std::uint64_t written = 0;
  std::optional<std::string> write_error;
  bool cancelled = false;
  bool too_long = false;
  DownloadSink sink = [&](std::span<const std::uint8_t> chunk) {
    // A body longer than the file's size cannot be the file: the transfer stops at its size plus
    // one byte instead of filling the disk with whatever the server goes on sending.
    if (chunk.size() > file.size + 1 - written) {
      // With a size of 10 and 8 bytes written, a chunk of 5 is cut to 11 - 8 = 3. The written
      // count can thus reach the size plus one but not pass it, which keeps the unsigned
      // subtraction from wrapping.
      chunk = chunk.first(static_cast<std::size_t>(file.size + 1 - written));
      too_long = true;
    }
    if (int e = write_all(out.get(), chunk); e != 0) {
      write_error = os_error_text(e);
      return false;
    }
    // Hashes the same bytes that were just written, so the finished file need not be read back.
    EVP_DigestUpdate(digest.get(), chunk.data(), chunk.size());
    written += chunk.size();
    if (too_long)
      return false;
    // The bytes of earlier files are added in, so progress runs on over the whole set instead of
    // restarting with each file.
    if (!progress(done + written, total)) {
      cancelled = true;
      return false;
    }
    return true;
  };
  // fetch_url reports a stop by the sink as success, so the flags set in the sink must be looked
  // at even when the fetch succeeded.
  auto fetched = fetch(file.url, sink);
  if (!fetched)
    return fail(fetched.error());
  if (write_error)
    return fail("Vemra could not write " + name + ": " + *write_error);
  if (cancelled)
    return fail("cancelled");
  // A body that ended too early is caught here as well, since its hash differs.
  if (too_long || finish_sha256(digest.get()) != file.sha256)
    return fail("The downloaded file " + name +
                " was not the expected one, so it was thrown away.");
  // Closed before the rename, so that an error reported at closing keeps the file from getting its
  // final name.
  if (out.close() != 0)
    return fail("Vemra could not write " + name + ": " + os_error_text(errno));
  std::error_code ec;
  // Both paths are in the same folder, so the rename replaces an old file in one step and a reader
  // of the final name does not meet a half-written one.
  std::filesystem::rename(part_path, final_path, ec);
  if (ec)
    return fail("Vemra could not finish " + name + ": " + os_error_text(ec));
  return {};
}

} // namespace

// Writes two lower-case digits per byte, high half first: 0xA7 becomes "a7". Expected hashes are
// compared as text and so must be lower case too.
std::string sha256_hex(std::span<const std::uint8_t> digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// A file that is missing, cannot be opened or fails during reading counts as not matching; the
// caller is not told which it was.
bool verify_file(const std::filesystem::path& path, std::string_view expected) {
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in)
    return false;
  Digest digest = start_sha256();
  if (!digest)
    return false;
  std::vector<std::uint8_t> buffer(kVerifyReadBytes);
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      break;
    EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<std::size_t>(n));
  }
  return finish_sha256(digest.get()) == expected;
}

// Answers from memory while size, both times, inode and expected hash are as they were at the last
// hashing. Failed checks are remembered too, so a wrong file is not hashed again until something
// about it changes.
bool VerificationCache::verified(const std::filesystem::path& path, std::string_view expected) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  // Taken before the hashing: if the file changes while it is being read, the entry holds the
  // older values, and a later call that sees different ones hashes again.
  const Seen now{static_cast<std::uintmax_t>(st.st_size), ns(st.st_mtim),        ns(st.st_ctim),
                 static_cast<std::uintmax_t>(st.st_ino),  std::string(expected), false};
  const std::string key = path.string();
  {
    std::lock_guard lock(mutex_);
    auto it = seen_.find(key);
    if (it != seen_.end() && it->second.size == now.size && it->second.mtime_ns == now.mtime_ns &&
        it->second.ctime_ns == now.ctime_ns && it->second.inode == now.inode &&
        it->second.expected == now.expected)
      return it->second.valid;
  }
  // Hashed without the lock: two threads may hash the same file at once, which is only wasted work.
  const bool valid = verify_file(path, expected);
  std::lock_guard lock(mutex_);
  // Counts the checks that were not answered from memory, including those where the file could not
  // be read.
  ++hashes_;
  Seen entry = now;
  entry.valid = valid;
  seen_[key] = std::move(entry);
  return valid;
}

std::uint64_t VerificationCache::hashes() const {
  std::lock_guard lock(mutex_);
  return hashes_;
}

// Built on the first call, which C++ makes thread-safe for a local static; its callers share one
// set of remembered results.
VerificationCache& shared_verification_cache() {
  static VerificationCache cache;
  return cache;
}

// Stops at the first file that does not match, leaving later ones unchecked. An empty list counts
// as ready.
bool model_files_ready(const std::filesystem::path& folder, std::span<const ModelFile> files,
                       VerificationCache& cache) {
  for (const ModelFile& file : files) {
    if (!cache.verified(folder / std::string(file.name), file.sha256))
      return false;
  }
  return true;
}

// Works file by file, so a run after a cancelled or failed one keeps the files already finished.
// With sizes 100 and 50 and the first in place, progress starts at 100 of 150 and the second file
// carries it to 150.
vemra::expected<void, std::string> download_model(const std::filesystem::path& folder,
                                                  std::span<const ModelFile> files,
                                                  const FetchFn& fetch,
                                                  const DownloadProgress& progress) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return vemra::unexpected("Vemra could not make the folder " + folder.string() + ": " +
                             os_error_text(ec));
  std::uint64_t total = 0;
  for (const ModelFile& file : files)
    total += file.size;
  std::uint64_t done = 0;
  for (const ModelFile& file : files) {
    if (verify_file(folder / std::string(file.name), file.sha256)) {
      done += file.size;
      if (!progress(done, total))
        return vemra::unexpected(std::string("cancelled"));
      continue;
    }
    // Returns at the first failure; download_one has already removed its own ".part" file by then.
    if (auto fetched = download_one(folder, file, fetch, progress, done, total); !fetched)
      return fetched;
    done += file.size;
  }
  return {};
}

} // namespace vemra::analysis
