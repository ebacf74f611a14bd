// The model files: the digest check, the verification cache, the download into ".part" files with
// its failures, and the HTTPS fetch against a server on 127.0.0.1.
#include "analysis/model_files.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <sstream>

#include "analysis/fetch.h"
#include "analysis/https_server.h"
#include "index/temp_folder.h"

namespace vemra::analysis {
namespace {

namespace fs = std::filesystem;

// Hashes the bytes in memory with OpenSSL's one-shot SHA256, then formats the 32 raw bytes through
// sha256_hex, the lower-case form that verify_file compares with. Expected digests made this way
// do not depend on the file reading under test.
std::string digest_of(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  return sha256_hex(std::span<const std::uint8_t>(d, sizeof d));
}

// Truncates and rewrites in place, so a file that exists keeps its inode. The cache test relies on
// this, and renames another file over the old one when it wants a new inode. The stream closes on
// return, so a stat or read that follows sees the new content.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A missing file gives an empty string, the same as an empty file, so tests that care about
// absence ask fs::exists instead.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the same bytes for the same arguments. With seed 1, byte 0 is 7 and byte 1 is 38. The term
// i * 31 alone repeats after 256 bytes, so i >> 9 adds one more for each 512 bytes passed: byte
// 512 is 8, not 7. A lost or swapped chunk then shows up in a comparison or digest.
std::string pattern_bytes(std::size_t n, unsigned seed) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 9)) & 0xFF);
  return out;
}

TEST(ModelFiles, TheTableHoldsThePinnedFiles) {
  // Fatal when it fails, since the next lines index both entries.
  ASSERT_EQ(std::size(kModelFiles), 2u);
  EXPECT_EQ(kModelFiles[0].name, "model.onnx");
  EXPECT_EQ(kModelFiles[1].name, "tokenizer.json");
  // The total is a constant of its own, so a new file size in the table has to be carried over to
  // it.
  EXPECT_EQ(kModelFiles[0].size + kModelFiles[1].size, kModelDownloadBytes);
  for (const ModelFile& f : kModelFiles) {
    EXPECT_TRUE(f.url.starts_with("https://huggingface.co/" + std::string(kModelRepository) +
                                  "/resolve/" + std::string(kModelRevision) + "/"));
    // 32 bytes make 64 hex digits. verify_file compares exactly, so an upper-case digit in the
    // table would make a good file fail.
    EXPECT_EQ(f.sha256.size(), 64u);
    EXPECT_EQ(f.sha256.find_first_not_of("0123456789abcdef"), std::string_view::npos);
  }
}

