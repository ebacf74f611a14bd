// The shape list of an OpenDocument drawing page or master page: the walker that finds shapes at
// any depth (groups and link wrappers are not kept as such), the frames holding text, a picture
// or a table, and the tables laid into their frame's box. Every shape, with its paragraphs and
// runs, is paid for from the presentation's slide budget before it is kept.
#include <algorithm>

#include "base/deadline.h"
#include "formats/xml_parts.h"
#include "render/slides/odp/odf_draw.h"

namespace vemra::render {

using formats::xml_attr;
using formats::XmlEventKind;
using formats::XmlReader;
using formats::XmlTag;

namespace {

// Cell borders of a table whose cells have borders at all: the look of a plain grid.
constexpr CellBorder kTableBorder{0.75f, Rgb{0x80, 0x80, 0x80}};
constexpr float kCellPaddingX = 3.6f;
constexpr float kCellPaddingY = 2.0f;

// Names are compared without their namespace prefix. What matches here goes to odf_basic_shape,
// and frames take their own path.
bool is_basic_shape(std::string_view local) {
  return local == "rect" || local == "line" || local == "circle" || local == "ellipse" ||
         local == "connector" || local == "custom-shape";
}

// These subtrees are jumped over whole because odf_shape_list descends into every element it does
// not know; a frame inside the notes would otherwise land on the slide.
bool is_skipped(std::string_view local) {
  return local == "notes" || local == "forms" || local == "animations" ||
         local == "event-listeners";
}

// Objects are skipped rather than descended into, so an image standing beside one in the same
// frame can still supply the frame's content.
bool is_embedded_object(std::string_view local) {
  return local == "object" || local == "plugin" || local == "applet" || local == "object-ole";
}

// A master-page placeholder is drawn only when the page asks for its class. A header, footer or
// date-time frame that holds its own text, no field, shows that text on every page whose style
// does not hide it; one that shows the page's declaration needs a declaration to show.
bool master_frame_kept(const std::optional<std::string>& kind, bool own_text,
                       const OdfReader& reader) {
  // A shape without a class is ordinary master decoration and appears on every page that uses the
  // master.
  if (!kind) {
    return true;
  }
  if (*kind == "page-number") {
    return reader.show_page_number;
  }
  if (*kind == "footer") {
    return own_text ? !reader.hide_footer : reader.show_footer;
  }
  if (*kind == "date-time") {
    return own_text ? !reader.hide_date_time : reader.show_date_time;
  }
  // A header is shown only for text of its own; a header built from a declaration field is not
  // drawn.
  if (*kind == "header") {
    return own_text && !reader.hide_header;
  }
  // Any other class, such as a title or outline placeholder, is left out of the slide.
  return false;
}

// An absent shape costs nothing. A shape the budget refuses is dropped and marks the result
// truncated, but the caller goes on walking, so the reader still reaches the end of the list.
void append_shape(OdfReader& reader, std::vector<Shape>& shapes, std::optional<Shape> shape) {
  if (!shape) {
    return;
  }
  if (reader.slide_budget.charge_with_text(*shape)) {
    shapes.push_back(std::move(*shape));
  } else {
    reader.truncated = true;
  }
}

} // namespace

// Spreads a parsed table over its frame's box. The table is taken by value because its column
// widths and cell blocks are moved out.
SlideTable odf_slide_table(Table table, const FrameBox& box) {
  // Starting at 1 keeps the width division below valid for a table without cells. Otherwise the
  // row with the most cells decides: rows of 2, 4 and 3 cells give 4 columns.
  std::size_t columns = 1;
  for (const auto& row : table.rows) {
    columns = std::max(columns, row.size());
  }
  SlideTable out;
  // The table's own widths are used only when there is exactly one per column; otherwise the box
  // is split evenly, so a width of 200 over 4 columns gives 50 each.
  if (table.col_widths.size() == columns) {
    out.col_widths = std::move(table.col_widths);
  } else {
    out.col_widths.assign(columns, box.width / static_cast<float>(columns));
  }
  // Rows share the height equally, so a box 90 high with 3 rows gives 30 each. The lower bound of
  // 1 avoids dividing by zero when there are no rows.
  const float row_height =
      box.height / static_cast<float>(std::max<std::size_t>(table.rows.size(), 1));
  std::optional<CellBorder> border;
  if (table.borders) {
    border = kTableBorder;
  }
  out.rows.reserve(table.rows.size());
  for (auto& row : table.rows) {
    SlideTableRow slide_row;
    slide_row.height = row_height;
    slide_row.cells.reserve(row.size());
    for (TableCell& cell : row) {
      SlideTableCell slide_cell;
      slide_cell.paragraphs = flatten_paragraphs(std::move(cell.blocks));
      slide_cell.fill = cell.background;
      slide_cell.borders = {border, border, border, border};
      slide_cell.padding_left = kCellPaddingX;
      slide_cell.padding_top = kCellPaddingY;
      slide_cell.padding_right = kCellPaddingX;
      slide_cell.padding_bottom = kCellPaddingY;
      slide_cell.colspan = cell.colspan;
      slide_cell.rowspan = cell.rowspan;
      slide_row.cells.push_back(std::move(slide_cell));
    }
    out.rows.push_back(std::move(slide_row));
  }
  return out;
}

// Reads one frame up to its own end tag and builds at most one shape. The decision to drop the
// frame comes after that reading, so that odf_shape_list continues at the element after the frame.
std::optional<Shape> odf_frame_shape(XmlReader& xml, const XmlTag& start, OdfReader& reader,
                                     bool is_master) {
  // Every attribute is read first: the tag's views end with the next event.
  const std::optional<std::string> placeholder =
      is_master ? odf_attr_qname(start, "presentation:class") : std::nullopt;
  // The counter is noted before the content is read; comparing it afterwards tells whether the
  // frame used a declaration field.
  const std::uint64_t fields_before = reader.declaration_fields;
  const OdfProps graphic = odf_resolved_props(reader, odf_attr_qname(start, "draw:style-name"));
  const OdfProps presentation =
      odf_resolved_props(reader, odf_attr_qname(start, "presentation:style-name"));
  const Run format = odf_run_format(odf_run_format(Run{}, presentation), graphic);
  const std::optional<FrameBox> box = odf_frame_box(start);
  OdfProps text_style = odf_resolved_props(reader, odf_attr_qname(start, "draw:text-style-name"));
  odf_merge_props(text_style, presentation);
  OdfProps look = graphic;
  odf_merge_props(look, presentation);

  const OdfNested nested(reader);
  // The paragraph defaults reach the text and table walkers through the reader, not as an
  // argument, so they must be set before the loop and cleared after it.
  reader.base_props = std::move(text_style);
  ShapeContent content = ShapeEmpty{};
  // Without a link, a box or a usable image the earlier content stays. Text, tables and pictures
  // all assign the same variable, so the last usable one in the frame wins.
  const auto picture = [&](const XmlTag& tag) {
    const auto href = xml_attr(tag, "href");
    if (href && box) {
      if (auto image = odf_image(reader, *href, box->width, box->height, "")) {
        content = std::move(*image);
      }
    }
  };
  DeadlinePoll deadline;
  for (std::uint32_t depth = 0;;) {
    // What was read before the deadline can still become a shape.
    if (deadline.passed()) {
      reader.truncated = true;
      break;
    }
    const formats::XmlEvent& event = xml.next();
    if (event.kind == XmlEventKind::EndOfDocument || event.kind == XmlEventKind::Error) {
      break;
    }
    if (event.kind == XmlEventKind::End) {
      if (depth == 0) {
        break;
      }
      --depth;
      continue;
    }
    const std::string_view local = event.tag.local_name();
    // An empty element brings no end event, so the depth must not change here.
    if (event.kind == XmlEventKind::Empty) {
      if (local == "image") {
        picture(event.tag);
      }
      continue;
    }
    if (event.kind != XmlEventKind::Start) {
      continue;
    }
    if (local == "image") {
      picture(event.tag);
      // The image's end tag comes back through this loop, so it is counted. The table, text-box
      // and object branches consume their own end tags and leave the depth alone.
      ++depth;
    } else if (local == "table") {
      // The table is parsed even when there is no box to lay it in, because its events have to be
      // consumed either way.
      Table table = odf_table(xml, event.tag, reader, format);
      if (box) {
        content = odf_slide_table(std::move(table), *box);
      }
    } else if (local == "text-box") {
      std::vector<Block> blocks;
      odf_body(xml, reader, std::nullopt, format, blocks);
      std::vector<Paragraph> paragraphs = flatten_paragraphs(std::move(blocks));
      // A text box holding only white space does not replace content found earlier.
      if (has_visible_text(paragraphs)) {
        content = std::move(paragraphs);
      }
    } else if (is_embedded_object(local)) {
      xml.skip_subtree();
    } else {
      ++depth;
    }
  }
  reader.base_props = OdfProps{};
  // A footer frame with typed words and no field leaves the counter unchanged and is kept unless
  // the page hides footers. With a footer field the counter has moved, and show_footer decides
  // instead.
  const bool own_text =
      reader.declaration_fields == fields_before && std::holds_alternative<ShapeText>(content);
  const bool kept = !is_master || master_frame_kept(placeholder, own_text, reader);

  // A frame without content is still worth drawing when it has a fill or stroke colour, as a plain
  // coloured box.
  if (!box || !kept ||
      (std::holds_alternative<ShapeEmpty>(content) && !odf_paint_color(look.fill) &&
       !odf_paint_color(look.stroke))) {
    return std::nullopt;
  }
  Shape shape;
  shape.content = std::move(content);
  shape.geometry = ShapeRect{};
  shape.outline = odf_stroke_outline(look);
  shape.fill = odf_paint_color(look.fill);
  shape.x = box->x;
  shape.y = box->y;
  shape.width = box->width;
  shape.height = box->height;
  shape.wrap = true;
  shape.anchor = look.text_valign.value_or(0);
  return shape;
}

// The caller has already read the start tag of the enclosing page or wrapper, so an end tag at
// depth 0 closes that element and ends the list. Shapes are appended in document order after those
// already in the vector, which keeps master shapes ahead of the page's own.
void odf_shape_list(XmlReader& xml, OdfReader& reader, bool is_master, std::vector<Shape>& shapes) {
  DeadlinePoll deadline;
  for (std::uint32_t depth = 0;;) {
    if (deadline.passed()) {
      reader.truncated = true;
      return;
    }
    const formats::XmlEvent& event = xml.next();
    switch (event.kind) {
    case XmlEventKind::Start: {
      const std::string_view local = event.tag.local_name();
      if (is_basic_shape(local)) {
        // Basic shapes of a master page are not tested for a placeholder class; only frames are.
        append_shape(reader, shapes, odf_basic_shape(xml, event.tag, reader, true));
      } else if (local == "frame") {
        append_shape(reader, shapes, odf_frame_shape(xml, event.tag, reader, is_master));
      } else if (is_skipped(local)) {
        xml.skip_subtree();
      } else {
        // Groups and links are simply entered. A rect inside two groups is met at depth 2, and the
        // two closing tags bring the depth back to 0.
        ++depth;
      }
      break;
    }
    case XmlEventKind::Empty: {
      const std::string_view local = event.tag.local_name();
      // A self-closed custom shape has no content to name its geometry and would come out as a
      // plain rectangle, so it is passed over. The other basic shapes are complete with their
      // attributes alone.
      if (is_basic_shape(local) && local != "custom-shape") {
        append_shape(reader, shapes, odf_basic_shape(xml, event.tag, reader, false));
      }
      break;
    }
    case XmlEventKind::End:
      if (depth == 0) {
        return;
      }
      --depth;
      break;
    case XmlEventKind::EndOfDocument:
    case XmlEventKind::Error:
      return;
    default:
      break;
    }
  }
}

} // namespace vemra::render
