#include "shell/secret.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace vemra::shell {

std::optional<std::string> random_token() {
  constexpr std::size_t kBytes = 16;
  unsigned char bytes[kBytes];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return std::nullopt;
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kDigits[b >> 4];
    token += kDigits[b & 0x0F];
  }
  return token;
}

bool same_secret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size())
    return false;
  // Every byte is looked at whatever the first difference, so the time taken tells a local
  // process nothing about how much of its guess was right.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < secret.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return difference == 0;
}

} // namespace vemra::shell
