// Text state, text matrices, marked content (ActualText) and Form XObjects of a page.
#include "pdf/content_interpreter.h"

#include <cmath>

#include "base/deadline.h"
#include "pdf/content_lexer.h"
#include "pdf/text_string.h"

namespace vemra::pdf {

namespace {

// Runs content operations one by one against a shared PageInterpreter and collects the shown
// strings as positioned text runs. Each operation costs one unit of the budget, then changes the
// matrices or text state, shows text, or draws a form. Showing text places the run by the text
// matrix and the CTM, then advances the text matrix for the next string. Inside marked content
// with ActualText the glyphs' own text is held back, and the replacement is added when the
// sequence ends. A form's stream goes through the same loop one level deeper, after which the
// matrices and text state are put back. Once over_budget is set, the loops stop early and the runs
// are incomplete.
bool all_numbers(const std::vector<Operand>& v, std::size_t n) {
  if (v.size() < n)
    return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!v[i].is_number())
      return false;
  }
  return true;
}

bool first_number(const std::vector<Operand>& v) {
  return !v.empty() && v[0].is_number();
}

// Reads six operands unchecked, so callers must first have tested them with all_numbers.
Matrix matrix_of(const std::vector<Operand>& v) {
  return Matrix{v[0].as_number(), v[1].as_number(), v[2].as_number(),
                v[3].as_number(), v[4].as_number(), v[5].as_number()};
}

// The length of the transformed vertical unit vector, so rotation does not change the size: c = 3
// and d = 4 give 5.
double vertical_scale(const Matrix& m) {
  return std::sqrt(m.c * m.c + m.d * m.d);
}
double horizontal_scale(const Matrix& m) {
  return std::sqrt(m.a * m.a + m.b * m.b);
}

std::shared_ptr<const PdfFont> resolve_font(PageInterpreter& st, const Resources& resources,
                                            std::string_view name) {
  auto entry = find_resource(resources, "Font", name);
  if (!entry)
    return nullptr;
  // Only an indirect font has an id to be cached under; a direct one is loaded again each time it
  // is selected.
  const bool by_reference = entry->is_indirect();
  ObjectId id;
  if (by_reference) {
    id = entry->id();
    if (auto it = st.font_cache.find(id); it != st.font_cache.end())
      return it->second;
  }
  if (!entry->is_dictionary())
    return nullptr;
  auto font = std::make_shared<const PdfFont>(load_font(*entry));
  if (by_reference)
    st.font_cache.emplace(id, font);
  return font;
}

void begin_marked_content(PageInterpreter& st, const std::vector<Operand>& operands) {
  std::optional<std::string> actual_text;
  for (const Operand& o : operands) {
    if (!o.is_dict())
      continue;
    for (const DictEntry& e : o.entries()) {
      if (e.key == "ActualText" && e.value.is_str()) {
        actual_text = decode_text_string(e.value.bytes());
        break;
      }
    }
    if (actual_text)
      break;
  }
  if (st.marked.size() >= kMaxMarkedContent)
    return;
  if (actual_text)
    ++st.marked_with_text;
  // An entry is pushed even without ActualText, so that the matching EMC has something to pop. The
  // matrix is captured now because strings shown inside the sequence move the text matrix.
  st.marked.push_back(MarkedContent{std::move(actual_text), concat_matrix(st.text_matrix, st.ctm),
                                    st.font_size, 0});
}

void end_marked_content(PageInterpreter& st) {
  if (st.marked.empty())
    return;
  MarkedContent top = std::move(st.marked.back());
  st.marked.pop_back();
  if (!top.actual_text)
    return;
  --st.marked_with_text;
  // While an enclosing sequence still has an ActualText, that one stands for everything inside it,
  // so the inner replacement is dropped. An empty ActualText yields no run, which hides the text
  // it covered.
  if (st.marked_with_text > 0 || top.actual_text->empty())
    return;
  st.runs.push_back(TextRun{std::move(*top.actual_text), top.matrix.e, top.matrix.f,
                            top.font_size * vertical_scale(top.matrix), top.width});
}

