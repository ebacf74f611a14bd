// The text dump of a Document: one record per line, two spaces of indent per level, each record's
// name followed by the fields that differ from their defaults. Readers' golden tests compare it,
// so its form changes only by additions.
#include <charconv>
#include <cstdio>

#include "render/model/document.h"

namespace vemra::render {
namespace {

// Walks a Document or a bare block list depth first and appends each record to one string that the
// caller collects at the end. A method first builds its record's text, writes it with line(), then
// descends to the children one or more levels deeper, so parents precede their children. Two
// depths travel down separately: indent sets the leading spaces, while nesting counts enclosing
// tables and frames and bounds the recursion. Slides and sheets have record methods of their own,
// but slide text goes through the same paragraph and run code as flowing text.
class Dumper {
public:
  // Moves the text out, so call this last: afterwards the content of out_ is unspecified.
  std::string take() { return std::move(out_); }

  // Metadata comes first, then page data, then the one body that the content variant holds. Any
  // other alternative in content leaves the dump without a body record.
  void document(const Document& doc) {
    line(0, "document");
    if (doc.title) {
      line(1, "title " + quoted(*doc.title));
    }
    for (const auto& note : doc.notes) {
      line(1, "note " + quoted(note));
    }
    if (doc.page) {
      const PageGeometry& g = *doc.page;
      // Once a page is present, all six measures are written, zeros included.
      line(1, "page width=" + num(g.width) + " height=" + num(g.height) +
                  " margin_left=" + num(g.margin_left) + " margin_right=" + num(g.margin_right) +
                  " margin_top=" + num(g.margin_top) + " margin_bottom=" + num(g.margin_bottom));
    }
    page_setup(doc.page_setup);
    if (const auto* flow = std::get_if<Flow>(&doc.content)) {
      line(1, "flow");
      // Top-level blocks sit two levels deep, under "document" and "flow", but are inside no
      // container yet, so nesting starts at 0.
      blocks(*flow, 2, 0);
    } else if (const auto* slides = std::get_if<Slides>(&doc.content)) {
      line(1, "slides");
      for (const auto& s : *slides) {
        slide(s, 2);
      }
    } else if (const auto* sheets = std::get_if<Sheets>(&doc.content)) {
      line(1, "sheets");
      for (const auto& s : *sheets) {
        sheet(s, 2);
      }
    }
  }

  // Public because dump_blocks() starts here directly, without a document record. Siblings share
  // the same indent and nesting.
  void blocks(const std::vector<Block>& list, int indent, std::size_t nesting) {
    for (const auto& b : list) {
      block(b, indent, nesting);
    }
  }

private:
  // All output passes through here, which keeps one record on one line. indent counts levels, not
  // spaces, so 3 gives six spaces. It must not be negative, since the cast to std::size_t would
  // turn that into a huge count.
  void line(int indent, const std::string& text) {
    out_.append(static_cast<std::size_t>(indent) * 2, ' ');
    out_ += text;
    out_ += '\n';
  }

  // std::to_chars without a precision gives the shortest text that reads back as the same float
  // and ignores the locale, so 12.5 gives "12.5" and 72 gives "72". Goldens thus do not depend on
  // the machine's settings. The call writes no terminating zero, so result.ptr marks the end.
  static std::string num(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
  }

  // Six hex digits with leading zeros: 255, 0, 16 gives "#ff0010". These seven characters and the
  // terminator fill the buffer exactly.
  static std::string color(const Rgb& c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
    return buffer;
  }

