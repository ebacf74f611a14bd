// The PowerPoint 97-2003 preview reader (.ppt, the compound file with a "/PowerPoint Document"
// stream). It follows the current-user record and the chain of user edits to the document, and
// builds every slide of the slide list from its OfficeArt drawing, its master, its colour scheme
// and its background; when that chain is missing or broken it shows each slide's text in a title
// box and a body box instead, with a note that says so.
#pragma once

#include <cstdint>
#include <span>

#include "base/expected.h"
#include "formats/cfb.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/render_options.h"

namespace vemra::render {

// The whole file's bytes. Fails only when the container or the main stream cannot be read, the
// records are nested too deeply, the stream holds no record, or no slide can be shown.
vemra::expected<Document, RenderError> render_legacy_ppt(std::span<const std::uint8_t> bytes,
                                                         const RenderOptions& options);
// The same over the compound file already opened (from memory or from its source).
vemra::expected<Document, RenderError> render_legacy_ppt(const formats::CompoundFile& file,
                                                         const RenderOptions& options);

} // namespace vemra::render
