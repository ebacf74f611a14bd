// The Word 97 story builder: paragraphs, styles, runs, fields and breaks of one story.
#include "render/text/word97/word97_story.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/deadline.h"
#include "base/utf8.h"

namespace vemra::render {

namespace {

// Character codes of the story text that mean something here.
constexpr char32_t kPictureChar = 1;
constexpr char32_t kNoteMark = 2; // a footnote or endnote reference
constexpr char32_t kCellMark = 7;
constexpr char32_t kDrawnObject = 8;
constexpr char32_t kTab = 9;
constexpr char32_t kLineBreak = 11;
constexpr char32_t kPageBreak = 12;
constexpr char32_t kParagraphMark = 13;
constexpr char32_t kFieldBegin = 19;
constexpr char32_t kFieldSeparator = 20;
constexpr char32_t kFieldEnd = 21;
constexpr char32_t kNonBreakingHyphen = 30;
constexpr char32_t kNoBreakSpace = 160;

// Applies only when there is a style sheet; without one the size stays as RunFormat starts it.
constexpr float kStyleDefaultSize = 10; // points, under every style of a style sheet
constexpr std::string_view kLabelGap = "\u00A0\u00A0";

// The run (by start CP, end exclusive) that covers `cp`, by binary search.
template <class Run> const Run* covering_run(const std::vector<Run>& runs, std::uint64_t cp) {
  // Finds the first run starting after `cp` and steps back one, so the runs must be sorted by
  // start and not overlap. With runs [0, 5) and [8, 12), CP 6 steps back to the first run, fails
  // its end test and gives null.
  auto after = std::upper_bound(runs.begin(), runs.end(), cp,
                                [](std::uint64_t c, const Run& r) { return c < r.start; });
  if (after == runs.begin())
    return nullptr;
  const Run& run = *(after - 1);
  return cp < run.end ? &run : nullptr;
}

// The styles from `istd` up its base chain, the root base first.
std::vector<const DocStyle*> style_chain(const DocStyleSheet& sheet, std::uint16_t istd) {
  std::vector<const DocStyle*> chain;
  std::optional<std::uint16_t> next = istd;
  // The length limit also ends a chain whose base links form a loop. A missing style ends the walk
  // as well, and the styles found so far still count; a missing `istd` itself gives an empty
  // chain.
  while (next && chain.size() < kDocMaxStyleChain) {
    if (*next >= sheet.styles.size() || !sheet.styles[*next].present)
      break;
    const DocStyle& style = sheet.styles[*next];
    chain.push_back(&style);
    next = style.base;
  }
  // Callers apply the chain front to back, so the root must come first for derived styles to
  // override it.
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// What a paragraph's style and own properties give it.
struct ParagraphStyle {
  RunFormat format;
  ParaProps props;
  std::optional<std::uint32_t> heading;
};

// Layers the properties from weakest to strongest: sheet defaults, the style chain from its root,
// then the paragraph's own. They are looked up at the CP of the closing mark. A paragraph that
// names no style takes style 0.
ParagraphStyle paragraph_style(const DocReader& reader, std::uint64_t mark_cp) {
  ParagraphStyle out;
  const ParaRun* own = covering_run(reader.para_runs, mark_cp);
  const ParaProps none;
  const ParaProps& props = own ? own->props : none;
  if (reader.styles) {
    const DocStyleSheet& sheet = *reader.styles;
    if (sheet.default_font < reader.fonts.size())
      out.format.font = reader.fonts[sheet.default_font];
    out.format.size = kStyleDefaultSize;
    for (const DocStyle* style : style_chain(sheet, props.style.value_or(0))) {
      apply_char_props(style->chars, out.format, reader.fonts);
      merge_para_props(out.props, style->para);
      // The nearest heading name in the chain wins, so a style with a name of its own based on
      // "heading 2" still makes a level 2 heading.
      if (auto level = heading_level(style->name))
        out.heading = level;
    }
  }
  merge_para_props(out.props, props);
  return out;
}

// A drawn object's anchor (8): the shape it anchors, a frame before its paragraph or a picture
// after it.
void anchor_char_step(StoryState& state, std::uint64_t cp) {
  if (!state.reader.drawings)
    return;
  std::optional<Block> shape = state.reader.drawings->shape_at(cp);
  if (!shape)
    return;
  // Done only once a shape is found, so an anchor that yields nothing does not split the text
  // around it. The shape then waits in its list until the paragraph is placed.
  state.flush_run();
  if (std::holds_alternative<Frame>(shape->variant()))
    state.anchored_frames.push_back(std::move(*shape));
  else
    state.anchored_pictures.push_back(std::move(*shape));
}

// A picture character (1): the picture after its paragraph, or the placeholder run when it cannot
// be shown.
void picture_char_step(StoryState& state, std::uint64_t cp) {
  // The text before the picture must become a run first, or a placeholder pushed below would land
  // ahead of it.
  state.flush_run();
  const CharRun* run = covering_run(state.reader.char_runs, cp);
  PictureCharProps props;
  if (run) {
    props.has_run = true;
    props.picture_location = run->props.picture_location;
    props.object_location = run->props.object_location;
    props.data = run->props.data;
  }
  // Without drawings no picture can be had, so only a character whose run has a picture location
  // and is not marked as data leaves a placeholder.
  if (!state.reader.drawings) {
    if (props.has_run && props.picture_location && !props.data)
      state.runs.push_back(picture_placeholder_run());
    return;
  }
  PictureCharResult result = state.reader.drawings->picture_char(cp, cp == state.first_cp, props);
  if (result.picture)
    state.anchored_pictures.emplace_back(std::move(*result.picture));
  if (result.placeholder)
    state.runs.push_back(std::move(*result.placeholder));
}

// The first word of a field code in ASCII upper case.
std::string first_code_word(std::u32string_view code) {
  while (!code.empty() && is_white_space(code.front()))
    code.remove_prefix(1);
  std::string word;
  for (char32_t c : code) {
    if (is_white_space(c))
      break;
    // Only a to z are folded, so the code " page \* MERGEFORMAT" gives "PAGE" and compares equal
    // in end_field_code.
    append_utf8(word, c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c);
  }
  return word;
}

// The separator of the innermost field: its code's first word decides what its result shows.
void end_field_code(StoryState& state) {
  if (state.open_fields.empty())
    return;
  OpenField& field = state.open_fields.back();
  // A second separator in the same field must not lower `fields_in_code` again, since that count
  // has to equal the number of open fields still in their code.
  if (!field.in_code)
    return;
  field.in_code = false;
  --state.fields_in_code;
  // A field with any other first word gets no replacement, so the result stored in the file is
  // shown as ordinary text.
  const std::string word = first_code_word(field.code);
  if (word == "PAGE") {
    field.replacement = kPageNumberChar;
  } else if (word == "NUMPAGES") {
    field.replacement = kPageCountChar;
  } else if (word == "TOC") {
    field.toc = true;
    ++state.toc_fields;
  }
}

void end_field(StoryState& state) {
  if (state.open_fields.empty())
    return;
  const OpenField& field = state.open_fields.back();
  // A field may end without a separator. Its share of both counters is undone here, before the pop
  // that leaves `field` dangling; otherwise all later text would stay hidden as field code.
  if (field.in_code)
    --state.fields_in_code;
  if (field.toc)
    --state.toc_fields;
  state.open_fields.pop_back();
}

bool has_text(const std::vector<Run>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const Run& r) { return !r.text.empty(); });
}

// The walk of one story, paragraph by paragraph.
class StoryWalk {
public:
  StoryWalk(std::u32string_view chars, StoryState& state) : chars_(chars), state_(state) {}

