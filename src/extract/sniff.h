// Which reader reads a file: the content's signature first, the name's extension only when no
// signature matched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "extract/doc_text.h"
#include "formats/file_signature.h"

namespace vemra::extract {

// The reader a file goes to, or the failure decided without one.
enum class Format {
  Word2,        // Word for Windows 2 file header
  CompoundFile, // the compound-file signature (Word, PowerPoint and Excel 97-2003)
  ZipDocument,  // a ZIP local header (Office Open XML, OpenDocument)
  Rtf,          // "{\rtf" at the start
  Pdf,          // "%PDF-" within the first kilobyte
  PlainText,    // no signature; a plain-text or Markdown extension (or "rtf")
  Empty,        // no signature, no plain-text extension, no bytes at all
  TypeMismatch, // no signature, but the extension of a format that has one
  Unsupported,  // no signature, any other extension or none
};

// The name's extension, as the preview reads it too (formats/file_signature.h).
using formats::file_extension;

// Tests the content's signatures in their fixed order, then the extension.
Format sniff_format(FileBytes content, const std::optional<std::string>& extension);

} // namespace vemra::extract
