// Display and diagnostic texts of AppError, and the lossy UTF-8 reading of paths they rely on.
#include "index/error.h"

#include <cstdint>
#include <utility>

namespace vemra::index {

// Each factory fixes which fields its kind carries: Io and Corrupt hold a path and a text,
// Cancelled holds neither, and the others hold a text alone. The display and diagnostic functions
// switch on the kind and print only those fields. Paths are stored as given and pass through
// path_text only when printed; path_text and is_valid_utf8 both walk their bytes with utf8_step.
AppError AppError::io(std::string path, std::string reason) {
  return {Kind::Io, std::move(path), std::move(reason)};
}
AppError AppError::database(std::string text) {
  return {Kind::Database, {}, std::move(text)};
}
AppError AppError::unsupported(std::string text) {
  return {Kind::Unsupported, {}, std::move(text)};
}
AppError AppError::corrupt(std::string path, std::string reason) {
  return {Kind::Corrupt, std::move(path), std::move(reason)};
}
AppError AppError::refused(std::string sentence) {
  return {Kind::Refused, {}, std::move(sentence)};
}
AppError AppError::analysis(std::string text) {
  return {Kind::Analysis, {}, std::move(text)};
}
AppError AppError::cancelled() {
  return {Kind::Cancelled, {}, {}};
}

std::string app_error_display(const AppError& error) {
  switch (error.kind) {
  case AppError::Kind::Io:
    return "Vemra could not read " + path_text(error.path) + ": " + error.text;
  case AppError::Kind::Database:
    return "The library could not be used: " + error.text;
  case AppError::Kind::Unsupported:
    return "Vemra cannot read this kind of file: " + error.text;
  case AppError::Kind::Corrupt:
    return path_text(error.path) + " looks damaged and could not be read: " + error.text;
  case AppError::Kind::Refused:
    return error.text;
  case AppError::Kind::Analysis:
    return "Vemra could not work out what kind of document this is: " + error.text;
  case AppError::Kind::Cancelled:
    return "Cancelled";
  }
  // Reached only when kind holds a value outside the enumerators. Without a default label,
  // compilers can warn when a new kind is not handled above.
  return "Cancelled";
}

std::string_view app_error_case_name(AppError::Kind kind) {
  switch (kind) {
  case AppError::Kind::Io:
    return "Io";
  case AppError::Kind::Database:
    return "Database";
  case AppError::Kind::Unsupported:
    return "Unsupported";
  case AppError::Kind::Corrupt:
    return "Corrupt";
  case AppError::Kind::Refused:
    return "Refused";
  case AppError::Kind::Analysis:
    return "Analysis";
  case AppError::Kind::Cancelled:
    return "Cancelled";
  }
  return "Cancelled";
}

namespace {

// Only the backslash and the double quote are escaped, so a"b becomes "a\"b"; other bytes, line
// breaks included, are copied unchanged.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"')
      out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The UTF-8 sequence at the start of `s`: its length when well-formed (`valid`), else the length
// of its longest ill-formed prefix that could have begun a character, so that one U+FFFD stands
// for it (at least one byte).
struct Utf8Step {
  bool valid;
  std::size_t length;
};

// `s` must not be empty, since its first byte is read at once; both callers loop only while bytes
// remain.
Utf8Step utf8_step(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t b0 = byte(0);
  if (b0 < 0x80)
    return {true, 1};
  std::size_t len = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0)
      lo = 0xA0; // no overlong forms
    if (b0 == 0xED)
      hi = 0x9F; // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0)
      lo = 0x90;
    if (b0 == 0xF4)
      hi = 0x8F; // nothing above U+10FFFF
  } else {
    // A stray continuation byte or a byte that begins no character is stepped over alone.
    return {false, 1};
  }
  for (std::size_t i = 1; i < len; ++i) {
    // The text ends inside a character: a final E2 82 gives length 2, so both bytes become one
    // U+FFFD.
    if (i >= s.size())
      return {false, i};
    // Only the second byte has a narrowed range. E0 80 80 fails there with length 1, and each 80
    // then fails by itself, giving three U+FFFD.
    std::uint8_t min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    // The offending byte is not counted, so it is read afresh: in C3 41 only C3 is replaced and
    // the A survives.
    if (byte(i) < min || byte(i) > max)
      return {false, i};
  }
  return {true, len};
}

} // namespace

std::string app_error_diagnostic(const AppError& error) {
  std::string out(app_error_case_name(error.kind));
  switch (error.kind) {
  case AppError::Kind::Io:
  case AppError::Kind::Corrupt:
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + string&&.
    out += " { path: ";
    out += quoted(path_text(error.path));
    out += ", reason: ";
    out += quoted(error.text);
    out += " }";
    break;
  case AppError::Kind::Cancelled:
    break;
  // Kinds that carry only a text; a new kind with a path needs its own case, or the path is not
  // printed.
  default:
    out += '(';
    out += quoted(error.text);
    out += ')';
    break;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    Utf8Step step = utf8_step(bytes);
    if (!step.valid)
      return false;
    bytes.remove_prefix(step.length);
  }
  return true;
}

std::string path_text(std::string_view bytes) {
  std::string out;
  // Only a first estimate: one bad byte can grow into the three bytes of U+FFFD.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    Utf8Step step = utf8_step(bytes);
    if (step.valid) {
      out.append(bytes.substr(0, step.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    // The length is at least 1 even for ill-formed input, so the loop ends.
    bytes.remove_prefix(step.length);
  }
  return out;
}

} // namespace vemra::index