  void run() {
    std::size_t index = 0;
    // Stops early when the block budget is cut or the deadline passes. What was built so far is
    // kept, and the open table is still finished below.
    while (index < chars_.size() && !state_.budget.cut && !timed_out_)
      index = paragraph(index);
    state_.finish_tables();
  }

private:
  // Reads the paragraph from `index`; the index after it.
  std::size_t paragraph(std::size_t index) {
    std::size_t mark = index;
    while (mark < chars_.size() && chars_[mark] != kParagraphMark && chars_[mark] != kCellMark)
      ++mark;
    has_mark_ = mark < chars_.size();
    // Text that ends without a mark forms one last paragraph. Since `index` is below the size, the
    // subtraction cannot wrap, and the returned index is past `index`, so run() always advances.
    const std::size_t last = has_mark_ ? mark : chars_.size() - 1;
    const std::uint64_t mark_cp = state_.first_cp + last;
    style_ = paragraph_style(state_.reader, mark_cp);
    label_ = list_label(style_.props, has_mark_, state_.reader.lists, state_.list_counters);
    // The cached format was built on the previous paragraph's style, so it cannot carry over even
    // if the CP is still inside the same character run.
    cached_valid_ = false;
    if (has_mark_ && chars_[mark] == kParagraphMark)
      break_before();

    // The closing mark is walked too; as a control code below 32 it adds no text.
    for (std::size_t k = index; k <= last; ++k) {
      // A reader thread whose caller gave up stops soon after, whatever the paragraph's length.
      if (deadline_.passed()) {
        timed_out_ = true;
        break;
      }
      character(chars_[k], state_.first_cp + k);
    }

    state_.flush_run();
    // This run has no text, so has_text still reports the paragraph as empty to the table logic in
    // cell_mark. A paragraph whose text a page break already took away gets one as well.
    if (has_mark_ && state_.runs.empty()) {
      // An empty paragraph keeps the height of its mark.
      const RunFormat mark_format = char_format_at(state_.reader, style_.format, mark_cp);
      Run empty;
      empty.font = mark_format.font;
      empty.size = mark_format.size;
      empty.bold = mark_format.bold;
      empty.italic = mark_format.italic;
      state_.runs.push_back(std::move(empty));
    }
    // Zero stands for a paragraph that ran out of text without a mark.
    place(has_mark_ ? chars_[mark] : 0);
    return last + 1;
  }

