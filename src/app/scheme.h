// The custom scheme "vemra": its entry `protocol_handler`, which takes each request apart and
// answers it on a thread of its own, and the worker that answers it: 503 while start-up has not
// handed over the state, else the first route whose prefix the path starts with (scheme_routes),
// else 404. Every answer goes out through build_protocol_response.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace vemra::app {

class AppState;

// One scheme request as its thread receives it; the thread owns it.
struct SchemeRequest {
  shell::AppHandle app;
  std::string path;                 // without leading slashes, percent-decoded
  std::optional<std::string> query; // undecoded; absent without "?"
  std::optional<std::string> range; // the Range header when it is visible ASCII
  shell::Responder responder;       // called exactly once
};

// A scheme answer before it becomes an HTTP response.
struct PreviewResponse {
  std::string content_type;
  std::string body;
  shell::HeaderList headers; // extra headers, written after the standard ones
  std::optional<std::string> content_range;
  std::uint16_t status = 200;
  // When set, the body is streamed from it instead of `body` (a PDF's bytes).
  std::shared_ptr<shell::BodySource> stream = nullptr;
};

// One route of the scheme: requests whose path starts with `prefix` go to `handle`.
struct SchemeRoute {
  std::string_view prefix;
  std::function<PreviewResponse(AppState& state, const SchemeRequest& request)> handle;
};

// Every route of the scheme, in the order they are tried (scheme_routes.cpp).
std::span<const SchemeRoute> scheme_routes();

// Percent-decodes `text` ("%41" is "A"; a "%" that starts no escape stays; "+" stays) and reads the
// result as UTF-8, every invalid sequence becoming U+FFFD.
std::string percent_decode(std::string_view text);

// What protocol_handler takes from a request: the path without its leading "/" characters,
// percent-decoded; the query after "?", undecoded; the first Range header when it is visible ASCII.
struct SchemeTarget {
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> range;
};
SchemeTarget scheme_target(const shell::WebRequest& request);

// The shell's hook for the scheme: returns at once; a new thread answers.
void protocol_handler(shell::AppHandle app, shell::WebRequest request, shell::Responder responder);

// The body of each request's thread.
void protocol_worker(SchemeRequest request);

// A plain-text answer.
PreviewResponse text_response(std::uint16_t status, std::string_view message);

// The HTTP response: Content-Type, Accept-Ranges, Access-Control-Allow-Origin,
// X-Content-Type-Options nosniff, Content-Range when present, then the extra headers; 500 with
// kCannotAnswer (and nosniff) when a header cannot be sent.
shell::WebResponse build_protocol_response(const PreviewResponse& response);
// The same, taking the body over instead of copying it.
shell::WebResponse build_protocol_response(PreviewResponse&& response);

inline constexpr std::string_view kStillStarting = "Vemra is still starting.";
inline constexpr std::string_view kNotADocument = "That is not a document Vemra can show.";
inline constexpr std::string_view kCannotAnswer = "Vemra could not answer this request.";

} // namespace vemra::app
