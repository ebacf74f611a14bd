// What a shell is built from: the application's fixed configuration (product, windows, content
// policy) and its embedded front-end assets. The application fills it in; the shell only reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::shell {

struct WindowSpec {
  std::string label;
  // The page of the embedded front end, with its query if any ("index.html?viewer=1").
  std::string page;
  std::string title;
  // Inner sizes in logical pixels.
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
};

// One file of the front end, embedded in the executable.
struct Asset {
  std::string_view path; // "index.html", "assets/app.js": no leading slash
  std::string_view content_type;
  std::string_view bytes;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  // The windows made at start, in order.
  std::vector<WindowSpec> windows;
  // The Content-Security-Policy of every page of the front end.
  std::string content_security_policy;
  // The custom scheme whose requests go to the scheme hook ("vemra").
  std::string scheme;
};

struct Context {
  Config config;
  std::span<const Asset> assets;
};

// The asset at `path` ("" and "/" mean "index.html"; a leading "/" and a query are ignored).
std::optional<Asset> find_asset(const Context& context, std::string_view path);

} // namespace vemra::shell
