// Word styles: word/styles.xml into the style table, the basedOn chains and the cascade that
// gives every run and paragraph its effective properties. Only the narrow set of formatting the
// preview shows is read.
#include <algorithm>

#include "base/ascii.h"
#include "render/ooxml_values.h"
#include "render/text/docx/docx_reader.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlTag;

namespace {

// Line spacing shown, as a multiple of single spacing.
constexpr float kMinLineHeight = 0.5f;
// A line value of 1200 reaches this limit, since 240 is single spacing.
constexpr float kMaxLineHeight = 5.0f;

// Twentieths of a point to points, keeping the sign: -720 becomes -36. A missing, unreadable or
// non-finite value gives nothing, which lets callers leave the property unset.
std::optional<float> twips_attr(const XmlTag& tag, std::string_view name) {
  const std::optional<float> value = parse_finite_f32(xml_attr(tag, name));
  return value ? finite_or_none(*value / 20) : std::nullopt;
}

// The rule of the whole cascade: an unset layer lets the value below show through, while a set one
// wins even when it is false or zero. A style with bold set to false therefore turns off bold
// inherited from its base.
template <class T> void replace_when_set(std::optional<T>& target, const std::optional<T>& layer) {
  if (layer) {
    target = layer;
  }
}

// Merging goes property by property, so a layer that sets only the left indent keeps the spacing
// and alignment below it. A property left out of this list would not pass from one layer to the
// next.
void merge_para_props(DocxParaProps& target, const DocxParaProps& layer) {
  replace_when_set(target.indent_left, layer.indent_left);
  replace_when_set(target.indent_right, layer.indent_right);
  replace_when_set(target.indent_first_line, layer.indent_first_line);
  replace_when_set(target.space_before, layer.space_before);
  replace_when_set(target.space_after, layer.space_after);
  replace_when_set(target.line_height, layer.line_height);
  replace_when_set(target.shading, layer.shading);
  replace_when_set(target.align, layer.align);
}

bool is_border_side(std::string_view local) {
  return local == "top" || local == "left" || local == "bottom" || local == "right" ||
         local == "start" || local == "end" || local == "insideH" || local == "insideV";
}

} // namespace

// A side without a val attribute counts as not visible, the same as none and nil.
bool border_val_visible(const XmlTag& tag) {
  const auto val = xml_attr(tag, "val");
  return val && *val != "none" && *val != "nil";
}

// Without a theme part both fonts stay unset, and theme references in styles then resolve to
// nothing.
DocxThemeFonts docx_theme_fonts(const std::optional<std::string_view>& theme_xml) {
  DocxThemeFonts fonts;
  if (theme_xml) {
    formats::ThemeFonts theme = formats::read_theme_fonts(*theme_xml);
    fonts.minor = std::move(theme.minor);
    fonts.major = std::move(theme.major);
  }
  return fonts;
}

// Only the prefix matters: minorHAnsi gives the minor font, and any value that does not begin with
// minor gives the major one.
std::optional<std::string> docx_theme_font(const DocxThemeFonts& theme, std::string_view value) {
  return value.starts_with("minor") ? theme.minor : theme.major;
}