  // Quoted with C-like escapes; other control characters and the page-field placeholders are
  // written as \u{hex} so that the dump stays plain readable text.
  static std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Taken as unsigned, because with a signed char the bytes from 0x80 up would be negative and
      // the test below 0x20 would take UTF-8 text for control characters.
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == '"' || byte == '\\') {
        q += '\\';
        q += static_cast<char>(byte);
      } else if (byte == '\n') {
        q += "\\n";
      } else if (byte == '\t') {
        q += "\\t";
      } else if (byte == '\r') {
        q += "\\r";
      } else if (byte < 0x20 || byte == 0x7f) {
        q += hex_escape(byte);
      } else if (byte == 0xEE && i + 2 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0x80) {
        q += hex_escape(0xE000 + (static_cast<unsigned char>(text[i + 2]) & 0x01));
        // Skips the two continuation bytes; the loop's own step skips the lead byte.
        i += 2;
      } else {
        // Other bytes are copied unchanged, so multi-byte UTF-8 characters pass through whole, one
        // byte at a time.
        q += static_cast<char>(byte);
      }
    }
    q += '"';
    return q;
  }

  static std::string hex_escape(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", value);
    return buffer;
  }

  // Encodes one code point as UTF-8, then quotes it so that a bullet gets the same escapes as
  // other text. U+2022 takes the three-byte branch: 0xE0 | 2, 0x80 | 0, 0x80 | 0x22, that is E2 80
  // A2.
  static std::string char_text(char32_t c) {
    std::string utf8;
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    return quoted(utf8);
  }

  static const char* align_name(Align a) {
    switch (a) {
    case Align::Left:
      return "left";
    case Align::Center:
      return "center";
    case Align::Right:
      return "right";
    case Align::Justify:
      return "justify";
    }
    // Reached only by a value that is none of the enumerators. With no default label in the
    // switch, compilers can warn when a new Align value lacks a name.
    return "left";
  }

  // Joins without spaces, so the list stays one field of its record: 10 and 20.5 give "10,20.5".
  // An empty list gives an empty text.
  static std::string floats(const std::vector<float>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
      text += (i ? "," : "") + num(values[i]);
    }
    return text;
  }

  // A short fingerprint of picture bytes (64-bit FNV-1a): goldens see changed bytes without
  // holding them.
  static std::string fingerprint(std::span<const std::uint8_t> data) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (auto byte : data) {
      // FNV-1a mixes the byte in before it multiplies; the reverse order is a different hash and
      // would change every stored fingerprint of non-empty data. The unsigned product wraps modulo
      // 2^64, as the hash intends. Empty data leaves the start value.
      hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    char buffer[24];
    // Padded to 16 digits so that fingerprints have one width. The cast matches %llx on platforms
    // where std::uint64_t is unsigned long.
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
  }

  // Tests presence, not value: an optional that holds 0 is written as "=0", which keeps "set to
  // zero" distinct from "not set". The leading space lets calls be chained in any number.
  static void opt(std::string& s, const char* name, const std::optional<float>& v) {
    if (v) {
      s += std::string(" ") + name + "=" + num(*v);
    }
  }
  static void opt(std::string& s, const char* name, const std::optional<Rgb>& v) {
    if (v) {
      s += std::string(" ") + name + "=" + color(*v);
    }
  }
  static void flag(std::string& s, const char* name, bool v) {
    if (v) {
      s += std::string(" ") + name;
    }
  }

  void page_setup(const PageSetup& setup) {
    std::string s = "page_setup";
    if (setup.header_distance != 0) {
      s += " header_distance=" + num(setup.header_distance);
    }
    if (setup.footer_distance != 0) {
      s += " footer_distance=" + num(setup.footer_distance);
    }
    // Tests the same fields that are written below, so a setup with nothing to show leaves no
    // record. A new field must be added here too, or a setup that has only that field would vanish
    // from the dump.
    const bool empty = setup.header.empty() && setup.footer.empty() && setup.sections.empty() &&
                       !setup.border && setup.header_distance == 0 && setup.footer_distance == 0;
    if (empty) {
      return;
    }
    // May be the bare name when both distances are 0, as the parent line for the border, headers,
    // footers or sections beneath it.
    line(1, s);
    if (setup.border) {
      std::string b = "border width=" + num(setup.border->width) +
                      " space=" + num(setup.border->space) + " color=" + color(setup.border->color);
      flag(b, "from_text", setup.border->from_text);
      line(2, b);
    }
    block_list(2, "header", setup.header);
    block_list(2, "footer", setup.footer);
    // Each section gets its line even if all its fields hold defaults, so the number and order of
    // sections stay visible. The numbering default is 1, not 0: start_number=0 is written.
    for (const auto& section : setup.sections) {
      std::string t = "section";
      flag(t, "restart_numbering", section.restart_numbering);
      if (section.start_number != 1) {
        t += " start_number=" + std::to_string(section.start_number);
      }
      if (section.header_distance != 0) {
        t += " header_distance=" + num(section.header_distance);
      }
      if (section.footer_distance != 0) {
        t += " footer_distance=" + num(section.footer_distance);
      }
      flag(t, "title_page", section.title_page);
      if (section.page_number_format != 0) {
        t += " page_number_format=" + std::to_string(section.page_number_format);
      }
      line(2, t);
      block_list(3, "header", section.header);
      block_list(3, "footer", section.footer);
      block_list(3, "first_header", section.first_header);
      block_list(3, "first_footer", section.first_footer);
    }
  }

  // An empty list writes not even its name. Nesting restarts at 0, so tables in a header or footer
  // have the full depth available.
  void block_list(int indent, const char* name, const std::vector<Block>& list) {
    if (list.empty()) {
      return;
    }
    line(indent, name);
    blocks(list, indent + 1, 0);
  }

  // Shared by flowing blocks, shape text and slide table cells. Runs follow as child records, in
  // order.
  void paragraph(const Paragraph& p, int indent) {
    std::string s = "paragraph";
    if (p.heading) {
      s += " heading=" + std::to_string(*p.heading);
    }
    if (p.list != ListKind::None) {
      s += p.list == ListKind::Bulleted ? " list=bulleted" : " list=numbered";
    }
    if (p.list_level != 0) {
      s += " list_level=" + std::to_string(p.list_level);
    }
    if (p.align != Align::Left) {
      s += std::string(" align=") + align_name(p.align);
    }
    opt(s, "margin_left", p.margin_left);
    opt(s, "margin_right", p.margin_right);
    opt(s, "text_indent", p.text_indent);
    opt(s, "space_before", p.space_before);
    opt(s, "space_after", p.space_after);
    opt(s, "line_height", p.line_height);
    if (p.border_top) {
      // Packed as width/color/padding, for example border_top=0.5/#000000/4.
      s += " border_top=" + num(p.border_top->width) + "/" + color(p.border_top->color) + "/" +
           num(p.border_top->padding);
    }
    opt(s, "mark_size", p.mark_size);
    if (p.bullet) {
      s += " bullet=" + char_text(*p.bullet);
    }
    opt(s, "bullet_color", p.bullet_color);
    opt(s, "background", p.background);
    flag(s, "tab_layout", p.tab_layout);
    flag(s, "dot_leader", p.dot_leader);
    flag(s, "bullet_arial", p.bullet_arial);
    line(indent, s);
    for (const auto& r : p.runs) {
      run(r, indent + 1);
    }
  }

  // The text is written even when empty, as run "", so an empty run still shows. A valign that is
  // neither Super nor Sub adds no field.
  void run(const Run& r, int indent) {
    std::string s = "run " + quoted(r.text);
    if (r.font) {
      s += " font=" + quoted(*r.font);
    }
    opt(s, "size", r.size);
    opt(s, "color", r.color);
    flag(s, "bold", r.bold);
    flag(s, "italic", r.italic);
    flag(s, "underline", r.underline);
    flag(s, "strike", r.strike);
    if (r.valign == VAlign::Super) {
      s += " valign=super";
    } else if (r.valign == VAlign::Sub) {
      s += " valign=sub";
    }
    line(indent, s);
  }

  // The name tells the picture's role: "image" in a flow, "background_image" on a slide, "picture"
  // in a shape. Size and fingerprint are written even for empty data.
  void image(const Image& img, int indent, const char* name) {
    std::string s = std::string(name) + " mime=" + quoted(img.mime) +
                    " bytes=" + std::to_string(img.data.size()) + " fnv=" + fingerprint(img.data);
    if (!img.alt.empty()) {
      s += " alt=" + quoted(img.alt);
    }
    opt(s, "width", img.width);
    opt(s, "height", img.height);
    line(indent, s);
  }

  // Paragraphs, images and breaks are handled before the depth test because they contain no
  // blocks. They are therefore still written in full inside the deepest permitted container.
  void block(const Block& b, int indent, std::size_t nesting) {
    if (const auto* p = std::get_if<Paragraph>(&b)) {
      paragraph(*p, indent);
      return;
    }
    if (const auto* img = std::get_if<Image>(&b)) {
      image(*img, indent, "image");
      return;
    }
    if (std::holds_alternative<PageBreak>(b)) {
      line(indent, "page_break");
      return;
    }
    if (std::holds_alternative<SectionBreak>(b)) {
      line(indent, "section_break");
      return;
    }
    // Only tables and frames get this far. One that already lies inside kMaxBlockNesting others
    // becomes a single line with its flat text, which bounds the recursion and so the stack.
    if (nesting >= kMaxBlockNesting) {
      line(indent, "nested_too_deep " + quoted(flat_text(b)));
      return;
    }
    if (const auto* t = std::get_if<Table>(&b)) {
      std::string s = "table";
      flag(s, "borders", t->borders);
      if (!t->col_widths.empty()) {
        s += " col_widths=" + floats(t->col_widths);
      }
      line(indent, s);
      for (const auto& row : t->rows) {
        line(indent + 1, "row");
        for (const auto& cell : row) {
          std::string c = "cell";
          if (cell.colspan != 1) {
            c += " colspan=" + std::to_string(cell.colspan);
          }
          if (cell.rowspan != 1) {
            c += " rowspan=" + std::to_string(cell.rowspan);
          }
          opt(c, "background", cell.background);
          line(indent + 2, c);
          // A cell's content goes in three levels, below table, row and cell, but just one
          // container deeper. This is why nesting cannot be derived from indent.
          blocks(cell.blocks, indent + 3, nesting + 1);
        }
      }
      return;
    }
    if (const auto* f = std::get_if<Frame>(&b)) {
      std::string s = "frame placement=";
      if (std::holds_alternative<PlaceInline>(f->placement)) {
        s += "inline";
      } else if (const auto* pb = std::get_if<PlaceBlock>(&f->placement)) {
        s += std::string("block/") + align_name(pb->align);
      } else if (std::holds_alternative<PlaceFloatLeft>(f->placement)) {
        s += "float_left";
      } else if (std::holds_alternative<PlaceFloatRight>(f->placement)) {
        s += "float_right";
      } else if (const auto* pa = std::get_if<PlaceAbsolute>(&f->placement)) {
        s += "absolute";
        // These flags follow as separate words, for example "placement=absolute behind_text".
        flag(s, "x_from_page", pa->x_from_page);
        flag(s, "y_from_page", pa->y_from_page);
        flag(s, "behind_text", pa->behind_text);
      }
      // Position is written as a pair as soon as either part is non-zero: x 0 and y 12 give " x=0
      // y=12".
      if (f->x != 0 || f->y != 0) {
        s += " x=" + num(f->x) + " y=" + num(f->y);
      }
      if (f->width != 0) {
        s += " width=" + num(f->width);
      }
      if (f->height != 0) {
        s += " height=" + num(f->height);
      }
      // One non-zero distance brings out all four, in the order left, top, right, bottom: a top
      // distance of 6 alone gives dist=0,6,0,0.
      if (f->dist_left != 0 || f->dist_top != 0 || f->dist_right != 0 || f->dist_bottom != 0) {
        s += " dist=" + num(f->dist_left) + "," + num(f->dist_top) + "," + num(f->dist_right) +
             "," + num(f->dist_bottom);
      }
      if (f->border) {
        s += " border=" + num(f->border->width) + "/" + color(f->border->color);
      }
      opt(s, "background", f->background);
      line(indent, s);
      blocks(f->blocks, indent + 1, nesting + 1);
    }
  }

  // Stops are position:color pairs in stored order, such as 0:#ffffff,1:#000000.
  void gradient(const Gradient& g, int indent, const char* name) {
    std::string s = std::string(name) + " angle=" + num(g.angle) + " stops=";
    for (std::size_t i = 0; i < g.stops.size(); ++i) {
      s += (i ? "," : "") + num(g.stops[i].position) + ":" + color(g.stops[i].color);
    }
    line(indent, s);
  }

  // Backgrounds come before the shapes, which keep their stored order. Color, gradient and picture
  // are tested independently, so more than one can appear.
  void slide(const Slide& sl, int indent) {
    std::string s = "slide width=" + num(sl.width) + " height=" + num(sl.height);
    opt(s, "background", sl.background);
    line(indent, s);
    if (sl.gradient) {
      gradient(*sl.gradient, indent + 1, "gradient");
    }
    if (sl.background_image) {
      image(*sl.background_image, indent + 1, "background_image");
    }
    for (const auto& sh : sl.shapes) {
      shape(sh, indent + 1);
    }
  }

  void shape(const Shape& sh, int indent) {
    std::string s = "shape x=" + num(sh.x) + " y=" + num(sh.y) + " width=" + num(sh.width) +
                    " height=" + num(sh.height) + " geometry=";
    if (std::holds_alternative<ShapeRect>(sh.geometry)) {
      s += "rect";
    } else if (std::holds_alternative<ShapeEllipse>(sh.geometry)) {
      s += "ellipse";
    } else if (const auto* rr = std::get_if<ShapeRoundRect>(&sh.geometry)) {
      s += "round_rect/" + num(rr->factor);
    } else if (std::holds_alternative<ShapeLine>(sh.geometry)) {
      s += "line";
    } else if (const auto* path = std::get_if<ShapePath>(&sh.geometry)) {
      s += "path/" + num(path->view_width) + "x" + num(path->view_height) + " d=" + quoted(path->d);
    }
    if (sh.rotation != 0) {
      s += " rotation=" + num(sh.rotation);
    }
    opt(s, "fill", sh.fill);
    if (sh.outline) {
      s += " outline=" + num(sh.outline->width) + "/" + color(sh.outline->color);
    }
    if (sh.insets) {
      s += " insets=" + num(sh.insets->left) + "," + num(sh.insets->top) + "," +
           num(sh.insets->right) + "," + num(sh.insets->bottom);
    }
    if (sh.crop) {
      // The order here is top, right, bottom, left, unlike the insets above, which start at the
      // left.
      s += " crop=" + num(sh.crop->top) + "," + num(sh.crop->right) + "," + num(sh.crop->bottom) +
           "," + num(sh.crop->left);
    }
    flag(s, "arrow_start", sh.arrow_start);
    flag(s, "arrow_end", sh.arrow_end);
    flag(s, "wrap", sh.wrap);
    flag(s, "flip_h", sh.flip_h);
    flag(s, "flip_v", sh.flip_v);
    if (sh.anchor != 0) {
      s += " anchor=" + std::to_string(sh.anchor);
    }
    line(indent, s);
    // Fill and gradient are independent: a shape with both shows the color in its own line and the
    // gradient as the first child, ahead of the content.
    if (sh.gradient) {
      gradient(*sh.gradient, indent + 1, "gradient");
    }
    if (const auto* text = std::get_if<ShapeText>(&sh.content)) {
      line(indent + 1, "text");
      for (const auto& p : *text) {
        paragraph(p, indent + 2);
      }
    } else if (const auto* table = std::get_if<SlideTable>(&sh.content)) {
      slide_table(*table, indent + 1);
    } else if (const auto* picture = std::get_if<Image>(&sh.content)) {
      image(*picture, indent + 1, "picture");
    }
  }

  void slide_table(const SlideTable& table, int indent) {
    // col_widths is written even when the list is empty, unlike in a flow table.
    line(indent, "table col_widths=" + floats(table.col_widths));
    // Indexed by position in cell.borders, so the names must stay in that array's order and match
    // its length.
    static const char* const kSides[] = {"border_left", "border_top", "border_right",
                                         "border_bottom"};
    for (const auto& row : table.rows) {
      line(indent + 1, "row height=" + num(row.height));
      for (const auto& cell : row.cells) {
        std::string c = "cell padding=" + num(cell.padding_left) + "," + num(cell.padding_top) +
                        "," + num(cell.padding_right) + "," + num(cell.padding_bottom);
        for (std::size_t side = 0; side < cell.borders.size(); ++side) {
          if (cell.borders[side]) {
            c += std::string(" ") + kSides[side] + "=" + num(cell.borders[side]->width) + "/" +
                 color(cell.borders[side]->color);
          }
        }
        opt(c, "fill", cell.fill);
        if (cell.colspan != 1) {
          c += " colspan=" + std::to_string(cell.colspan);
        }
        if (cell.rowspan != 1) {
          c += " rowspan=" + std::to_string(cell.rowspan);
        }
        // Covered cells are marked but still written, so a row shows all the cells it stores.
        flag(c, "covered", cell.covered);
        if (cell.anchor != 0) {
          c += " anchor=" + std::to_string(cell.anchor);
        }
        line(indent + 2, c);
        for (const auto& p : cell.paragraphs) {
          paragraph(p, indent + 3);
        }
      }
    }
  }

  // The totals are the sheet's own fields, not counts of the rows that follow, so the two can
  // differ. Rows may be ragged; each shows just the cells it holds, and a cell without text
  // appears as cell "".
  void sheet(const Sheet& sh, int indent) {
    std::string s =
        "sheet name=" + quoted(sh.name) + " total_rows=" + std::to_string(sh.total_rows) +
        " total_cols=" + std::to_string(sh.total_cols);
    if (!sh.col_widths.empty()) {
      s += " col_widths=" + floats(sh.col_widths);
    }
    line(indent, s);
    for (const auto& m : sh.merges) {
      line(indent + 1, "merge row=" + std::to_string(m.row) + " col=" + std::to_string(m.col) +
                           " rows=" + std::to_string(m.rows) + " cols=" + std::to_string(m.cols));
    }
    for (const auto& row : sh.rows) {
      line(indent + 1, "row");
      for (const auto& cell : row) {
        std::string c = "cell " + quoted(cell.text);
        opt(c, "color", cell.color);
        opt(c, "fill", cell.fill);
        flag(c, "bold", cell.bold);
        flag(c, "italic", cell.italic);
        flag(c, "numeric", cell.numeric);
        if (cell.align != Align::Left) {
          c += std::string(" align=") + align_name(cell.align);
        }
        line(indent + 2, c);
      }
    }
  }

  // The whole dump so far; line() appends to it and take() empties it into the result.
  std::string out_;
};

} // namespace

std::string dump_document(const Document& document) {
  Dumper dumper;
  dumper.document(document);
  return dumper.take();
}

// Writes the blocks from the left margin with no enclosing record, so their lines carry four
// spaces less than in the dump of a flow document.
std::string dump_blocks(const std::vector<Block>& blocks) {
  Dumper dumper;
  dumper.blocks(blocks, 0, 0);
  return dumper.take();
}

} // namespace vemra::render