  // A paragraph that starts a new page: the break goes before it (and before the frames it
  // anchors), except at the start of the story, inside a table, or right after another break.
  void break_before() {
    const ParaProps& props = style_.props;
    if (!props.page_break_before.value_or(false) || props.in_table.value_or(false) ||
        (state_.blocks.empty() && !state_.tables.pending()))
      return;
    // With a table pending, the last content is that table and not a break. Without one, the test
    // above has shown that `blocks` is not empty, so back() is valid.
    if (!state_.tables.pending()) {
      const auto& last = state_.blocks.back().variant();
      if (std::holds_alternative<PageBreak>(last) || std::holds_alternative<SectionBreak>(last))
        return;
    }
    state_.push_block(PageBreak{});
  }

  // Empties the run list, so text after a page break in mid-paragraph starts a new block with the
  // same paragraph properties.
  Paragraph take_paragraph() {
    std::vector<Run> runs = std::move(state_.runs);
    state_.runs.clear();
    return make_paragraph(std::move(runs), style_.props, style_.heading, label_,
                          state_.reader.styles.has_value());
  }

  void place(char32_t mark) {
    // Must be read before take_paragraph moves the runs away.
    const bool text = has_text(state_.runs);
    if (mark == kCellMark) {
      cell_mark(text);
      return;
    }
    if (mark == kParagraphMark) {
      Paragraph paragraph = take_paragraph();
      // Only the story's first paragraph, with no block or table before it, has its frames
      // adjusted to the top margin.
      if (state_.blocks.empty() && state_.tables.empty())
        place_first_frames(state_.anchored_frames, state_.reader.page.margin_top);
      if (style_.props.in_table.value_or(false)) {
        for (Block& block : state_.anchored_frames)
          add_to_cell(std::move(block));
        add_to_cell(std::move(paragraph));
        for (Block& block : state_.anchored_pictures)
          add_to_cell(std::move(block));
      } else {
        for (Block& block : state_.anchored_frames)
          state_.push_block(std::move(block));
        state_.push_block(std::move(paragraph));
        for (Block& block : state_.anchored_pictures)
          state_.push_block(std::move(block));
      }
    } else {
      // Without a closing mark the paragraph counts only if it has text, but the shapes anchored
      // in it are placed either way. They go outside any table, as push_block closes a pending
      // one.
      for (Block& block : state_.anchored_frames)
        state_.push_block(std::move(block));
      if (text)
        state_.push_block(take_paragraph());
      state_.runs.clear();
      for (Block& block : state_.anchored_pictures)
        state_.push_block(std::move(block));
    }
    state_.anchored_frames.clear();
    state_.anchored_pictures.clear();
  }

