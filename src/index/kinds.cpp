// Conversions of the index's enumerations: the extension table of document kinds and the stored
// and JSON words of every case.
#include "index/kinds.h"
#include "base/ascii.h"

#include <cstddef>
#include <string>

#include "base/app_error.h"
#include "platform/path_rules.h"

namespace vemra::index {

namespace {

// One row ties a case to its two spellings, so both directions of conversion read the same table
// and cannot drift apart.
struct KindWords {
  DocKind kind;
  std::string_view stored;
  std::string_view json;
};
// Row order matters: stored_word and json_name index this table by the enumerator's value, so the
// row at index i must be the one for the case whose value is i. The searches by word work in any
// order and would not reveal a misplaced row. A count larger than the rows given would add rows
// with empty words, which an empty input would then match.
constexpr std::array<KindWords, 11> kKindWords = {{
    {DocKind::Pdf, "pdf", "Pdf"},
    {DocKind::Word, "word", "Word"},
    {DocKind::Excel, "excel", "Excel"},
    {DocKind::PowerPoint, "powerpoint", "PowerPoint"},
    {DocKind::Text, "text", "Text"},
    {DocKind::Markdown, "markdown", "Markdown"},
    {DocKind::Rtf, "rtf", "Rtf"},
    {DocKind::OdText, "odtext", "OdText"},
    {DocKind::OdSheet, "odsheet", "OdSheet"},
    {DocKind::OdPres, "odpres", "OdPres"},
    {DocKind::Other, "other", "Other"},
}};

struct AvailabilityWords {
  Availability state;
  std::string_view stored;
  std::string_view json;
};
// Indexed by the value of Availability, so the rows follow the order of its enumerators.
constexpr std::array<AvailabilityWords, 4> kAvailabilityWords = {{
    {Availability::Ok, "ok", "Ok"},
    {Availability::Missing, "missing", "Missing"},
    {Availability::Unavailable, "unavailable", "Unavailable"},
    {Availability::NotDownloaded, "not_downloaded", "NotDownloaded"},
}};

struct StatusWords {
  ExtractStatus status;
  std::string_view stored;
  std::string_view json;
};
// Indexed by the value of ExtractStatus, under the same ordering rule as kKindWords.
constexpr std::array<StatusWords, 6> kStatusWords = {{
    {ExtractStatus::Ok, "ok", "Ok"},
    {ExtractStatus::NoText, "no_text", "NoText"},
    {ExtractStatus::Encrypted, "encrypted", "Encrypted"},
    {ExtractStatus::TooLarge, "too_large", "TooLarge"},
    {ExtractStatus::Corrupt, "corrupt", "Corrupt"},
    {ExtractStatus::Unsupported, "unsupported", "Unsupported"},
}};

// The seventeen extensions that name a kind; every other extension is `Other`.
struct Extension {
  // Lower case and without the dot, since the lookup compares it with a lowered extension.
  std::string_view ext;
  DocKind kind;
};
// Searched from the top and never indexed, so the rows may stand in any order.
constexpr std::array<Extension, 17> kExtensions = {{
    {"pdf", DocKind::Pdf},
    {"doc", DocKind::Word},
    {"docx", DocKind::Word},
    {"xls", DocKind::Excel},
    {"xlsx", DocKind::Excel},
    {"ppt", DocKind::PowerPoint},
    {"pptx", DocKind::PowerPoint},
    {"txt", DocKind::Text},
    {"md", DocKind::Markdown},
    {"markdown", DocKind::Markdown},
    {"rtf", DocKind::Rtf},
    {"odt", DocKind::OdText},
    {"ott", DocKind::OdText},
    {"ods", DocKind::OdSheet},
    {"ots", DocKind::OdSheet},
    {"odp", DocKind::OdPres},
    {"otp", DocKind::OdPres},
}};

// Scans back to the nearest separator, so a dot in a directory name is never taken for an
// extension. A path ending in a separator gives an empty view. The result points into the caller's
// characters.
std::string_view last_component(std::string_view path) {
  std::size_t i = path.size();
  while (i > 0 && !platform::is_path_separator(path[i - 1]))
    --i;
  return path.substr(i);
}

} // namespace

// "docs.old/Report.v2.PDF" gives the name "Report.v2.PDF", the last dot leaves "PDF", and its
// lowered form "pdf" finds DocKind::Pdf. "docs.old/readme" has no dot in its last component and is
// Other.
DocKind kind_from_extension(std::string_view path) {
  std::string_view name = last_component(path);
  std::size_t dot = name.rfind('.');
  // No dot, or a leading dot only (".md"), or ".." — no extension.
  if (dot == std::string_view::npos || dot == 0 || name == "..")
    return DocKind::Other;
  // The dot lies inside the name, so dot + 1 is at most its size and substr cannot throw;
  // "report." yields an empty extension.
  std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || !is_valid_utf8(ext))
    return DocKind::Other;
  // Lowered in a copy, because the view refers to the caller's read-only characters.
  std::string lower(ext);
  for (char& c : lower)
    c = ascii_lower(c);
  for (const auto& e : kExtensions) {
    if (e.ext == lower)
      return e.kind;
  }
  return DocKind::Other;
}

