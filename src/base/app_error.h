// AppError: the one error of the application: what the library index, the extraction pass and the
// analysis return, and what a failed command shows.
// Each case has a fixed display text (shown to the user as the message of a failed command) and a
// diagnostic form for start-up failure reports.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace vemra {

struct AppError {
  // The cases, in their fixed order.
  enum class Kind { Io, Database, Unsupported, Corrupt, Refused, Analysis, Cancelled };

  Kind kind = Kind::Cancelled;
  // The file-system path of Io and Corrupt; empty for the other cases.
  std::string path;
  // The reason of Io and Corrupt, the text of Database, Unsupported, Refused and Analysis; empty
  // for Cancelled.
  std::string text;

  static AppError io(std::string path, std::string reason);
  static AppError database(std::string text);
  static AppError unsupported(std::string text);
  static AppError corrupt(std::string path, std::string reason);
  // `sentence` is a whole sentence for the user, shown as it stands.
  static AppError refused(std::string sentence);
  static AppError analysis(std::string text);
  static AppError cancelled();

  // The reason of Io and Corrupt (the same field as `text`).
  const std::string& reason() const { return text; }

  friend bool operator==(const AppError&, const AppError&) = default;
};

// The display text: "Vemra could not read <path>: <reason>", "The library could not be used:
// <text>", "Vemra cannot read this kind of file: <text>", "<path> looks damaged and could not be
// read: <reason>", the refusal's text alone, "Vemra could not work out what kind of document this
// is: <text>", "Cancelled". Paths are shown with invalid UTF-8 replaced by U+FFFD.
std::string app_error_display(const AppError& error);

// The diagnostic form: the case name, then `{ path: "...", reason: "..." }` for Io and Corrupt,
// `("...")` for the cases with one text, nothing for Cancelled; backslashes and double quotes in
// texts are escaped with a backslash.
std::string app_error_diagnostic(const AppError& error);

// The case name ("Io", "Database", ...).
std::string_view app_error_case_name(AppError::Kind kind);

// `bytes` as UTF-8 text: every ill-formed sequence becomes U+FFFD (how paths are stored and shown).
inline std::string path_text(std::string_view bytes) {
  return utf8_lossy(bytes);
}

} // namespace vemra
