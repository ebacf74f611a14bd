// The Word 97-2003 preview reader (.doc, the compound file with a "/WordDocument" stream), and
// the text of Word 6.0 and Word 95 documents in the same container. The file's pieces, styles,
// fonts, character and paragraph properties, lists, sections with their headers and footers,
// fields and breaks become a flow Document.
#pragma once

#include <cstdint>
#include <span>

#include "base/expected.h"
#include "formats/cfb.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/render_options.h"

namespace vemra::render {

// The whole file's bytes. Fails only when the container, the header, the piece table or the text
// cannot be read, or when the document is encrypted; every other damaged part is left out.
vemra::expected<Document, RenderError> render_legacy_doc(std::span<const std::uint8_t> bytes,
                                                         const RenderOptions& options);
// The same over the compound file already opened (from memory or from its source); the document
// keeps nothing of the file's bytes.
vemra::expected<Document, RenderError> render_legacy_doc(const formats::CompoundFile& file,
                                                         const RenderOptions& options);

} // namespace vemra::render
