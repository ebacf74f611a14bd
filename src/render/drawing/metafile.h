// The two Windows vector picture formats as standalone SVG documents: the picture readers embed
// the result as an "image/svg+xml" picture and fall back to their own placeholder on nothing.
// Both converters are pure interpreters of the record stream: they read no file, keep nothing
// between calls, treat every byte as hostile and never fail other than by returning nothing.
#pragma once

#include <optional>
#include <string>

#include "formats/byte_reader.h"

namespace vemra::render {

// An Enhanced Metafile as SVG, drawn in the device space of its header's bounds; nothing when the
// data is not an EMF (header record and " EMF" signature, sane bounds) or when nothing was drawn.
std::optional<std::string> emf_to_svg(formats::Bytes data);

// A Windows Metafile (with or without its placeable header) as SVG, drawn in the window in force
// when its first element was placed; nothing when the data is not a WMF, nothing was drawn or
// that window has a zero extent.
std::optional<std::string> wmf_to_svg(formats::Bytes data);

} // namespace vemra::render