  void add_to_cell(Block block) {
    // Blocks inside cells draw on the same budget as top-level ones, so a huge table cannot escape
    // the limit. A refused block is dropped.
    if (state_.budget.take())
      state_.tables.add_to_cell(std::move(block));
  }

  // A cell or row end (7).
  void cell_mark(bool text) {
    const ParaProps& props = style_.props;
    // Whether any paragraph runs were read is passed along with the row-end property and the text,
    // since without those runs the property can never be set.
    if (state_.tables.ends_row(props.row_end, !state_.reader.para_runs.empty(), text)) {
      // The row-end mark holds the row's definition, not text; shapes anchored in it wait for
      // the next paragraph.
      state_.runs.clear();
      state_.tables.end_row(props.table_borders, props.col_bounds, props.cell_shading);
      return;
    }
    // Taken before the budget is asked, so the runs are gone even when the cell is refused and
    // cannot leak into the next paragraph.
    Paragraph paragraph = take_paragraph();
    // The cell's content is accepted or refused as a whole: a paragraph with one frame and two
    // pictures asks for 4 blocks at once.
    if (!state_.budget.take(1 + state_.anchored_frames.size() + state_.anchored_pictures.size())) {
      state_.anchored_frames.clear();
      state_.anchored_pictures.clear();
      return;
    }
    state_.tables.end_cell(std::move(state_.anchored_frames), std::move(paragraph), text,
                           std::move(state_.anchored_pictures));
    state_.anchored_frames.clear();
    state_.anchored_pictures.clear();
  }

  // The format of the character at `cp`; the last one is kept while the CP stays between the
  // same run boundaries and the table-of-contents state does not change.
  const RunFormat& format_at(std::uint64_t cp) {
    const bool toc = state_.toc_fields > 0;
    // Comparing the table-of-contents state matters because a field can open or close inside a
    // single character run, where the CP range alone would keep the old format.
    if (!cached_valid_ || cp < cached_from_ || cp >= cached_to_ || toc != cached_toc_) {
      const auto& runs = state_.reader.char_runs;
      auto after = std::upper_bound(runs.begin(), runs.end(), cp,
                                    [](std::uint64_t c, const CharRun& r) { return c < r.start; });
      cached_to_ = after == runs.end() ? UINT64_MAX : after->start;
      cached_from_ = after == runs.begin() ? 0 : (after - 1)->start;
      // With runs [0, 5) and [8, 12), CP 6 lies in the gap and the format holds for [5, 8), while
      // CP 3 gives [0, 5). Too wide a range would spread one run's format over its neighbours.
      if (after != runs.begin() && cp >= (after - 1)->end) {
        // Between two runs: the paragraph's own format up to the next run.
        cached_from_ = (after - 1)->end;
      } else if (after != runs.begin()) {
        cached_to_ = std::min(cached_to_, (after - 1)->end);
      }
      cached_format_ = char_format_at(state_.reader, style_.format, cp);
      // Entries of a table of contents lose their color and underline, so they do not look like
      // links.
      if (toc) {
        cached_format_.color.reset();
        cached_format_.underline = false;
      }
      cached_toc_ = toc;
      cached_valid_ = true;
      ++format_generation_;
    }
    return cached_format_;
  }

