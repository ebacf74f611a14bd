// The RTF preview reader: one forward pass over the bytes with the shared RTF lexer, into a flow
// Document of formatted paragraphs, simple tables, pictures (PNG, JPEG, and EMF as SVG), page
// breaks and the title of the information group. What it does not understand it skips or keeps
// as plain text; it fails only for bytes that are not RTF and for groups nested too deeply.
#pragma once

#include <cstdint>
#include <span>

#include "base/expected.h"
#include "render/model/document.h"
#include "render/render_error.h"
#include "render/render_options.h"

namespace vemra::render {

// Groups open at once; one more opening brace fails the render.
inline constexpr std::size_t kRtfMaxGroupDepth = 200;

// The whole file's bytes. Reads only `max_picture_bytes` of the options.
vemra::expected<Document, RenderError> render_rtf(std::span<const std::uint8_t> bytes,
                                                  const RenderOptions& options);

} // namespace vemra::render
