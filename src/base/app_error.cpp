// Display and diagnostic texts of AppError.
#include "base/app_error.h"

#include <utility>

namespace vemra {

// The path is kept as the bytes given; only the display and diagnostic functions turn it into
// valid UTF-8. The reason goes into text, the field the single-text cases use too.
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

// The switch has no default label, so the compiler can warn when a Kind is added without a text
// here. The return after it serves only a value outside the enumeration.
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

// Wraps the text in double quotes, so a"b becomes "a\"b". Backslashes are escaped too, or a text
// ending in one would seem to escape the closing quote. Other bytes, line breaks included, pass
// through unchanged.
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

} // namespace

// Starts with the case name and appends the fields: io("/a", "gone") gives Io { path: "/a",
// reason: "gone" }, and database("locked") gives Database("locked").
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
  // Database, Unsupported, Refused and Analysis. A Kind added later lands here as well, without a
  // compiler warning, and its path would not be printed.
  default:
    out += '(';
    out += quoted(error.text);
    out += ')';
    break;
  }
  return out;
}

} // namespace vemra