void show_array(PageInterpreter& st, const Operand& array) {
  for (const Operand& item : array.items()) {
    if (item.is_str()) {
      show_text(st, item.bytes());
    } else if (item.is_number()) {
      // Adjustments are in thousandths of the font size, and positive ones move back: 120 at size
      // 10 with scaling 1 gives -1.2.
      const double tx = -item.as_number() / 1000.0 * st.font_size * st.horizontal_scaling;
      st.text_matrix = concat_matrix(translation(tx, 0), st.text_matrix);
    }
  }
}

} // namespace

std::optional<Object> find_resource(const Resources& resources, const char* category,
                                    std::string_view name) {
  for (Object dict : resources) {
    Object group = dict.get(category);
    // A dictionary that has the category but not the name does not end the search, so a form can
    // still use a name from the resources around it.
    if (group.is_dictionary() && group.has(name))
      return group.get(name);
  }
  return std::nullopt;
}

void move_text(PageInterpreter& st, double tx, double ty) {
  // The offset counts from the start of the current line, not from where the last string ended;
  // both matrices then begin at the new line.
  st.line_matrix = concat_matrix(translation(tx, ty), st.line_matrix);
  st.text_matrix = st.line_matrix;
}

void show_text(PageInterpreter& st, std::string_view bytes) {
  if (!st.font)
    return;
  std::string text;
  double tx = 0;
  for_each_glyph(*st.font, bytes, [&](std::string_view glyph, double width) {
    text.append(glyph);
    const double w = glyph == " " ? st.word_spacing : 0.0;
    // A glyph of width 0.5 at size 12 with character spacing 0.1 and no word spacing advances 6.1
    // at scaling 1.
    tx += (width * st.font_size + st.char_spacing + w) * st.horizontal_scaling;
  });
  // Taken before the advance below, so the run starts where the string starts. The rise shifts it
  // along the matrix's vertical axis (c, d), which keeps it right for rotated text.
  const Matrix m = concat_matrix(st.text_matrix, st.ctm);
  TextRun run{std::string(), m.e + st.rise * m.c, m.f + st.rise * m.d,
              st.font_size * vertical_scale(m), tx * horizontal_scale(m)};
  // The advance is applied before the returns below, so strings without text or under an
  // ActualText still move what follows.
  st.text_matrix = concat_matrix(translation(tx, 0), st.text_matrix);
  if (st.marked_with_text > 0) {
    st.marked.back().width += run.width;
    return;
  }
  if (text.empty())
    return;
  run.text = std::move(text);
  st.runs.push_back(std::move(run));
}

