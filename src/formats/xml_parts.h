// Helpers the readers of Office Open XML and OpenDocument packages share over the XML pull reader:
// attributes by local name, titles of core and meta parts, relationships and their targets, theme
// colours and fonts, colours, toggles and picture kinds by part name. None of them fails: absence
// is the only answer to bad input, and an XML error ends a walk with what it gathered.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/rgb.h"
#include "formats/xml_reader.h"

namespace vemra::formats {

// One relationship of a package part.
struct Relationship {
  std::string target;    // the Target value, normalised, not resolved
  bool external = false; // TargetMode is "External" (ASCII case ignored)
  bool operator==(const Relationship&) const = default;
};
// Relationship Id to relationship.
using RelationshipMap = std::unordered_map<std::string, Relationship>;

// Colour-scheme slot name ("dk1", "lt1", "dk2", "lt2", "accent1" to "accent6", "hlink",
// "folHlink") to its colour; slots without a usable colour are absent.
using ThemeColors = std::map<std::string, Rgb>;

// The Latin typefaces of a theme's major (headings) and minor (body) fonts.
struct ThemeFonts {
  std::optional<std::string> major;
  std::optional<std::string> minor;
};

// The value of the tag's first well-formed attribute whose local name is `local`, normalised;
// nothing when there is none or its value holds a reference that cannot be decoded.
std::optional<std::string> xml_attr(const XmlTag& tag, std::string_view local);

// The tag's "val" attribute as a toggle: absent is true; "0", "off", "none" and "false" are
// false; anything else is true.
bool xml_val_bool(const XmlTag& tag);

// The normalised value of the tag's first attribute named "id" with a namespace prefix (r:id).
std::optional<std::string> collect_xml_attrs(const XmlTag& tag);

// The text content (text and resolved references, nested elements' included, CDATA not,
// untrimmed) of the first element whose local name is `name`; nothing when the document ends or
// fails before that element closes, or when the reader deadline passes. Titles of core and meta
// parts, and any other one-element value (the page count of docProps/app.xml).
std::optional<std::string> read_core_title(std::string_view xml, std::string_view name);

// Exactly six ASCII hexadecimal digits as red, green and blue; anything else gives nothing.
std::optional<Rgb> parse_hex_rgb(std::string_view text);

// The relationships of a ".rels" part; entries without Id or Target are left out, a later Id
// replaces an earlier one, and an XML error keeps what was read before it.
RelationshipMap parse_rels(std::string_view xml);

// The part name a relationship target points to from `base` (a folder inside the package): "/"
// starts from the root, "." and empty segments are dropped, ".." removes a segment.
std::string resolve_part_path(std::string_view base, std::string_view target);

// The colours of a theme part's colour scheme (srgbClr val or lastClr, sysClr lastClr).
ThemeColors read_theme_colors(std::string_view xml);

// The first non-empty Latin typeface inside majorFont and inside minorFont.
ThemeFonts read_theme_fonts(std::string_view xml);

// "image/jpeg", "image/png" or "image/gif" by the name's extension (the text after its last ".",
// or the whole name without one; ASCII case ignored); nothing for any other.
std::optional<std::string_view> image_mime_for_name(std::string_view name);

// True when the name's extension, found the same way, is "emf" in any ASCII case.
bool is_emf_name(std::string_view name);

} // namespace vemra::formats