  // push_char, without comparing the formats while the cached format is the one last pushed.
  void push(char32_t c, const RunFormat& format) {
    // The address test is needed besides the generation: a caller may pass a changed copy, as
    // note_mark does, while the cached generation is still the one last pushed. Appending directly
    // is sound after flush_run too, because that leaves `run_format` as it was.
    if (pushed_generation_ == format_generation_ && &format == &cached_format_) {
      if (c < 0x80)
        state_.run_text.push_back(static_cast<char>(c));
      else
        append_utf8(state_.run_text, c);
      return;
    }
    state_.push_char(c, format);
    // A format from outside the cache sets this to 0, which no cached format has, so the next
    // ordinary character goes through push_char and its comparison.
    pushed_generation_ = &format == &cached_format_ ? format_generation_ : 0;
  }

  void character(char32_t c, std::uint64_t cp) {
    const RunFormat& format = format_at(cp);
    // The three field marks come before the test for hidden code, so that fields nested inside
    // another field's code are still opened and closed in step.
    if (c == kFieldBegin) {
      state_.open_fields.emplace_back();
      ++state_.fields_in_code;
      return;
    }
    if (c == kFieldSeparator) {
      end_field_code(state_);
      return;
    }
    if (c == kFieldEnd) {
      end_field(state_);
      return;
    }
    // One open field in its code hides everything inside it. If a PAGE field sits in the code of
    // an IF field, its result is dropped too: the innermost field is past its code, but the outer
    // one is not.
    if (state_.fields_in_code > 0) {
      OpenField& innermost = state_.open_fields.back();
      if (innermost.in_code)
        innermost.code.push_back(c);
      return;
    }
    // The first character of the stored result is swapped for the replacement and the rest are
    // dropped: a PAGE field with the result "12" emits one page number character, formatted like
    // the "1". An empty result emits nothing.
    if (!state_.open_fields.empty() && state_.open_fields.back().replacement) {
      OpenField& field = state_.open_fields.back();
      if (!field.replaced) {
        push(*field.replacement, format);
        field.replaced = true;
      }
      return;
    }
    switch (c) {
    case kNoBreakSpace:
      push(U' ', format);
      return;
    case kTab:
      push(U'\t', format);
      return;
    case kLineBreak:
      push(U'\n', format);
      return;
    case kNonBreakingHyphen:
      push(U'-', format);
      return;
    case kPageBreak:
      page_break(cp);
      return;
    case kPictureChar:
      picture_char_step(state_, cp);
      return;
    case kDrawnObject:
      anchor_char_step(state_, cp);
      return;
    case kNoteMark:
      note_mark(cp, format);
      return;
    default:
      // Other control codes are dropped, among them the paragraph and cell marks that end the walk
      // of a paragraph.
      if (c >= 32)
        push(c, format);
      return;
    }
  }

  // A footnote or endnote reference shows its mark, raised; a custom mark is the text after it.
  void note_mark(std::uint64_t cp, const RunFormat& format) {
    const auto& refs = state_.reader.note_refs;
    // Needs the references sorted by CP. The search gives the first one at or after `cp`, so an
    // exact match is tested next.
    const auto at = std::lower_bound(
        refs.begin(), refs.end(), cp,
        [](const DocNoteRef& ref, std::uint64_t wanted) { return ref.cp < wanted; });
    if (at == refs.end() || at->cp != cp || at->mark.empty())
      return;
    // A copy, because `format` refers to the cached format that the following characters still
    // use.
    RunFormat raised = format;
    raised.valign = VAlign::Super;
    for (const char c : at->mark)
      push(static_cast<char32_t>(c), raised);
  }

  void page_break(std::uint64_t cp) {
    state_.flush_run();
    // The text before the break becomes a paragraph of its own, so that the break falls between
    // blocks; a break at the very start leaves no empty paragraph behind.
    if (!state_.runs.empty())
      state_.push_block(take_paragraph());
    // Section ends are exclusive, so a break character at CP 99 closes the section whose end is
    // 100.
    const std::uint64_t next = cp + 1;
    const auto& ends = state_.section_ends;
    if (ends.empty()) {
      state_.push_block(PageBreak{});
      return;
    }
    // Pairing with index 0 finds the lowest-numbered section when several end at the same CP.
    auto at =
        std::lower_bound(ends.begin(), ends.end(), std::pair<std::uint64_t, std::size_t>{next, 0});
    if (at == ends.end() || at->first != next) {
      state_.push_block(PageBreak{});
      return;
    }
    const std::size_t k = at->second;
    const auto& sections = state_.reader.sections;
    // When the following section does not start a new page, no break is pushed and only the
    // paragraph is split. After the last section there is nothing to ask, so the break is kept.
    if (k + 1 >= sections.size() || sections[k + 1].new_page)
      state_.push_block(SectionBreak{});
  }