// Called once for each child of a pPr, so it adds to what earlier children left in props. Elements
// it does not know are ignored.
void read_docx_ppr_child(DocxParaProps& props, std::string_view local, const XmlTag& tag) {
  if (local == "spacing") {
    if (auto before = twips_attr(tag, "before")) {
      props.space_before = before;
    }
    if (auto after = twips_attr(tag, "after")) {
      props.space_after = after;
    }
    // Space before and after are already stored at this point, so leaving early gives up the line
    // height alone.
    const auto rule = xml_attr(tag, "lineRule");
    if (rule && *rule != "auto") {
      return; // exact and at-least spacing are not shown
    }
    const std::optional<float> line = parse_finite_f32(xml_attr(tag, "line"));
    if (line && *line > 0) {
      // Line spacing is in 240ths of a single line: 360 gives 1.5, while 2400 would give 10 and is
      // held at 5.
      props.line_height = std::clamp(*line / 240, kMinLineHeight, kMaxLineHeight);
    }
  } else if (local == "ind") {
    // The physical name wins over the logical one, which is read only when the first is missing or
    // does not parse.
    const auto first_of = [&](std::string_view a, std::string_view b) {
      auto value = twips_attr(tag, a);
      return value ? value : twips_attr(tag, b);
    };
    if (auto left = first_of("left", "start")) {
      props.indent_left = left;
    }
    if (auto right = first_of("right", "end")) {
      props.indent_right = right;
    }
    // A first-line indent wins when both are present. A hanging indent is stored as a negative
    // first-line indent, so hanging 360 becomes -18 points.
    if (auto first = twips_attr(tag, "firstLine")) {
      props.indent_first_line = first;
    } else if (auto hanging = twips_attr(tag, "hanging")) {
      props.indent_first_line = -*hanging;
    }
  } else if (local == "shd") {
    const auto fill = xml_attr(tag, "fill");
    // An auto fill or an unreadable colour leaves the shading as it was instead of clearing it.
    if (fill && *fill != "auto") {
      if (auto color = hex_color_owned(*fill)) {
        props.shading = color;
      }
    }
  } else if (local == "jc") {
    // A jc element sets the alignment whatever it says: a missing or unlisted value means left,
    // which also overrides centring inherited from a base style.
    const std::string val = xml_attr(tag, "val").value_or("");
    if (val == "center") {
      props.align = Align::Center;
    } else if (val == "right" || val == "end") {
      props.align = Align::Right;
    } else if (val == "both" || val == "distribute") {
      props.align = Align::Justify;
    } else {
      props.align = Align::Left;
    }
  }
}

// Flags are stored as explicit true or false, not just when true, so that merge_docx_run_props can
// let a later layer switch off what an earlier one turned on.
void read_docx_rpr_child(DocxRunProps& props, std::string_view local, const XmlTag& tag,
                         const DocxThemeFonts& theme) {
  if (local == "b") {
    props.bold = formats::xml_val_bool(tag);
  } else if (local == "i") {
    props.italic = formats::xml_val_bool(tag);
  } else if (local == "u") {
    props.underline = formats::xml_val_bool(tag);
  } else if (local == "strike" || local == "dstrike") {
    props.strike = formats::xml_val_bool(tag);
  } else if (local == "sz") {
    // The size comes in half points, so 24 is 12 points. An unreadable value unsets the size, and
    // the layers below then decide.
    const std::optional<float> half_points = parse_finite_f32(xml_attr(tag, "val"));
    props.size = half_points ? finite_or_none(*half_points * 0.5f) : std::nullopt;
  } else if (local == "color") {
    if (auto val = xml_attr(tag, "val")) {
      props.color = hex_color_owned(std::move(*val));
    } else {
      props.color.reset();
    }
  } else if (local == "highlight") {
    // Only the presence of a highlight is kept, not its colour. An explicit none stores false and
    // so hides an inherited highlight.
    const auto val = xml_attr(tag, "val");
    props.highlight = val && *val != "none";
  } else if (local == "shd") {
    // A solid pattern covers the run in its pattern colour, whatever the fill says.
    const auto fill = xml_attr(tag, "fill");
    props.shading = xml_attr(tag, "val") == "solid" ||
                    (fill && *fill != "auto" && hex_color_owned(*fill).has_value());
  } else if (local == "emboss") {
    props.emboss = formats::xml_val_bool(tag);
  } else if (local == "imprint") {
    props.imprint = formats::xml_val_bool(tag);
  } else if (local == "vertAlign") {
    const std::string val = xml_attr(tag, "val").value_or("");
    props.valign = val == "superscript" ? VAlign::Super
                   : val == "subscript" ? VAlign::Sub
                                        : VAlign::Baseline;
  } else if (local == "rFonts") {
    // A font named directly wins over a theme reference. When the theme has no such font, the
    // property is left untouched.
    if (auto ascii = xml_attr(tag, "ascii")) {
      props.font = std::move(ascii);
    } else if (auto theme_value = xml_attr(tag, "asciiTheme")) {
      if (auto font = docx_theme_font(theme, *theme_value)) {
        props.font = std::move(font);
      }
    }
  }
}

