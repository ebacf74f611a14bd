// The loopback PDF server: a minimal HTTP/1.1 server on 127.0.0.1 that hands the library's PDFs,
// whole or by byte range, to the web view's own PDF viewer. It answers only requests whose path
// carries the per-run token and whose Host names the server's own address, and only with the file
// the library stored. One thread takes the connections and reads their request heads; a request
// whose head has arrived is served on a thread of its own, at most kMaxPdfRequests at a time, and
// requests pipelined behind it on its connection are answered after it, in order.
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

// A servable PDF as the library has it: its path, and the size and modification time (whole
// seconds) that the file must still have to be served.
struct StoredPdf {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  friend bool operator==(const StoredPdf&, const StoredPdf&) = default;
};

// The stored file of a servable PDF by its document id, or none.
using PdfLookup = std::function<std::optional<StoredPdf>(std::int64_t id)>;

// Fixed values of the server.
inline constexpr auto kPdfSendTimeout = std::chrono::seconds(60);
// The whole request head must have arrived within this time of the connection's start: a client
// dripping a byte now and then would otherwise hold its place for ever.
inline constexpr std::chrono::milliseconds kPdfHeadDeadline = std::chrono::seconds(10);
// When every place for a connection is held, a head that has not arrived within this time gives
// its place to a new connection: a viewer sends its head at once, so it is a client that stalls.
inline constexpr std::chrono::milliseconds kPdfStalledHead = std::chrono::seconds(2);
inline constexpr std::size_t kPdfHeadReadSize = 2048;
inline constexpr std::size_t kPdfHeadLimit = 16384;
inline constexpr std::size_t kPdfCopyBuffer = 262144;
// Requests served at once; others whose head has arrived wait for one to end. Each holds a thread
// and a copy buffer, so an unbounded number would let one page exhaust threads and memory.
inline constexpr int kMaxPdfRequests = 16;
// Connections held by the head reader: those whose head is arriving and those whose request waits
// for a thread. Far more than a viewer opens at once (six), so that a crowd of idle connections
// does not keep its requests out; each costs a descriptor and at most one head's bytes.
inline constexpr std::size_t kMaxPdfHeldConnections = 128;

// How long a connection may take over its head (tests shorten them).
struct PdfHeadTimes {
  std::chrono::milliseconds deadline = kPdfHeadDeadline;
  std::chrono::milliseconds stalled = kPdfStalledHead;
};

// Binds 127.0.0.1 port 0, makes the token and starts the listener thread, and lets the windows'
// frames load from the server's port; none when the listener cannot be bound or its address read,
// or no token or thread can be had.
std::optional<PdfServer> start_pdf_server(shell::AppHandle app);
// The same with the document lookup (and the head times) given (tests).
std::optional<PdfServer> start_pdf_server_with(PdfLookup lookup, PdfHeadTimes times = {});

// The row's file when the document is in the library, available and a PDF; none before the state
// is managed or when the lookup fails.
std::optional<StoredPdf> pdf_lookup_path(const shell::AppHandle& app, std::int64_t id);

// "http://127.0.0.1:{port}/{token}/{id}.pdf".
std::string pdf_address(const PdfServer& server, std::int64_t id);
// The answer of the command "pdf_url": the address, or none while no server is managed.
std::optional<std::string> pdf_url(const shell::AppHandle& app, std::int64_t id);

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