  std::u32string_view chars_;
  StoryState& state_;
  DeadlinePoll deadline_;
  bool timed_out_ = false;
  bool has_mark_ = false;
  ParagraphStyle style_;
  ListLabel label_;
  bool cached_valid_ = false;
  bool cached_toc_ = false;
  std::uint64_t cached_from_ = 0; // the CPs the cached format holds for
  std::uint64_t cached_to_ = 0;
  RunFormat cached_format_;
  std::uint64_t format_generation_ = 0; // counts the cached formats, from 1
  std::uint64_t pushed_generation_ = 0; // the cached format last given to push_char, or 0
};

} // namespace

StoryState::StoryState(const DocReader& doc, std::uint64_t first, DocBudget& blocks_left)
    : reader(doc), first_cp(first), budget(blocks_left) {
  section_ends.reserve(doc.sections.size());
  for (std::size_t k = 0; k < doc.sections.size(); ++k)
    section_ends.emplace_back(doc.sections[k].end_cp, k);
  // page_break searches this list by end CP, so it is sorted here; each pair keeps the section's
  // original index, which still points into `doc.sections`.
  std::sort(section_ends.begin(), section_ends.end());
}

void StoryState::push_char(char32_t c, const RunFormat& format) {
  if (!(format == run_format)) {
    // flush_run reads `run_format`, so the pending text must go out before the format is replaced.
    flush_run();
    run_format = format;
  }
  append_utf8(run_text, c);
}

void StoryState::flush_run() {
  // Makes repeated flushes harmless: with no text pending, no empty run is added.
  if (run_text.empty())
    return;
  Run run;
  run.text = std::move(run_text);
  run_text.clear();
  run.font = run_format.font;
  run.size = run_format.size;
  run.color = run_format.color;
  run.bold = run_format.bold;
  run.italic = run_format.italic;
  run.underline = run_format.underline;
  run.strike = run_format.strike;
  run.valign = run_format.valign;
  runs.push_back(std::move(run));
}

void StoryState::push_block(Block block) {
  // A pending table comes earlier in the story, so it must go into `blocks` ahead of this block.
  // That also means any block pushed here ends the table.
  close_table();
  if (budget.take())
    blocks.push_back(std::move(block));
}

void StoryState::close_table() {
  if (!tables.pending())
    return;
  std::vector<Block> table;
  tables.close_table(table);
  // The finished table takes a block of its own from the budget, besides those taken for its
  // contents. If refused, the whole table is dropped.
  if (budget.take())
    blocks.push_back(std::move(table.front()));
}

void StoryState::finish_tables() {
  std::vector<Block> table;
  tables.finish_story(table);
  // Unlike close_table, this does not test for a pending table first, so the result may be empty
  // and front() needs the check.
  if (!table.empty() && budget.take())
    blocks.push_back(std::move(table.front()));
}

std::vector<Block> build_story(std::u32string_view chars, const DocReader& reader,
                               std::uint64_t first_cp, DocBudget& budget) {
  StoryState state(reader, first_cp, budget);
  StoryWalk(chars, state).run();
  return std::move(state.blocks);
}

RunFormat char_format_at(const DocReader& reader, const RunFormat& paragraph, std::uint64_t cp) {
  RunFormat format = paragraph;
  if (const CharRun* run = covering_run(reader.char_runs, cp)) {
    if (reader.styles && run->props.style) {
      // The character style goes over the paragraph's format and the run's own properties go last,
      // so direct formatting wins. A CP in no run keeps the paragraph's format.
      for (const DocStyle* style : style_chain(*reader.styles, *run->props.style))
        apply_char_props(style->chars, format, reader.fonts);
    }
    apply_char_props(run->props, format, reader.fonts);
  }
  // White text that relied on a highlight, shading or relief effect gets the default color
  // instead, as flush_run carries none of those effects over and the text would vanish on a white
  // page.
  if ((format.highlight || format.shading || format.emboss || format.imprint) &&
      format.color == Rgb{255, 255, 255})
    format.color.reset();
  // The flags served only the test above. Cleared, they cannot make two formats that look alike
  // compare as different and split a run in push_char.
  format.highlight = format.shading = format.emboss = format.imprint = false;
  return format;
}

