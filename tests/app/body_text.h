// Reads a scheme answer's body as the shell sends it: the streamed source when there is one,
// else the held bytes.
#pragma once

#include <string>

#include "shell/web_request.h"

namespace vemra::test {

template <class Response> std::string body_text(const Response& response) {
  if (!response.stream)
    return response.body;
  std::string out;
  char piece[65536];
  for (;;) {
    const std::int64_t got = response.stream->read(piece, sizeof piece);
    if (got <= 0)
      return out;
    out.append(piece, static_cast<std::size_t>(got));
  }
}

} // namespace vemra::test
