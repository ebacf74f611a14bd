#include "app/scheme.h"

#include "base/ascii.h"

#include "app/app_state.h"
#include "app/thread_start.h"
#include "base/utf8.h"

namespace vemra::app {

namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// Visible ASCII and tab: what a Range value and every header value sent may hold.
bool visible_ascii(std::string_view value) {
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (c != 0x09 && (c < 0x20 || c > 0x7E))
      return false;
  }
  return true;
}

// A header name is an HTTP token.
bool header_name(std::string_view name) {
  static constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
  if (name.empty())
    return false;
  for (char c : name) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && kTokenMarks.find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

// The path component of the URI: after the scheme and the authority, up to "?" or "#".
std::string_view uri_path(std::string_view uri) {
  std::size_t colon = uri.find(':');
  std::size_t slash = uri.find_first_of("/?#");
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    uri.remove_prefix(colon + 1);
  }
  if (uri.substr(0, 2) == "//") {
    std::size_t end = uri.find_first_of("/?#", 2);
    uri.remove_prefix(end == std::string_view::npos ? uri.size() : end);
  }
  return uri.substr(0, uri.find_first_of("?#"));
}

PreviewResponse route(AppState& state, const SchemeRequest& request) {
  for (const SchemeRoute& r : scheme_routes()) {
    if (request.path.compare(0, r.prefix.size(), r.prefix) == 0)
      return r.handle(state, request);
  }
  return text_response(404, kNotADocument);
}

} // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_digit_value(text[i + 1]);
      int lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return utf8_lossy(bytes);
}

SchemeTarget scheme_target(const shell::WebRequest& request) {
  SchemeTarget out;
  // Only literal slashes go: an escaped one ("%2F") survives decoding and matches no route.
  std::string_view path = uri_path(request.uri);
  while (!path.empty() && path.front() == '/')
    path.remove_prefix(1);
  out.path = percent_decode(path);

  if (auto q = request.uri.find('?'); q != std::string::npos)
    out.query = request.uri.substr(q + 1);

  for (const auto& [name, value] : request.headers) {
    if (!equals_ignoring_ascii_case(name, "Range"))
      continue;
    if (visible_ascii(value))
      out.range = value;
    break;
  }
  return out;
}

void protocol_handler(shell::AppHandle app, shell::WebRequest request, shell::Responder responder) {
  SchemeTarget target = scheme_target(request);
  // The method, the other headers and the body are not looked at: every method is served alike.
  auto owned = std::make_shared<SchemeRequest>(
      SchemeRequest{std::move(app), std::move(target.path), std::move(target.query),
                    std::move(target.range), std::move(responder)});
  // When no thread can start, the request's responder is dropped with the body, and it answers
  // the request itself (500): never twice, never not at all.
  (void)start_detached(kRequestThreadStack, [owned] { protocol_worker(std::move(*owned)); });
}

void protocol_worker(SchemeRequest request) {
  PreviewResponse response;
  if (auto state = request.app.try_state<AppState>()) {
    response = route(*state, request);
  } else {
    response = text_response(503, kStillStarting);
  }
  request.responder.respond(build_protocol_response(std::move(response)));
}

PreviewResponse text_response(std::uint16_t status, std::string_view message) {
  PreviewResponse out;
  out.content_type = std::string(kPlainText);
  out.body = std::string(message);
  out.status = status;
  return out;
}

shell::WebResponse build_protocol_response(const PreviewResponse& response) {
  return build_protocol_response(PreviewResponse(response));
}

shell::WebResponse build_protocol_response(PreviewResponse&& response) {
  shell::WebResponse out;
  out.status = response.status;
  out.headers.emplace_back("Content-Type", response.content_type);
  out.headers.emplace_back("Accept-Ranges", "bytes");
  out.headers.emplace_back("Access-Control-Allow-Origin", "*");
  // The web view takes each answer as its Content-Type says, never as its bytes look: a document's
  // text must not turn into a page.
  out.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (response.content_range)
    out.headers.emplace_back("Content-Range", *response.content_range);
  for (const auto& header : response.headers)
    out.headers.push_back(header);
  for (const auto& [name, value] : out.headers) {
    // An empty 200 would pass for a document without content: say that the answer failed.
    if (!header_name(name) || !visible_ascii(value)) {
      return shell::WebResponse{
          500,
          {{"Content-Type", std::string(kPlainText)}, {"X-Content-Type-Options", "nosniff"}},
          std::string(kCannotAnswer)};
    }
  }
  out.body = std::move(response.body);
  out.stream = std::move(response.stream);
  return out;
}

} // namespace vemra::app