std::optional<std::uint32_t> heading_level(std::string_view name) {
  constexpr std::string_view kPrefix = "heading ";
  if (name.size() < kPrefix.size() ||
      !equals_ignoring_ascii_case(name.substr(0, kPrefix.size()), kPrefix))
    return std::nullopt;
  // "Heading 2" gives 2, as case is ignored and spaces round the number are trimmed. The range is
  // not limited here; make_paragraph does that.
  return parse_unsigned_decimal<std::uint32_t>(trim_white_space(name.substr(kPrefix.size())));
}

Paragraph make_paragraph(std::vector<Run> runs, const ParaProps& props,
                         std::optional<std::uint32_t> heading, const ListLabel& label,
                         bool has_style_sheet) {
  Paragraph paragraph;
  // A label goes only before real text, so an empty list paragraph shows no number. It copies the
  // first run to share its font, size and color.
  if (label.kind == ListLabel::Kind::Label && !runs.empty() && !runs.front().text.empty()) {
    Run label_run = runs.front();
    label_run.text = label.text;
    label_run.text += kLabelGap;
    runs.insert(runs.begin(), std::move(label_run));
  }
  paragraph.runs = std::move(runs);
  // Levels outside 1 to 6 are pulled to the nearest end: "heading 9" becomes 6 and "heading 0"
  // becomes 1.
  if (heading)
    paragraph.heading = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(*heading, 1, 6));
  // A list override of 0 means the paragraph is in no list, so a bullet label alone is not enough.
  // The level is capped at 8, the last of nine counted from 0.
  if (label.kind == ListLabel::Kind::Bullet && props.list_override && *props.list_override != 0) {
    paragraph.list = ListKind::Bulleted;
    paragraph.list_level = std::min<std::uint8_t>(props.list_level.value_or(0), 8);
  }
  // Twentieths of a point, so 720 gives 36 points. An unset value stays unset, which keeps it
  // distinct from an indent of 0.
  const auto twips = [](std::optional<std::int16_t> value) -> std::optional<float> {
    if (!value)
      return std::nullopt;
    return *value / 20.0f;
  };
  paragraph.margin_left = twips(props.indent_left);
  paragraph.margin_right = twips(props.indent_right);
  paragraph.text_indent = twips(props.indent_first);
  // A bullet item's negative first-line indent is the room its bullet hangs in; the page writer
  // hangs the bullet outside the text itself, so the indent would pull the text under it.
  if (paragraph.list == ListKind::Bulleted && paragraph.text_indent && *paragraph.text_indent < 0)
    paragraph.text_indent.reset();
  if (has_style_sheet) {
    const auto spacing = [](std::optional<std::int16_t> value) {
      // The 16 bits are read as unsigned: 40000 twips is held as -25536 and comes back as 2000
      // points rather than a negative space.
      return value ? static_cast<std::uint16_t>(*value) / 20.0f : 0.0f;
    };
    paragraph.space_before = spacing(props.space_before);
    paragraph.space_after = spacing(props.space_after);
  }
  paragraph.line_height = props.line_height;
  // The outer optional says whether a border was specified and the inner one whether there is a
  // border. A paragraph can thus cancel its style's border by setting an empty one.
  if (props.border_top && *props.border_top) {
    const TopBorder& border = **props.border_top;
    paragraph.border_top = ParagraphBorder{border.width, border.color, border.space};
  }
  paragraph.background = props.background;
  paragraph.tab_layout = props.right_tab;
  paragraph.dot_leader = props.dot_leader;
  paragraph.align = props.align.value_or(Align::Left);
  return paragraph;
}

} // namespace vemra::render