void execute_operation(PageInterpreter& st, const Operation& op, const Resources& resources,
                       std::uint8_t depth) {
  // The flag is set only when an operation arrives with nothing left, so content that uses up the
  // budget exactly still passes here.
  if (st.budget == 0) {
    st.over_budget = true;
    return;
  }
  --st.budget;
  const std::string& name = op.op;
  const std::vector<Operand>& v = op.operands;
  // An operator ignored here has still cost its unit. The empty test also guards name[0] below.
  if (name.empty() || name.size() > 3)
    return;
  switch (name[0]) {
  case 'q':
    if (name.size() == 1 && st.saved_ctms.size() < kMaxSavedMatrices)
      st.saved_ctms.push_back(st.ctm);
    return;
  case 'Q':
    if (name.size() == 1 && !st.saved_ctms.empty()) {
      st.ctm = st.saved_ctms.back();
      st.saved_ctms.pop_back();
    }
    return;
  case 'c':
    // The new matrix goes on the left, so it applies to coordinates before the CTM in force.
    if (name == "cm" && v.size() == 6 && all_numbers(v, 6))
      st.ctm = concat_matrix(matrix_of(v), st.ctm);
    return;
  case 'B':
    if (name == "BT") {
      st.text_matrix = Matrix{};
      st.line_matrix = Matrix{};
    } else if (name == "BMC" || name == "BDC") {
      begin_marked_content(st, v);
    }
    return;
  case 'E':
    if (name == "EMC")
      end_marked_content(st);
    return;
  case 'D':
    if (name == "Do" && !v.empty() && v[0].is_name())
      draw_form_xobject(st, resources, v[0].bytes(), depth);
    return;
  case '\'':
    if (name.size() != 1)
      return;
    move_text(st, 0, -st.leading);
    if (!v.empty() && v.back().is_str())
      show_text(st, v.back().bytes());
    return;
  case '"':
    if (name.size() != 1)
      return;
    // Both spacings are set before the string is shown and stay in force afterwards; an operand
    // that is not a number leaves its spacing as it was.
    if (first_number(v))
      st.word_spacing = v[0].as_number();
    if (v.size() >= 2 && v[1].is_number())
      st.char_spacing = v[1].as_number();
    move_text(st, 0, -st.leading);
    if (!v.empty() && v.back().is_str())
      show_text(st, v.back().bytes());
    return;
  case 'T':
    break;
  default:
    return;
  }
  if (name.size() != 2)
    return;
  switch (name[1]) {
  case 'f':
    if (v.size() >= 2 && v[0].is_name() && v[1].is_number()) {
      // A font that cannot be resolved replaces the current one with null, and show_text then
      // neither adds a run nor advances.
      st.font = resolve_font(st, resources, v[0].bytes());
      st.font_size = v[1].as_number();
    }
    return;
  case 'c':
    if (first_number(v))
      st.char_spacing = v[0].as_number();
    return;
  case 'w':
    if (first_number(v))
      st.word_spacing = v[0].as_number();
    return;
  case 'L':
    if (first_number(v))
      st.leading = v[0].as_number();
    return;
  case 's':
    if (first_number(v))
      st.rise = v[0].as_number();
    return;
  case 'z':
    // The operand is a percentage: 50 gives a factor of 0.5.
    if (first_number(v))
      st.horizontal_scaling = v[0].as_number() / 100.0;
    return;
  case 'd':
    if (all_numbers(v, 2))
      move_text(st, v[0].as_number(), v[1].as_number());
    return;
  case 'D':
    if (all_numbers(v, 2)) {
      // The leading is the negated vertical offset: after "0 -14 TD" it is 14, and T* moves down
      // another 14.
      st.leading = -v[1].as_number();
      move_text(st, v[0].as_number(), v[1].as_number());
    }
    return;
  case 'm':
    // Replaces both matrices outright instead of adding to the current position, unlike Td.
    if (v.size() == 6 && all_numbers(v, 6)) {
      st.text_matrix = matrix_of(v);
      st.line_matrix = st.text_matrix;
    }
    return;
  case '*':
    move_text(st, 0, -st.leading);
    return;
  case 'j':
    if (!v.empty() && v[0].is_str())
      show_text(st, v[0].bytes());
    return;
  case 'J':
    if (!v.empty() && v[0].is_array())
      show_array(st, v[0]);
    return;
  default:
    return;
  }
}

void interpret_content(PageInterpreter& st, std::vector<Operation> ops, const Resources& resources,
                       std::uint8_t depth) {
  for (const Operation& op : ops) {
    execute_operation(st, op, resources, depth);
    if (st.over_budget)
      return;
  }
}

std::size_t interpret_content_stream(PageInterpreter& st, std::string_view content,
                                     const Resources& resources, std::uint8_t depth,
                                     std::size_t max_ops) {
  ContentLexer lexer(content);
  Operation op;
  std::size_t count = 0;
  // The flag is tested before the lexer is asked, so nothing more is tokenized once an operation
  // has gone over budget.
  while (count < max_ops && !st.over_budget && lexer.next_operation(op)) {
    ++count;
    execute_operation(st, op, resources, depth);
  }
  // A reader past its deadline has been given up on: fail the page rather than keep working.
  if (reader_deadline_passed())
    st.over_budget = true;
  return count;
}

