// The two files of the category model: their fixed addresses, sizes and SHA-256 digests, the check
// that a file on disk is the expected one, and the download that writes each file to "<name>.part",
// hashes it while writing and moves it into place only once its digest matches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace vemra::analysis {

struct ModelFile {
  std::string_view name;   // file name inside the model folder
  std::string_view url;    // fixed HTTPS address
  std::string_view sha256; // 64 lower-case hexadecimal digits
  std::uint64_t size = 0;  // bytes: progress totals, and where a longer body is cut off
};

// The pinned revision of the model's repository on the model hub; both files come from it.
inline constexpr std::string_view kModelRepository = "Xenova/paraphrase-multilingual-MiniLM-L12-v2";
inline constexpr std::string_view kModelRevision = "2c4055b12046f11709e9df2c122e59ffbdc2f900";

// Verified and downloaded in this order.
inline constexpr ModelFile kModelFiles[] = {
    {"model.onnx",
     "https://huggingface.co/Xenova/paraphrase-multilingual-MiniLM-L12-v2/resolve/"
     "2c4055b12046f11709e9df2c122e59ffbdc2f900/onnx/model_quantized.onnx",
     "66fc00f5f29afcaff34092e1bdd20008ca3918265a82fb9695a551e510cc4ebc", 118308126},
    {"tokenizer.json",
     "https://huggingface.co/Xenova/paraphrase-multilingual-MiniLM-L12-v2/resolve/"
     "2c4055b12046f11709e9df2c122e59ffbdc2f900/tokenizer.json",
     "b60b6b43406a48bf3638526314f3d232d97058bc93472ff2de930d43686fa441", 17082913},
};

// The sum of both sizes: what the status reports as the download's size.
inline constexpr std::uint64_t kModelDownloadBytes = 135391039;

// Receives the body's bytes in order; false stops the transfer (which then still succeeds).
using DownloadSink = std::function<bool(std::span<const std::uint8_t> chunk)>;
// One transfer of `url` into the sink; the error is a whole sentence.
using FetchFn =
    std::function<vemra::expected<void, std::string>(std::string_view url, const DownloadSink&)>;
// (done, total) in bytes over all files; false cancels.
using DownloadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Digest bytes as lower-case hexadecimal, two digits a byte.
std::string sha256_hex(std::span<const std::uint8_t> digest);

// True when the file can be read to its end and its SHA-256 equals `expected` exactly (so an
// upper-case digest never matches). Never fails: anything unreadable is simply not valid.
bool verify_file(const std::filesystem::path& path, std::string_view expected);

// Keeps the outcome of each verification keyed by the file's path, size and modification time, so
// that a status build does not read 135 MB every time: a file is hashed again only when one of
// them (or the expected digest) changed. The inode and the status-change time are part of the key
// too, so a file replaced or rewritten with its old modification time put back is hashed again.
// Safe to share between threads.
class VerificationCache {
public:
  bool verified(const std::filesystem::path& path, std::string_view expected);
  // How many times a file was actually read and hashed.
  std::uint64_t hashes() const;

private:
  struct Seen {
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::uintmax_t inode = 0;
    std::string expected;
    bool valid = false;
  };
  mutable std::mutex mutex_; // held only to look up or store an entry, never while hashing
  std::map<std::string, Seen> seen_;
  std::uint64_t hashes_ = 0;
};

// The cache the worker and the status builds share.
VerificationCache& shared_verification_cache();

// True when every file of the table verifies, in order, stopping at the first that does not.
bool model_files_ready(const std::filesystem::path& folder, std::span<const ModelFile> files,
                       VerificationCache& cache);

// Makes every file of the table valid, downloading those that are not. The error is the text the
// worker shows ("cancelled" when the progress callback answered false).
vemra::expected<void, std::string> download_model(const std::filesystem::path& folder,
                                                  std::span<const ModelFile> files,
                                                  const FetchFn& fetch,
                                                  const DownloadProgress& progress);

} // namespace vemra::analysis
