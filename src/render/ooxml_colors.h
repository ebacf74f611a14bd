// DrawingML colours as the Office Open XML readers with drawings (.pptx slides, .docx shapes)
// resolve them: the value a colour element starts with (srgbClr, sysClr, or schemeClr through
// the colour map and the theme) and the four modifiers they honour. One place, so that a theme
// colour means the same in a slide and in a document.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "formats/rgb.h"
#include "formats/xml_parts.h"
#include "formats/xml_reader.h"

namespace vemra::render {

// Colour alias ("tx1", "bg1", ...) to theme slot ("dk1", "lt1", ...).
using ColorMap = std::map<std::string, std::string>;

// The name through the map (itself when the map lacks it), then tx1, bg1, tx2 and bg2 as dk1,
// lt1, dk2 and lt2, looked up in the theme; none when the theme has no such colour.
std::optional<formats::Rgb> drawingml_scheme_color(const formats::ThemeColors& colors,
                                                   const ColorMap& map, std::string_view name);

// srgbClr, sysClr and schemeClr: the colour elements that are read.
bool is_drawingml_color(std::string_view local);
// The colour such an element starts with: srgbClr's val or sysClr's lastClr as six hexadecimal
// digits, schemeClr's val through `drawingml_scheme_color`; none when that is missing or unusable.
std::optional<formats::Rgb> drawingml_color(std::string_view local, const formats::XmlTag& tag,
                                            const formats::ThemeColors& colors,
                                            const ColorMap& map);

// lumMod, lumOff, tint and shade: the modifiers honoured; every other one is ignored.
bool is_drawingml_modifier(std::string_view local);
// The colour changed by such a modifier element, its val read as 100000ths (a missing or
// unusable val counts as 100000).
formats::Rgb drawingml_modify(formats::Rgb color, std::string_view local,
                              const formats::XmlTag& tag);

// The four modifiers, v being the fraction the val gives: lumMod and lumOff scale and offset the
// HSL lightness, tint moves each channel towards white and shade towards black.
formats::Rgb drawingml_lum_mod(formats::Rgb color, float v);
formats::Rgb drawingml_lum_off(formats::Rgb color, float v);
formats::Rgb drawingml_tint(formats::Rgb color, float v);
formats::Rgb drawingml_shade(formats::Rgb color, float v);

} // namespace vemra::render
