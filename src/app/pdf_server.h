// The loopback PDF server: a minimal HTTP/1.1 server on 127.0.0.1 that hands the library's PDFs,
// whole or by byte range, to the web view's own PDF viewer. It answers only requests whose path
// carries the per-run token and whose Host names the server's own address, one request per
// connection, and at most kMaxPdfConnections connections at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace vemra::app {

// The running server, handed to the shell as managed state.
struct PdfServer {
  std::string token; // 32 lower-case hexadecimal digits, new at every start
  std::uint16_t port = 0;
};

// The file of a servable PDF by its document id, or none.
using PdfLookup = std::function<std::optional<std::filesystem::path>(std::int64_t id)>;

// Fixed values of the server.
inline constexpr auto kPdfReceiveTimeout = std::chrono::seconds(10);
inline constexpr auto kPdfSendTimeout = std::chrono::seconds(60);
// The whole request head must have arrived within this time of the connection's start; the
// receive time-out alone bounds only the gap between two bytes.
inline constexpr std::chrono::milliseconds kPdfHeadDeadline = std::chrono::seconds(10);
inline constexpr std::size_t kPdfHeadReadSize = 2048;
inline constexpr std::size_t kPdfHeadLimit = 16384;
inline constexpr std::size_t kPdfCopyBuffer = 262144;
// Connections served at once; the others wait in the listen queue. Each holds a thread and a
// copy buffer, so an unbounded number would let one page exhaust threads and memory.
inline constexpr std::ptrdiff_t kMaxPdfConnections = 16;

// Binds 127.0.0.1 port 0, makes the token and starts the listener thread; none when the
// listener cannot be bound or its address read, or no token or thread can be had.
std::optional<PdfServer> start_pdf_server(shell::AppHandle app);
// The same with the document lookup (and the head deadline) given (tests).
std::optional<PdfServer>
start_pdf_server_with(PdfLookup lookup, std::chrono::milliseconds head_deadline = kPdfHeadDeadline);

// The row's path when the document is in the library, available and a PDF; none before the
// state is managed or when the lookup fails.
std::optional<std::filesystem::path> pdf_lookup_path(const shell::AppHandle& app, std::int64_t id);

// "http://127.0.0.1:{port}/{token}/{id}.pdf".
std::string pdf_address(const PdfServer& server, std::int64_t id);
// The answer of the command "pdf_url": the address, or none while no server is managed.
std::optional<std::string> pdf_url(const shell::AppHandle& app, std::int64_t id);

// Reads one request from the connected socket and writes one answer; the caller closes it.
void handle_pdf_connection(int fd, std::uint16_t port, const std::string& token,
                           const PdfLookup& lookup,
                           std::chrono::milliseconds head_deadline = kPdfHeadDeadline);

// Whether `given` is the secret, in a time that depends only on their lengths.
bool same_secret(std::string_view given, std::string_view secret);

// Writes an answer without body: status line, "Content-Length: 0", "Connection: close".
bool write_status_only(int fd, int code, std::string_view reason);

// How long the listener waits after a failed accept: nothing for a connection that went away
// before it was taken, else a pause that doubles with each failure in a row (a process out of
// descriptors would otherwise spin), back to nothing after a success.
class AcceptBackoff {
public:
  static constexpr auto kFirst = std::chrono::milliseconds(10);
  static constexpr auto kLongest = std::chrono::milliseconds(1000);
  std::chrono::milliseconds after_failure(int error_number);
  void after_success() { next_ = kFirst; }

private:
  std::chrono::milliseconds next_ = kFirst;
};

} // namespace vemra::app
