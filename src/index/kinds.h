// The three small enumerations of the library index — the kind of a document, the state of a file
// on disk and the result of reading its text — each with its three written forms: the case name
// here, the word stored in the database, and the name sent to and read from the front end.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vemra::index {

// The kind of a document, told by its file-name extension.
enum class DocKind {
  Pdf,
  Word,
  Excel,
  PowerPoint,
  Text,
  Markdown,
  Rtf,
  OdText,
  OdSheet,
  OdPres,
  Other
};

// The state of a file on disk.
enum class Availability { Ok, Missing, Unavailable, NotDownloaded };

// The result of the last reading of a file's text; a file not read yet has none (NULL).
enum class ExtractStatus { Ok, NoText, Encrypted, TooLarge, Corrupt, Unsupported };

// Every case of each enumeration, in order.
inline constexpr std::array<DocKind, 11> kDocKinds = {
    DocKind::Pdf,     DocKind::Word,     DocKind::Excel, DocKind::PowerPoint,
    DocKind::Text,    DocKind::Markdown, DocKind::Rtf,   DocKind::OdText,
    DocKind::OdSheet, DocKind::OdPres,   DocKind::Other};
inline constexpr std::array<Availability, 4> kAvailabilities = {
    Availability::Ok, Availability::Missing, Availability::Unavailable,
    Availability::NotDownloaded};
inline constexpr std::array<ExtractStatus, 6> kExtractStatuses = {
    ExtractStatus::Ok,       ExtractStatus::NoText,  ExtractStatus::Encrypted,
    ExtractStatus::TooLarge, ExtractStatus::Corrupt, ExtractStatus::Unsupported};

// The kind of the path's last component by its extension (ASCII case ignored); `Other` for no,
// empty, non-UTF-8 or unknown extension, and for names such as ".md" whose only dot leads.
DocKind kind_from_extension(std::string_view path);

// The kind of an exact stored word ("pdf", "word", ...); any other text, "other" included, gives
// `Other`.
DocKind kind_from_name(std::string_view word);

// The state of a stored word; anything but "missing", "unavailable", "not_downloaded" gives `Ok`.
Availability availability_from_name(std::string_view word);

// The status of one of the six exact stored words; any other text gives none (not read yet).
std::optional<ExtractStatus> extract_status_from_name(std::string_view word);

// The word stored in the database ("pdf", "not_downloaded", "too_large", ...).
std::string_view stored_word(DocKind kind);
std::string_view stored_word(Availability state);
std::string_view stored_word(ExtractStatus status);

// The name used in JSON with the front end ("Pdf", "NotDownloaded", "TooLarge", ...).
std::string_view json_name(DocKind kind);
std::string_view json_name(Availability state);
std::string_view json_name(ExtractStatus status);

// The case of an exact JSON name, or none for any other text.
std::optional<DocKind> doc_kind_from_json(std::string_view name);
std::optional<Availability> availability_from_json(std::string_view name);
std::optional<ExtractStatus> extract_status_from_json(std::string_view name);

} // namespace vemra::index
