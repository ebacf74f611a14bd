// The shape-tree walker of one slide, layout or master part: the event loop, the element stack,
// the background and master switch, and the dispatch to the shape, text, colour and table
// handlers. Prefixes are ignored throughout, so both branches of a markup-compatibility block
// are walked alike.
#include <algorithm>

#include "base/deadline.h"
#include "base/utf8.h"
#include "render/ooxml_values.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {

PptxTreeState new_pptx_tree_state(const formats::ThemeColors& colors,
                                  const formats::ThemeFonts& fonts, const ColorMap& color_map) {
  PptxTreeState state;
  state.theme_colors = &colors;
  state.theme_fonts = &fonts;
  state.color_map = &color_map;
  return state;
}

std::string_view pptx_open_element(const PptxTreeState& state, std::size_t below_top) {
  if (below_top >= state.elements.size()) {
    return {};
  }
  return state.elements[state.elements.size() - 1 - below_top];
}

bool pptx_element_open(const PptxTreeState& state, std::string_view local) {
  return std::find(state.elements.begin(), state.elements.end(), local) != state.elements.end();
}

bool pptx_keep_record(PptxTreeState& state, std::uint64_t count) {
  if (count > state.record_limit - state.records) {
    state.result.cut = true;
    return false;
  }
  state.records += count;
  return true;
}

std::optional<std::int64_t> pptx_int_attr(const formats::XmlTag& tag, std::string_view name) {
  auto value = formats::xml_attr(tag, name);
  return value ? parse_i64_owned(std::move(*value)) : std::nullopt;
}

std::optional<float> pptx_f32_attr(const formats::XmlTag& tag, std::string_view name) {
  return parse_finite_f32(formats::xml_attr(tag, name));
}

std::optional<float> pptx_emu_points_attr(const formats::XmlTag& tag, std::string_view name) {
  auto value = formats::xml_attr(tag, name);
  if (!value) {
    return std::nullopt;
  }
  const std::optional<double> emu = parse_finite_f64(std::move(*value));
  if (!emu) {
    return std::nullopt;
  }
  return finite_or_none(static_cast<float>(*emu / kEmuPerPoint));
}

bool pptx_bool_attr(const formats::XmlTag& tag, std::string_view name) {
  const auto value = formats::xml_attr(tag, name);
  return value && (*value == "true" || *value == "1");
}

namespace {

void open_background(PptxTreeState& state, std::string_view local, const formats::XmlTag& tag) {
  if (local == "bg") {
    state.in_background = true;
  } else if (local == "bgPr" || local == "bgRef") {
    state.in_background_fill = true;
  } else if (local == "sld" || local == "sldLayout" || local == "sldMaster") {
    const auto show = formats::xml_attr(tag, "showMasterSp");
    state.result.hide_master_shapes = show && *show == "0";
  } else if (local == "titleStyle") {
    state.style_section = "title";
  } else if (local == "bodyStyle") {
    state.style_section = "body";
  } else if (local == "otherStyle") {
    state.style_section = "other";
  }
}

void close_background(PptxTreeState& state, std::string_view local) {
  if (local == "bg") {
    state.in_background = false;
  } else if (local == "bgPr" || local == "bgRef") {
    state.in_background_fill = false;
  } else if (local == "titleStyle" || local == "bodyStyle" || local == "otherStyle") {
    state.style_section.reset();
  }
}

void on_text(PptxTreeState& state, std::string_view text) {
  if (state.in_text) {
    if (state.run) {
      state.run->run.text += text;
    }
    return;
  }
  if (state.in_table_style_id && state.shape && state.shape->extras->table) {
    pptx_edit(state, state.shape->extras).table->style_id += trim_white_space(text);
  }
}

} // namespace

void pptx_tree_open(PptxTreeState& state, const formats::XmlTag& tag) {
  const std::string_view local = tag.local_name();
  state.elements.emplace_back(local);
  if (pptx_shape_open(state, local, tag) || pptx_text_open(state, local, tag) ||
      pptx_color_open(state, local, tag) || pptx_table_open(state, local, tag)) {
    return;
  }
  open_background(state, local, tag);
}

void pptx_tree_close(PptxTreeState& state, std::string_view local) {
  if (!state.elements.empty()) {
    state.elements.pop_back();
  }
  if (pptx_shape_close(state, local) || pptx_text_close(state, local) ||
      pptx_color_close(state, local) || pptx_table_close(state, local)) {
    return;
  }
  close_background(state, local);
}

PptxTreeResult pptx_shape_tree(PptxTreeState state, std::string_view xml) {
  formats::XmlReader reader(xml);
  DeadlinePoll deadline;
  bool done = false;
  // A part cut at its limits keeps nothing more, so the rest of its text is not read.
  while (!done && !state.result.cut && !deadline.passed()) {
    const formats::XmlEvent& event = reader.next();
    switch (event.kind) {
    case formats::XmlEventKind::Start:
      ++state.result.tags_read;
      pptx_tree_open(state, event.tag);
      break;
    case formats::XmlEventKind::End:
      pptx_tree_close(state, event.tag.local_name());
      break;
    case formats::XmlEventKind::Empty:
      ++state.result.tags_read;
      pptx_tree_open(state, event.tag);
      pptx_tree_close(state, event.tag.local_name());
      break;
    case formats::XmlEventKind::Text:
      on_text(state, event.text);
      break;
    case formats::XmlEventKind::Reference:
      if (state.in_text && state.run) {
        if (const auto c = formats::resolve_xml_entity(event.text)) {
          vemra::append_utf8(state.run->run.text, *c);
        }
      }
      break;
    case formats::XmlEventKind::CData:
      break;
    case formats::XmlEventKind::EndOfDocument:
    case formats::XmlEventKind::Error:
      done = true;
      break;
    }
  }
  if (state.result.cut) {
    // The shape being read keeps what it had read, as it would at its end: the paragraph being
    // read goes to it (or its cell) when the limits still allow it, the run being read does not.
    state.run.reset();
    pptx_text_close(state, "p");
    pptx_shape_close(state, "sp");
  }
  PptxTreeResult result = std::move(state.result);
  result.records = state.records;
  result.text_bytes = state.text_bytes;
  index_pptx_placeholders(result);
  return result;
}

} // namespace vemra::render
