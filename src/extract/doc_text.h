// The result and the error of every format reader of the text extraction. A reader gets the whole
// file as bytes and returns one or the other; it never throws past its entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/expected.h"

namespace vemra::extract {

// What a reader found: the text (trimmed and cut later by the finishing step), the document's own
// title and its page, slide or sheet count, each where the format has one.
struct DocText {
  std::string text;
  std::optional<std::string> title;
  std::optional<std::uint32_t> pages;

  friend bool operator==(const DocText&, const DocText&) = default;
};

// Why a reader gave up. Each case becomes the extraction outcome of the same name; Corrupt keeps
// its message, a lower-case fragment naming the cause.
struct ReadError {
  enum class Kind {
    Encrypted,   // password-protected or encrypted; no reader tries to decrypt
    NoText,      // the reader decided by itself that the document holds no text
    Unsupported, // a variant of the format this reader does not handle
    Corrupt,     // damaged, or not what it claims to be
  };

  Kind kind = Kind::Corrupt;
  std::string message;

  static ReadError encrypted() { return {Kind::Encrypted, {}}; }
  static ReadError no_text() { return {Kind::NoText, {}}; }
  static ReadError unsupported() { return {Kind::Unsupported, {}}; }
  static ReadError corrupt(std::string message) { return {Kind::Corrupt, std::move(message)}; }

  friend bool operator==(const ReadError&, const ReadError&) = default;
};

using ReadResult = vemra::expected<DocText, ReadError>;

// The whole file, as every reader receives it.
using FileBytes = std::span<const std::uint8_t>;

} // namespace vemra::extract