TEST(ModelFiles, VerifyComparesTheExactLowerCaseDigest) {
  test::TempFolder dir;
  write_file(dir / "empty", "");
  write_file(dir / "hello", "hello");
  const std::string hello = digest_of("hello");
  // The digest of "hello" contains letters, so upper-casing it gives a string that really differs.
  std::string upper = hello;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    fs::path path;
    std::string expected;
    bool valid;
  } cases[] = {
      {"empty file, digest of zero bytes", dir / "empty",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", true},
      {"empty file, another digest", dir / "empty", hello, false},
      {"matching digest", dir / "hello", hello, true},
      {"upper-case digest", dir / "hello", upper, false},
      {"a prefix of the digest", dir / "hello", hello.substr(0, 63), false},
      {"missing file", dir / "nothing", hello, false},
      {"a folder", dir.path(), hello, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(verify_file(c.path, c.expected), c.valid) << c.name;
}

// Every status build used to hash both model files in full; now a file is hashed again only when
// its size or modification time changed.
TEST(ModelFiles, TheCacheHashesAgainOnlyWhenTheFileChanged) {
  test::TempFolder dir;
  const fs::path file = dir / "model.onnx";
  write_file(file, "first");
  const std::string first = digest_of("first");
  VerificationCache cache;
  EXPECT_TRUE(cache.verified(file, first));
  // Size, modification time and inode are those of the first call, so the stored answer is used
  // and the count stays at 1.
  EXPECT_TRUE(cache.verified(file, first));
  EXPECT_TRUE(cache.verified(file, first));
  EXPECT_EQ(cache.hashes(), 1u);

  // Replaced by another file of the same size with the old modification time put back: a new
  // inode, so it is hashed again.
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // Five bytes, like "first", so the size cannot give the change away.
  write_file(dir / "other", "fir5t");
  // utimensat takes nanoseconds, so the saved modification time is put back exactly. A rounded one
  // would differ from the cached time and cause the hash for the wrong reason.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "other").c_str(), times, 0), 0);
  // The rename brings along the inode and the times of "other", so the path now leads to a
  // different inode with the old size and time.
  fs::rename(dir / "other", file);
  EXPECT_FALSE(cache.verified(file, first));
  EXPECT_EQ(cache.hashes(), 2u);
  // A false answer is remembered too: the count stays at 2.
  EXPECT_FALSE(cache.verified(file, first));
  EXPECT_EQ(cache.hashes(), 2u);

  // A new modification time: hashed again.
  write_file(file, "first");
  // The time is set ten seconds on by hand, so the test does not depend on how finely the file
  // system's clock steps between two quick writes. The inode and the five-byte size stay as they
  // were.
  const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 10, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
  EXPECT_TRUE(cache.verified(file, first));
  EXPECT_EQ(cache.hashes(), 3u);

  // Another size: hashed again.
  write_file(file, "first, longer");
  EXPECT_TRUE(cache.verified(file, digest_of("first, longer")));
  EXPECT_EQ(cache.hashes(), 4u);

  // Another expected digest for the same file is a new question.
  EXPECT_FALSE(cache.verified(file, first));
  EXPECT_EQ(cache.hashes(), 5u);

  // A file that disappears is not valid, without hashing.
  fs::remove(file);
  EXPECT_FALSE(cache.verified(file, first));
  EXPECT_EQ(cache.hashes(), 5u);
}

TEST(ModelFiles, ReadyStopsAtTheFirstFileThatFails) {
  test::TempFolder dir;
  write_file(dir / "b", "b");
  // The digests live in named strings that last as long as the table, which holds even if an entry
  // only refers to them.
  const std::string a = digest_of("a");
  const std::string b = digest_of("b");
  const ModelFile files[] = {{"a", "", a, 1}, {"b", "", b, 1}};
  VerificationCache cache;
  EXPECT_FALSE(model_files_ready(dir.path(), files, cache));
  EXPECT_EQ(cache.hashes(), 0u); // "a" is missing: "b" is never looked at
  write_file(dir / "a", "a");
  // The same cache is used again: the failure for the missing "a" must not stick once the file is
  // there.
  EXPECT_TRUE(model_files_ready(dir.path(), files, cache));
  // An empty table has nothing that could fail, so it counts as ready.
  EXPECT_TRUE(model_files_ready(dir.path(), std::span<const ModelFile>(), cache));
}

// A download table over in-memory bodies, fetched through a fake transfer that hands each body
// on in chunks of 1000 bytes and records what it was asked for.
using Progress = std::pair<std::uint64_t, std::uint64_t>;

// Tests change the inputs (bodies, fetch_error, files already in folder()), call download(), then
// read what was recorded in fetched, progress and part_seen_during_fetch. The digests are computed
// in the constructor, while bodies are looked up at fetch time, so a body changed by a test no
// longer matches its table entry.
class DownloadTest : public testing::Test {
protected:
  DownloadTest() {
    // In chunks of 1000 bytes this body takes 25 calls of the sink and the next one 8, the last of
    // them with 500 bytes. The progress counts in the tests follow from these sizes.
    bodies["mem:model"] = pattern_bytes(25'000, 1);
    bodies["mem:tokenizer"] = pattern_bytes(7'500, 2);
    model_digest = digest_of(bodies["mem:model"]);
    tokenizer_digest = digest_of(bodies["mem:tokenizer"]);
    files = {{"model.onnx", "mem:model", model_digest, 25'000},
             {"tokenizer.json", "mem:tokenizer", tokenizer_digest, 7'500}};
    fetch = [this](std::string_view url,
                   const DownloadSink& sink) -> vemra::expected<void, std::string> {
      // Recorded before the error check, so a transfer that fails is listed as well.
      fetched.emplace_back(url);
      if (fetch_error)
        return vemra::unexpected(*fetch_error);
      // at() throws for a URL that is not in the map, where operator[] would quietly serve an
      // empty body.
      const std::string& body = bodies.at(std::string(url));
      for (std::size_t at = 0; at < body.size(); at += 1000) {
        // Filled once, at the first chunk of the first transfer and before the sink sees any
        // bytes, so it shows the ".part" file as the download opened it.
        if (!part_seen_during_fetch)
          part_seen_during_fetch = read_file(folder() / (std::string(files[0].name) + ".part"));
        auto chunk = std::string_view(body).substr(at, 1000);
        // A sink that stops is not an error of the transfer: the loop ends and success is
        // returned, as fetch_url does. The download has to remember for itself that it asked for
        // the stop.
        if (!sink(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size())))
          break;
      }
      return {};
    };
  }

  // Two levels below the temporary folder and not created by the fixture. Tests that place files
  // beforehand create it first; otherwise download_model has to.
  fs::path folder() const { return dir / "models" / "minilm"; }

  // Notes each progress report before asking cb, so the report that cancels is in the list too.
  // Without a cb the download is never cancelled.
  vemra::expected<void, std::string>
  download(std::function<bool(std::uint64_t, std::uint64_t)> cb = nullptr) {
    return download_model(folder(), files, fetch, [&](std::uint64_t done, std::uint64_t total) {
      progress.emplace_back(done, total);
      return cb ? cb(done, total) : true;
    });
  }

  test::TempFolder dir;
  std::map<std::string, std::string> bodies;
  // Kept as members, like the bodies, so the digests named in files live as long as the fixture.
  std::string model_digest;
  std::string tokenizer_digest;
  std::vector<ModelFile> files;
  FetchFn fetch;
  std::vector<std::string> fetched;
  std::optional<std::string> fetch_error;
  std::optional<std::string> part_seen_during_fetch;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

TEST_F(DownloadTest, BothFilesValidFetchesNothing) {
  fs::create_directories(folder());
  write_file(folder() / "model.onnx", bodies["mem:model"]);
  write_file(folder() / "tokenizer.json", bodies["mem:tokenizer"]);
  ASSERT_TRUE(download().has_value());
  EXPECT_TRUE(fetched.empty());
  using P = std::pair<std::uint64_t, std::uint64_t>;
  // A valid file is reported once with its full size: 25'000, then 25'000 + 7'500 = 32'500. The
  // total covers both files even when nothing is fetched.
  EXPECT_EQ(progress, (std::vector<P>{{25'000, 32'500}, {32'500, 32'500}}));
}

TEST_F(DownloadTest, MissingFilesAreFetchedAndMovedIntoPlace) {
  ASSERT_TRUE(download().has_value());
  EXPECT_EQ(fetched, (std::vector<std::string>{"mem:model", "mem:tokenizer"}));
  EXPECT_EQ(read_file(folder() / "model.onnx"), bodies["mem:model"]);
  EXPECT_EQ(read_file(folder() / "tokenizer.json"), bodies["mem:tokenizer"]);
  EXPECT_FALSE(fs::exists(folder() / "model.onnx.part"));
  EXPECT_FALSE(fs::exists(folder() / "tokenizer.json.part"));
  // One report for each chunk and none besides: 25'000 / 1000 = 25 for the model, and 7'500 / 1000
  // rounded up, 8, for the tokenizer.
  ASSERT_EQ(progress.size(), 25u + 8u);
  EXPECT_EQ(progress.front(), Progress(1000, 32'500));
  // Index 24 is the model's last chunk. The count then runs on into the tokenizer instead of
  // starting again at zero.
  EXPECT_EQ(progress[24], Progress(25'000, 32'500));
  EXPECT_EQ(progress.back(), Progress(32'500, 32'500));
}

TEST_F(DownloadTest, OnlyTheMissingTokenizerIsFetchedAndCountsGoOn) {
  fs::create_directories(folder());
  write_file(folder() / "model.onnx", bodies["mem:model"]);
  ASSERT_TRUE(download().has_value());
  EXPECT_EQ(fetched, (std::vector<std::string>{"mem:tokenizer"}));
  // The first report is the valid model, skipped as a whole; the next is the tokenizer's first
  // chunk, 25'000 + 1000.
  EXPECT_EQ(progress.front(), Progress(25'000, 32'500));
  EXPECT_EQ(progress[1], Progress(26'000, 32'500));
}

TEST_F(DownloadTest, AWrongDigestThrowsTheDownloadAwayAndKeepsTheOldFile) {
  fs::create_directories(folder());
  // This content fails the digest check, so the model is fetched although a file of that name
  // exists.
  write_file(folder() / "model.onnx", "an old damaged copy");
  // Flips one bit after the digest was taken. The length stays 25'000, so a size check would not
  // notice.
  bodies["mem:model"][12'345] ^= 1;
  auto result = download();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "The downloaded file model.onnx was not the expected one, so it was thrown away.");
  EXPECT_FALSE(fs::exists(folder() / "model.onnx.part"));
  // The old file survives because the move into place comes after the digest check.
  EXPECT_EQ(read_file(folder() / "model.onnx"), "an old damaged copy");
  EXPECT_EQ(fetched.size(), 1u); // the tokenizer is not attempted
}

TEST_F(DownloadTest, ACancelInTheMiddleRemovesThePartFile) {
  // The reports for 1000 to 4000 bytes let it go on; the fifth, at 5000, cancels with 20'000 bytes
  // of the model still to come.
  auto result = download([](std::uint64_t done, std::uint64_t) { return done < 5000; });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "cancelled");
  EXPECT_FALSE(fs::exists(folder() / "model.onnx.part"));
  EXPECT_FALSE(fs::exists(folder() / "model.onnx"));
  EXPECT_EQ(fetched, (std::vector<std::string>{"mem:model"}));
}

TEST_F(DownloadTest, ACancelOnAValidFileStopsTheDownload) {
  fs::create_directories(folder());
  write_file(folder() / "model.onnx", bodies["mem:model"]);
  // The first report comes from the valid model that is skipped. Its answer counts as well, so the
  // missing tokenizer is not requested.
  auto result = download([](std::uint64_t, std::uint64_t) { return false; });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "cancelled");
  EXPECT_TRUE(fetched.empty());
}

TEST_F(DownloadTest, AStalePartFileIsOverwrittenFromItsStart) {
  fs::create_directories(folder());
  // Longer than the 25'000 bytes of the model: written over without truncation, the file would
  // keep 15'000 bytes of 'x' at its end and fail the digest check.
  write_file(folder() / "model.onnx.part", std::string(40'000, 'x'));
  ASSERT_TRUE(download().has_value());
  EXPECT_EQ(part_seen_during_fetch,
            std::optional<std::string>("")); // truncated before the first chunk
  EXPECT_EQ(read_file(folder() / "model.onnx"), bodies["mem:model"]);
}

TEST_F(DownloadTest, AFailedTransferKeepsItsTextAndRemovesThePartFile) {
  fetch_error = "The download failed: the network is down";
  auto result = download();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "The download failed: the network is down");
  EXPECT_FALSE(fs::exists(folder() / "model.onnx.part"));
}

TEST_F(DownloadTest, AFolderThatCannotBeMadeIsReported) {
  // A plain file named "models" makes it impossible to create "models/minilm" below it.
  write_file(dir / "models", "a file where the folder should be");
  auto result = download();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(
      result.error().starts_with("Vemra could not make the folder " + folder().string() + ": "))
      << result.error();
}

TEST_F(DownloadTest, APartFileThatCannotBeCreatedIsReported) {
  // A folder takes the name of the ".part" file, so it cannot be opened for writing. The entry
  // inside keeps a plain remove from clearing it away.
  fs::create_directories(folder() / "model.onnx.part" / "inside");
  auto result = download();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Vemra could not write " +
                                         (folder() / "model.onnx.part").string() + ": "))
      << result.error();
}

TEST_F(DownloadTest, AFinalNameThatCannotBeReplacedIsReported) {
  // A folder is not a valid model, so the transfer runs and passes its check; then the move fails,
  // as a file cannot be renamed over a folder. The ".part" file must be gone even this late.
  fs::create_directories(folder() / "model.onnx" / "inside");
  auto result = download();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Vemra could not finish model.onnx: ")) << result.error();
  EXPECT_FALSE(fs::exists(folder() / "model.onnx.part"));
}

// ---- the HTTPS fetch ----

class FetchTest : public testing::Test {
protected:
  FetchTest() {
    // More than four times the 65'536 bytes that fetch() accepts in one chunk, so the body must
    // arrive in several pieces.
    body = pattern_bytes(300'000, 3);
    auto& r = server.routes();
    r.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
    // /hop/n takes n + 1 redirects to reach the file: /hop/4 goes through 3, 2, 1 and 0 to /file,
    // which makes five.
    r.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.set_redirect(n == 0 ? "/file" : "/hop/" + std::to_string(n - 1));
    });
    r.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/octet-stream", [this](std::size_t, httplib::DataSink&) {
            // The headers, then nothing until the server stops: the client's read time-out must end
            // it.
            std::unique_lock lock(stall_mutex);
            // The 20 seconds are an upper bound well past the client's one-second time-out.
            // Normally the fixture's destructor ends the wait.
            stall_cv.wait_for(lock, std::chrono::seconds(20), [this] { return stall_over; });
            return false;
          });
    });
    // The file, then the same bytes again and again, up to kEndlessCap.
    r.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](std::size_t offset, httplib::DataSink& sink) {
                                         // offset counts the bytes already sent, so the cap ends
                                         // the body even for a client that never stops reading.
                                         if (offset >= kEndlessCap) {
                                           sink.done();
                                           return true;
                                         }
                                         // A failed write means the client is gone. Returning
                                         // false ends the response, and those bytes are not
                                         // counted.
                                         if (!sink.write(body.data(), body.size()))
                                           return false;
                                         endless_sent += body.size();
                                         return true;
                                       });
    });
    // After the routes, as HttpsServer asks, and after body is filled, since the handlers read it
    // on the server's threads.
    server.start();
    options.ca_file = test::HttpsServer::ca_file();
    options.read_timeout = std::chrono::seconds(1);
  }
  // Runs before the members are destroyed, so a handler still waiting in /stall is released before
  // the server joins its thread.
  ~FetchTest() override {
    {
      // The flag changes under the mutex, so a handler between its check and its wait cannot miss
      // the wake-up.
      std::lock_guard lock(stall_mutex);
      stall_over = true;
    }
    stall_cv.notify_all();
  }

  // The sink asks to stop once received holds stop_after bytes or more; the default, SIZE_MAX,
  // lets the whole body through.
  vemra::expected<void, std::string> fetch(const std::string& url, std::string& received,
                                           std::size_t stop_after = SIZE_MAX) {
    return fetch_url(
        url,
        [&](std::span<const std::uint8_t> chunk) {
          EXPECT_LE(chunk.size(), 65536u);
          received.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return received.size() < stop_after;
        },
        options);
  }

  static constexpr std::size_t kEndlessCap = 64 * 1024 * 1024;
  // Atomic because the server's threads add to it while the test thread reads it.
  std::atomic<std::size_t> endless_sent{0};
  std::string body;
  std::mutex stall_mutex;
  std::condition_variable stall_cv;
  bool stall_over = false;
  // Declared after the body, the mutex, the condition variable and the flag, so it is destroyed
  // before them and its handlers never outlive what they use.
  test::HttpsServer server;
  FetchOptions options;
};

