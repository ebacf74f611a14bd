// The fetch operation of the model download: one HTTPS GET through libcurl, its body handed to the
// sink in reads of up to 64 KiB. No proxy is taken from the environment, at most 5 redirects are
// followed, and only HTTPS is spoken, to the first address and to every redirect.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "analysis/model_files.h"
#include "base/expected.h"

namespace vemra::analysis {

struct FetchOptions {
  // The root certificates trusted: Debian's CA bundle.
  std::string ca_file = "/etc/ssl/certs/ca-certificates.crt";
  std::chrono::seconds connect_timeout{20};
  // The longest time a read of the connection may wait for a byte.
  std::chrono::seconds read_timeout{30};
  long max_redirects = 5;
};

// GET `url` into the sink. Failures (including a status of 400 or above) are "The download
// failed: " followed by the client's description.
vemra::expected<void, std::string> fetch_url(std::string_view url, const DownloadSink& sink,
                                             const FetchOptions& options = {});

// fetch_url with fixed options, as the download takes it.
FetchFn make_fetch(FetchOptions options);

} // namespace vemra::analysis