DocxStyles read_docx_styles(std::string_view styles_xml,
                            const std::optional<std::string_view>& theme_xml) {
  const DocxThemeFonts theme = docx_theme_fonts(theme_xml);
  DocxStyles table;
  bool in_ppr = false;
  bool in_rpr = false;
  bool in_borders = false;
  // The style being read, with its id. While it is empty, run and paragraph properties go to the
  // table's defaults, which is how the document defaults are picked up.
  std::optional<std::pair<std::string, DocxStyle>> open;
  formats::XmlReader xml(styles_xml);
  for (;;) {
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error) {
      break;
    }
    if (event.kind == XmlEventKind::End) {
      const std::string_view local = event.tag.local_name();
      if (local == "pPr") {
        in_ppr = false;
      } else if (local == "rPr") {
        in_rpr = false;
      } else if (local == "tblBorders") {
        in_borders = false;
      } else if (local == "style" && open) {
        // When two styles share an id, the later one replaces the earlier.
        table.styles.insert_or_assign(std::move(open->first), std::move(open->second));
        open.reset();
      }
      continue;
    }
    if (event.kind != XmlEventKind::Start && event.kind != XmlEventKind::Empty) {
      continue;
    }
    const bool is_start = event.kind == XmlEventKind::Start;
    const XmlTag& tag = event.tag;
    const std::string_view local = tag.local_name();
    if (local == "pPr") {
      in_ppr = is_start;
    } else if (local == "rPr") {
      // An rPr inside a pPr describes the paragraph mark, so it does not turn on the reading of
      // the style's own run properties.
      if (!in_ppr) {
        in_rpr = is_start;
      }
    } else if (local == "style") {
      std::string id = xml_attr(tag, "styleId").value_or("");
      // The default is noted from the start tag. It takes effect in the resolve functions when a
      // paragraph names no style.
      if (xml_attr(tag, "default") == "1" && xml_attr(tag, "type") == "paragraph") {
        table.default_paragraph_style = id;
      }
      // A self-closed style has no end event that would store it, so it is not opened. Otherwise
      // it would stay open and take in whatever follows.
      if (is_start) {
        open.emplace(std::move(id), DocxStyle{});
      }
    } else if (local == "name") {
      if (open) {
        open->second.name = xml_attr(tag, "val").value_or("");
      }
    } else if (local == "basedOn") {
      if (open) {
        open->second.based_on = xml_attr(tag, "val");
      }
    } else if (local == "tblBorders") {
      in_borders = is_start;
    } else if (in_borders && is_border_side(local)) {
      if (open && border_val_visible(tag)) {
        open->second.has_table_borders = true;
      }
    } else if (in_rpr) {
      read_docx_rpr_child(open ? open->second.run : table.default_run, local, tag, theme);
    } else if (in_ppr) {
      read_docx_ppr_child(open ? open->second.paragraph : table.default_paragraph, local, tag);
    }
  }
  return table;
}