// Matches the stored spelling exactly, case included: "pdf" is found, while "Pdf" falls through to
// Other.
DocKind kind_from_name(std::string_view word) {
  for (const auto& w : kKindWords) {
    if (w.stored == word)
      return w.kind;
  }
  return DocKind::Other;
}

// An unknown word reads as Ok, so the caller cannot tell it from a stored "ok".
Availability availability_from_name(std::string_view word) {
  for (const auto& w : kAvailabilityWords) {
    if (w.stored == word)
      return w.state;
  }
  return Availability::Ok;
}

// Unlike the two lookups above, an unknown word is reported as nullopt and the caller chooses what
// it means.
std::optional<ExtractStatus> extract_status_from_name(std::string_view word) {
  for (const auto& w : kStatusWords) {
    if (w.stored == word)
      return w.status;
  }
  return std::nullopt;
}

// The index is not checked, so the value must be a declared enumerator. The view refers to a
// string literal and stays valid for the whole run.
std::string_view stored_word(DocKind kind) {
  return kKindWords[static_cast<std::size_t>(kind)].stored;
}
std::string_view stored_word(Availability state) {
  return kAvailabilityWords[static_cast<std::size_t>(state)].stored;
}
std::string_view stored_word(ExtractStatus status) {
  return kStatusWords[static_cast<std::size_t>(status)].stored;
}

std::string_view json_name(DocKind kind) {
  return kKindWords[static_cast<std::size_t>(kind)].json;
}
std::string_view json_name(Availability state) {
  return kAvailabilityWords[static_cast<std::size_t>(state)].json;
}
std::string_view json_name(ExtractStatus status) {
  return kStatusWords[static_cast<std::size_t>(status)].json;
}

// "Other" returns DocKind::Other, whereas an unknown name, or a stored spelling such as "pdf",
// returns nullopt.
std::optional<DocKind> doc_kind_from_json(std::string_view name) {
  for (const auto& w : kKindWords) {
    if (w.json == name)
      return w.kind;
  }
  return std::nullopt;
}

std::optional<Availability> availability_from_json(std::string_view name) {
  for (const auto& w : kAvailabilityWords) {
    if (w.json == name)
      return w.state;
  }
  return std::nullopt;
}

// Compares with the JSON spelling only: "NoText" is found, "no_text" is not.
std::optional<ExtractStatus> extract_status_from_json(std::string_view name) {
  for (const auto& w : kStatusWords) {
    if (w.json == name)
      return w.status;
  }
  return std::nullopt;
}

} // namespace vemra::index