TEST_F(FetchTest, AGoodFileArrivesWhole) {
  std::string received;
  ASSERT_TRUE(fetch(server.url("/file"), received).has_value());
  EXPECT_EQ(received, body);
}

TEST_F(FetchTest, TheDownloadVerifiesAndStoresWhatTheServerSent) {
  test::TempFolder dir;
  const std::string digest = digest_of(body);
  const std::string url = server.url("/file");
  const ModelFile files[] = {{"model.onnx", url, digest, body.size()}};
  // The real transfer in place of the fake one: make_fetch carries the test CA and the time-out
  // into download_model.
  auto result = download_model(dir.path(), files, make_fetch(options),
                               [](std::uint64_t, std::uint64_t) { return true; });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(verify_file(dir / "model.onnx", digest));
}

// A server that goes on sending past the file's size: the download wrote everything it got and
// checked the digest only when the transfer ended. It stops at the size plus one byte now.
TEST_F(FetchTest, ABodyLongerThanTheFileStopsPastItsSize) {
  test::TempFolder dir;
  const std::string url = server.url("/endless");
  const std::string digest = digest_of(body);
  const ModelFile files[] = {{"model.onnx", url, digest, body.size()}};
  std::uint64_t most = 0;
  auto result = download_model(dir.path(), files, make_fetch(options),
                               [&](std::uint64_t done, std::uint64_t) {
                                 most = std::max(most, done);
                                 return true;
                               });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "The downloaded file model.onnx was not the expected one, so it was thrown away.");
  EXPECT_FALSE(fs::exists(dir / "model.onnx"));
  EXPECT_FALSE(fs::exists(dir / "model.onnx.part"));
  // The extra byte that reveals the overlong body is not reported: progress never passes the
  // file's size.
  EXPECT_LE(most, body.size());
  // What the server got out before the client went: far from all of it.
  EXPECT_LT(endless_sent.load(), kEndlessCap / 4);
}

