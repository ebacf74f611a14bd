// What one extraction returns and under which limits it runs. Header-only, so that the library
// index can store an `Extraction` without linking the readers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vemra::extract {

// The limits of one extraction, passed by value.
struct ExtractLimits {
  // Largest file size in bytes that is read at all (a file of exactly this size is read).
  std::uint64_t max_bytes = 0;
  // Largest text length kept, in characters (Unicode scalar values, not bytes).
  std::size_t max_chars = 0;
  // Longest wait for the reader thread; nanoseconds::max() waits without limit.
  std::chrono::nanoseconds time_limit{0};
};

// The limits the application passes: 200 MiB, two million characters, 30 seconds.
inline constexpr ExtractLimits kApplicationLimits{209'715'200, 2'000'000, std::chrono::seconds(30)};

// How an extraction ended. Only Corrupt carries a message, a lower-case sentence fragment such as
// "the file is empty"; the index stores the case and drops the message.
struct Outcome {
  enum class Kind { Ok, NoText, Encrypted, TooLarge, Corrupt, Unsupported };

  Kind kind = Kind::Ok;
  std::string message;

  static Outcome ok() { return {Kind::Ok, {}}; }
  static Outcome no_text() { return {Kind::NoText, {}}; }
  static Outcome encrypted() { return {Kind::Encrypted, {}}; }
  static Outcome too_large() { return {Kind::TooLarge, {}}; }
  static Outcome corrupt(std::string message) { return {Kind::Corrupt, std::move(message)}; }
  static Outcome unsupported() { return {Kind::Unsupported, {}}; }

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The result of one extraction; the caller owns everything in it.
struct Extraction {
  // The document's plain text when status is Ok; empty for every other status.
  std::string text;
  // The document's own title, trimmed and never empty; none for Encrypted, TooLarge, Corrupt and
  // Unsupported.
  std::optional<std::string> title;
  Outcome status;
  // Page, slide or sheet count where the format gives one; kept with Ok and NoText only.
  std::optional<std::uint32_t> pages;

  // An extraction that ended without text, title or pages.
  static Extraction failed(Outcome status) { return {{}, std::nullopt, std::move(status), {}}; }

  friend bool operator==(const Extraction&, const Extraction&) = default;
};

} // namespace vemra::extract