void draw_form_xobject(PageInterpreter& st, const Resources& resources, std::string_view name,
                       std::uint8_t depth) {
  if (depth >= st.limits->max_form_depth)
    return;
  auto entry = find_resource(resources, "XObject", name);
  if (!entry)
    return;
  const bool by_reference = entry->is_indirect();
  const ObjectId id = by_reference ? entry->id() : ObjectId();
  if (by_reference) {
    // A form that is already being drawn is skipped, which stops forms that draw themselves
    // directly or through others.
    for (const ObjectId& open : st.form_stack) {
      if (open == id)
        return;
    }
  }
  if (!entry->is_stream())
    return;
  Object dict = *entry;
  Object subtype = dict.get("Subtype");
  if (!subtype.is_name() || subtype.name() != "Form")
    return;
  std::string content;
  switch (read_stream(*entry, st.limits->max_content_bytes, content)) {
  case StreamRead::Failed:
    return;
  // An unreadable stream only loses this form, while one over the size limit marks the whole page
  // as over budget.
  case StreamRead::TooBig:
    st.over_budget = true;
    return;
  case StreamRead::Ok:
    break;
  }

  Resources form_resources;
  Object own = dict.get("Resources");
  if (own.is_dictionary())
    form_resources.push_back(own);
  // The form's own dictionary comes first, so its names win; the outer ones remain as a fallback.
  form_resources.insert(form_resources.end(), resources.begin(), resources.end());

  std::optional<Matrix> form_matrix;
  Object m = dict.get("Matrix");
  if (m.is_array()) {
    std::vector<double> numbers;
    const int n = m.array_size();
    // Entries that are not numbers are skipped, and reading stops at a seventh number, which is
    // enough to know that the count is not six.
    for (int i = 0; i < n && numbers.size() <= 6; ++i) {
      if (const auto v = number_of(m.at(i)))
        numbers.push_back(*v);
    }
    if (numbers.size() == 6) {
      form_matrix = Matrix{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
    }
  }

  // The form runs on the same state as its caller, so what it may change is saved here and put
  // back below.
  const Matrix saved_ctm = st.ctm;
  const std::size_t saved_depth = st.saved_ctms.size();
  const Matrix saved_text = st.text_matrix;
  const Matrix saved_line = st.line_matrix;
  const std::shared_ptr<const PdfFont> saved_font = st.font;
  const double saved_size = st.font_size, saved_tc = st.char_spacing, saved_tw = st.word_spacing,
               saved_th = st.horizontal_scaling, saved_tl = st.leading, saved_ts = st.rise;

  if (form_matrix)
    st.ctm = concat_matrix(*form_matrix, st.ctm);
  // Nothing returns between this push and the pop below, so the stack holds just the forms being
  // drawn.
  if (by_reference)
    st.form_stack.push_back(id);

  // The form may yield as many operations as the budget has left. Reaching that number counts as
  // over budget: with 100 left, a form of 100 operations sets the flag. If the Do itself spent the
  // last unit, the limit is 0 and even an empty form sets it.
  const std::size_t limit = st.budget;
  const std::size_t yielded = interpret_content_stream(st, content, form_resources,
                                                       static_cast<std::uint8_t>(depth + 1), limit);
  if (yielded >= limit)
    st.over_budget = true;

  if (by_reference)
    st.form_stack.pop_back();
  st.ctm = saved_ctm;
  // Drops matrices the form saved without restoring, so that a later Q in the caller does not pop
  // one of them.
  if (st.saved_ctms.size() > saved_depth)
    st.saved_ctms.resize(saved_depth);
  st.text_matrix = saved_text;
  st.line_matrix = saved_line;
  st.font = saved_font;
  st.font_size = saved_size;
  st.char_spacing = saved_tc;
  st.word_spacing = saved_tw;
  st.horizontal_scaling = saved_th;
  st.leading = saved_tl;
  st.rise = saved_ts;
}

} // namespace vemra::pdf
