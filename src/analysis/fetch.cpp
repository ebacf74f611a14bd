/*
 * Runs one blocking HTTPS download per call on a libcurl handle of its own. libcurl passes the
 * body to on_body, which forwards it to the caller's sink and notes in a Transfer whether the sink
 * asked to stop. That note is what later separates a wanted stop from a real write failure.
 */
#include "analysis/fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace vemra::analysis {

namespace {

// The body is handed on in reads of at most this many bytes.
constexpr long kReadBytes = 65536;

constexpr std::string_view kFailedPrefix = "The download failed: ";

struct EasyFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Transfer {
  const DownloadSink* sink = nullptr;
  bool stopped = false; // the sink asked to stop: no failure
};

// libcurl takes a return value other than the number of bytes offered as a write error and ends
// the transfer, which is how a sink's refusal gets through.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (bytes == 0)
    return 0;
  if (!(*transfer->sink)(std::span(reinterpret_cast<const std::uint8_t*>(data), bytes))) {
    transfer->stopped = true;
    return 0; // ends the transfer; answered as success below
  }
  return bytes;
}

// The global set-up has to come before the first handle, and call_once keeps threads that start
// downloads together from running it twice.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

vemra::expected<void, std::string> fetch_url(std::string_view url, const DownloadSink& sink,
                                             const FetchOptions& options) {
  global_init_once();
  std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
  if (!curl)
    return vemra::unexpected(std::string(kFailedPrefix) + "the HTTPS client could not start");
  Transfer transfer{&sink};
  char error_text[CURL_ERROR_SIZE] = {};
  // A string_view need not end in a zero byte, which libcurl expects of the address.
  const std::string address(url);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.max_redirects);
  // An empty proxy name switches off the proxies that the environment names.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  // No byte for the whole read time-out ends the transfer: the time-out of one read.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.read_timeout.count()));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReadBytes);
  // Makes a status of 400 or above an error, so that the server's error page is not delivered as
  // the file.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its time-outs, which matters in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Vemra");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  CURLcode rc = curl_easy_perform(c);
  // A stop by the sink is reported as success, so the caller has to remember for itself why its
  // sink returned false.
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && transfer.stopped))
    return {};
  // The buffer can stay empty on failure; the general text for the code then stands in.
  std::string description = error_text[0] != '\0' ? error_text : curl_easy_strerror(rc);
  return vemra::unexpected(std::string(kFailedPrefix) + description);
}

// The options are moved into the returned function, which therefore does not depend on the
// caller's copy.
FetchFn make_fetch(FetchOptions options) {
  return [options = std::move(options)](std::string_view url, const DownloadSink& sink) {
    return fetch_url(url, sink, options);
  };
}

} // namespace vemra::analysis
