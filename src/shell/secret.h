// Per-run secrets (the PDF server's path token, the command bridge's key of each window): made
// from the system's secure random source, told only to what may use them, and compared in a time
// that gives nothing away.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemra::shell {

// 16 bytes from the system's secure random source as 32 lower-case hexadecimal digits; none when
// the source gives nothing.
std::optional<std::string> random_token();

// Whether `given` is the secret, in a time that depends only on their lengths.
bool same_secret(std::string_view given, std::string_view secret);

} // namespace vemra::shell
