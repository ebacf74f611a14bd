// The entry header of the preview renderer: `render_file` turns one document file into the
// rendered `Document`, or the `RenderError` whose sentence the preview shows. The file is read
// whole on the caller's thread, except a compound file, which its reader reads at positions (only
// the sectors the document needs); the format sniffer and its reader run on a "vemra-render"
// thread that the caller waits for at most the options' time-out and then abandons. An abandoned
// reader finds its deadline passed in its loops and gives up soon after; while two abandoned
// readers still run, new renders are refused as TooLarge without starting a third.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "formats/byte_reader.h"
#include "formats/cfb.h"
#include "formats/zip.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/render_options.h"

namespace vemra::render {

using RenderResult = vemra::expected<Document, RenderError>;

// Abandoned readers that may still be running before new renders are refused: each holds a
// thread, the file's bytes (up to 200 MiB) and a part-built document.
inline constexpr std::size_t kMaxAbandonedReaders = 2;
// The reader thread's stack: room for the readers' and the page writer's bounded nesting.
inline constexpr std::size_t kReaderThreadStack = 8u << 20;

// Renders the file at `path` within `options`. Never throws.
RenderResult render_file(const std::filesystem::path& path, const RenderOptions& options);

// What the reader thread runs on the file's bytes and lower-case extension: `sniff_and_read` in
// the application, something else in tests (a reader that hangs or throws). The bytes live
// until the body returns. `render_file_with` always reads the file whole for its body.
using ReaderBody = std::function<RenderResult(formats::Bytes bytes, std::string extension,
                                              const RenderOptions& options)>;

// One render with what its caller needs beyond the result.
struct RenderRun {
  RenderResult result;
  bool timed_out = false; // the wait ran out (the result is TooLarge)
};
RenderRun render_file_with(const std::filesystem::path& path, const RenderOptions& options,
                           const ReaderBody& body);
// `render_file` with the time-out reported.
RenderRun render_file_run(const std::filesystem::path& path, const RenderOptions& options);

// Readers given up on that are still running.
std::size_t abandoned_readers();

// The reason inside "Vemra could not read this document (...)" for a failed open, stat or read,
// by the system's error number.
std::string io_error_reason(int error_number);

// The formats the sniffer tells apart, each with its reader.
enum class SniffedFormat { Text, Markdown, Docx, Xlsx, Pptx, Odf, Rtf, Doc, Word2, Xls, Ppt };

// The content's signatures first (Word for Windows 2, compound file, ZIP, RTF), the extension
// only when none matched; the password-protected forms it can recognise are refused here.
vemra::expected<SniffedFormat, RenderError>
sniff_format(formats::Bytes bytes, std::string_view extension, const RenderOptions& options);

// Sniffs and runs the chosen reader on the whole buffer; its result unchanged.
RenderResult sniff_and_read(formats::Bytes bytes, std::string_view extension,
                            const RenderOptions& options);
// The same for a compound file already opened: what sniff_and_read gives for its bytes.
RenderResult read_compound_file(const formats::CompoundFile& file, const RenderOptions& options);

// The reader of one format. A format whose reader is not built yet answers Unsupported, so its
// preview falls back to the document's text.
RenderResult read_format(SniffedFormat format, formats::Bytes bytes, const RenderOptions& options);

// True when some entry of the archive is named exactly `name`.
bool zip_has_part(const formats::ZipArchive& archive, std::string_view name);
// True when an OpenDocument manifest's text mentions "encryption-data" anywhere.
bool manifest_has_encryption(std::string_view manifest);

} // namespace vemra::render