TEST_F(FetchTest, FailuresAreTheDownloadFailedWithTheClientsDescription) {
  // Each case has its own options, because the untrusted server is reached with default ones,
  // which lack the test CA.
  struct Case {
    const char* name;
    std::string url;
    FetchOptions options;
  } cases[] = {
      {"404", server.url("/missing"), options},
      {"six redirects", server.url("/hop/5"), options},
      {"a stall past the read time-out", server.url("/stall"), options},
      {"a server the roots do not trust", server.url("/file"), FetchOptions{}},
      {"plain HTTP", "http://127.0.0.1:1/file", options},
      {"nothing listening", "https://127.0.0.1:1/file", options},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string received;
    auto result = fetch_url(
        c.url,
        [&](std::span<const std::uint8_t> chunk) {
          received.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return true;
        },
        c.options);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("The download failed: ")) << result.error();
    // Something must follow the fixed prefix, so that the user learns the cause.
    EXPECT_GT(result.error().size(), std::string_view("The download failed: ").size());
  }
}

TEST_F(FetchTest, FiveRedirectsAreFollowed) {
  std::string received;
  ASSERT_TRUE(fetch(server.url("/hop/4"), received).has_value());
  EXPECT_EQ(received, body);
}

TEST_F(FetchTest, ASinkThatStopsEndsTheTransferWithSuccess) {
  std::string received;
  // The first chunk already reaches one byte, so the sink says stop at once. With at most 65'536
  // of 300'000 bytes in it, received stays shorter than the body.
  ASSERT_TRUE(fetch(server.url("/file"), received, 1).has_value());
  EXPECT_LT(received.size(), body.size());
}

} // namespace
} // namespace vemra::analysis