// Follows basedOn from the given style and returns the chain base first, so that merging in order
// lets the derived style win. An unknown id ends the walk with what was found. The pointers refer
// into the table, so it must outlive them and stay unchanged while they are used.
std::vector<const DocxStyle*> docx_style_chain(const DocxStyles& styles,
                                               const std::optional<std::string>& id) {
  std::vector<const DocxStyle*> chain;
  if (!id) {
    return chain;
  }
  const std::string* next = &*id;
  // The limit also stops styles that are based on each other in a circle. In a chain that is too
  // long, the ancestors farthest away are the ones left out.
  while (chain.size() < kDocxMaxStyleChain) {
    const auto found = styles.styles.find(*next);
    if (found == styles.styles.end()) {
      break;
    }
    chain.push_back(&found->second);
    if (!found->second.based_on) {
      break;
    }
    next = &*found->second.based_on;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// The run counterpart of merge_para_props, with the same duty to list every property that styles
// should hand down.
void merge_docx_run_props(DocxRunProps& target, const DocxRunProps& layer) {
  replace_when_set(target.font, layer.font);
  replace_when_set(target.size, layer.size);
  replace_when_set(target.color, layer.color);
  replace_when_set(target.bold, layer.bold);
  replace_when_set(target.italic, layer.italic);
  replace_when_set(target.underline, layer.underline);
  replace_when_set(target.strike, layer.strike);
  replace_when_set(target.valign, layer.valign);
  replace_when_set(target.highlight, layer.highlight);
  replace_when_set(target.shading, layer.shading);
  replace_when_set(target.emboss, layer.emboss);
  replace_when_set(target.imprint, layer.imprint);
}

// Layers are applied from weakest to strongest: document defaults, paragraph style chain,
// character style chain, direct formatting. With a default size of 11, a paragraph style of 14 and
// a direct size of 12, the run gets 12.
DocxRunProps resolve_docx_run_props(const DocxStyles& styles,
                                    const std::optional<std::string>& paragraph_style,
                                    const std::optional<std::string>& character_style,
                                    const DocxRunProps& direct) {
  DocxRunProps props = styles.default_run;
  // The default paragraph style stands in only when no style is named. A named style that is not
  // in the table gives an empty chain, not the default.
  for (const DocxStyle* style : docx_style_chain(
           styles, paragraph_style ? paragraph_style : styles.default_paragraph_style)) {
    merge_docx_run_props(props, style->run);
  }
  for (const DocxStyle* style : docx_style_chain(styles, character_style)) {
    merge_docx_run_props(props, style->run);
  }
  merge_docx_run_props(props, direct);
  return props;
}

// Same order as for runs, without a character style, since that carries no paragraph properties
// here.
DocxParaProps resolve_docx_para_props(const DocxStyles& styles,
                                      const std::optional<std::string>& paragraph_style,
                                      const DocxParaProps& direct) {
  DocxParaProps props = styles.default_paragraph;
  for (const DocxStyle* style : docx_style_chain(
           styles, paragraph_style ? paragraph_style : styles.default_paragraph_style)) {
    merge_para_props(props, style->paragraph);
  }
  merge_para_props(props, direct);
  return props;
}

// The level comes from the style's name, not its id, and letter case is ignored. "Heading 2" gives
// 2, "heading 9" is held at 6, and "title" counts as level 1. An unknown style or a name without a
// readable number gives no level.
std::optional<std::uint8_t> docx_heading_level(const DocxStyles& styles, std::string_view id) {
  const auto found = styles.styles.find(std::string(id));
  if (found == styles.styles.end()) {
    return std::nullopt;
  }
  std::string name = found->second.name;
  std::transform(name.begin(), name.end(), name.begin(), ascii_lower);
  if (name == "title") {
    return 1;
  }
  constexpr std::string_view kHeading = "heading ";
  if (!name.starts_with(kHeading)) {
    return std::nullopt;
  }
  const auto level = parse_u8_owned(name.substr(kHeading.size()));
  if (!level) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(std::clamp<int>(*level, 1, 6));
}

// One style with a visible border anywhere in the basedOn chain is enough.
bool docx_table_style_has_borders(const DocxStyles& styles, const std::string& id) {
  const auto chain = docx_style_chain(styles, id);
  return std::any_of(chain.begin(), chain.end(),
                     [](const DocxStyle* style) { return style->has_table_borders; });
}

} // namespace vemra::render
