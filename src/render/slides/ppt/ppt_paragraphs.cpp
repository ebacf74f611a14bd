// The paragraphs and runs of one PowerPoint 97-2003 text: carriage returns split paragraphs, the
// text's own runs, its ruler and the master's level styles give their formatting, links their
// underlines; Symbol and Wingdings characters become the Unicode characters they show.
#include <algorithm>

#include "base/utf8.h"
#include "render/slides/ppt/ppt_records.h"

namespace vemra::render {

namespace {

// Turns one shape record into finished paragraphs. ppt_paragraphs is the way in: it consults the
// slide's outline cache, and build_paragraphs does the work. That picks the text source, flattens
// the master levels, cuts the text into ranges, then walks the paragraph and character runs beside
// them. Positions are UTF-16 unit offsets into the whole text until decode_units makes characters
// of them, so runs, links and ranges can be compared directly. Formatting is layered with fill,
// which never replaces a value already set: the order of the calls is the order of precedence.
constexpr float kDefaultSize = 18.0f;
// Used for the line height and for percentage spacing alike, so 100 percent of space before a
// paragraph equals one line at normal spacing.
constexpr float kLineFactor = 1.2f;
constexpr char32_t kBulletDot = U'\u2022';
// Paragraphs made of one text: a text of nothing but carriage returns would otherwise make a
// paragraph of some hundred bytes for every two bytes of the file.
constexpr std::size_t kMaxTextParagraphs = 65'536;

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}
bool is_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Copies src only into an empty dst, so the strongest source has to be filled in first.
template <class T> void fill(std::optional<T>& dst, const std::optional<T>& src) {
  if (!dst && src)
    dst = src;
}

// with_bullet_color is false when a level inherits from the level above it. The bullet colour then
// stays unset, and build_paragraphs falls back to this level's own text colour rather than to
// another level's bullet colour.
void fill_para(PptParaProps& d, const PptParaProps& s, bool with_bullet_color) {
  fill(d.has_bullet, s.has_bullet);
  fill(d.bullet_char, s.bullet_char);
  fill(d.bullet_font, s.bullet_font);
  if (with_bullet_color)
    fill(d.bullet_color, s.bullet_color);
  fill(d.align, s.align);
  fill(d.line_spacing, s.line_spacing);
  fill(d.space_before, s.space_before);
  fill(d.space_after, s.space_after);
  fill(d.left_margin, s.left_margin);
  fill(d.indent, s.indent);
}

void fill_chars(PptCharProps& d, const PptCharProps& s) {
  fill(d.bold, s.bold);
  fill(d.italic, s.italic);
  fill(d.underline, s.underline);
  fill(d.font, s.font);
  fill(d.size, s.size);
  fill(d.color, s.color);
  fill(d.position, s.position);
}

// Gives the text type whose master styles stand behind those of t. A type that maps to itself has
// no second source.
std::uint32_t mapped_type(std::uint32_t t) {
  switch (t) {
  case 5:
  case 7:
  case 8:
    return 1;
  case 6:
    return 0;
  default:
    return t;
  }
}

// Flattens the master styles into one complete entry per level. The type's own styles come first,
// then those of the mapped type, then the level before. Without styles the result is empty, which
// callers must check before indexing.
std::vector<PptLevelStyle> text_levels(const PptMasterStyles* styles, std::uint32_t t) {
  std::vector<PptLevelStyle> levels;
  if (!styles)
    return levels;
  const std::vector<PptLevelStyle>* a = nullptr;
  const std::vector<PptLevelStyle>* b = nullptr;
  // The style keys are 16 bits wide: without this test a type of 0x10001 would be cut to 1 and
  // find another type's styles.
  if (t <= 0xFFFF) {
    if (auto found = styles->find(static_cast<std::uint16_t>(t)); found != styles->end())
      a = &found->second;
  }
  const std::uint32_t m = mapped_type(t);
  if (m != t) {
    if (auto found = styles->find(static_cast<std::uint16_t>(m)); found != styles->end())
      b = &found->second;
  }
  const std::size_t n = std::max(a ? a->size() : 0, b ? b->size() : 0);
  levels.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (a && i < a->size()) {
      fill_para(levels[i].para, (*a)[i].para, true);
      fill_chars(levels[i].chars, (*a)[i].chars);
    }
    // Past its end, the mapped type's last level serves for the deeper ones: with five own levels
    // and two mapped ones, levels 2 to 4 all take from mapped level 1.
    if (b && !b->empty()) {
      const auto& from = (*b)[std::min(i, b->size() - 1)];
      fill_para(levels[i].para, from.para, true);
      fill_chars(levels[i].chars, from.chars);
    }
  }
  // Runs upwards so that a value set at level 0 reaches the deepest level through those between.
  // It has to follow the loop above, or an inherited value would block a level's own.
  for (std::size_t i = 1; i < n; ++i) {
    fill_para(levels[i].para, levels[i - 1].para, false);
    fill_chars(levels[i].chars, levels[i - 1].chars);
  }
  return levels;
}

// A missing reference gives scheme colour 1, and a scheme index above 7 is held to 7, so a damaged
// index still yields a colour.
Rgb resolve(const std::optional<PptColorRef>& ref, const PptScheme& scheme) {
  if (!ref)
    return scheme.colors[1];
  if (ref->scheme)
    return scheme.colors[std::min<std::size_t>(ref->index, 7)];
  return ref->rgb;
}

// The link boundaries of one text, sorted once, and which stretch between two neighbouring
// boundaries some link covers: a part never straddles a boundary, so that decides its underline.
class LinkCuts {
public:
  // Counts links opening and closing at each cut, then keeps a running sum. Links 2 to 6 and 4 to
  // 9 give cuts 2, 4, 6, 9 and sums 1, 2, 1, 0: the stretches from 2 up to 9 are covered, and what
  // starts at 9 is not. Overlapping links therefore need no merging.
  explicit LinkCuts(const std::vector<PptLink>& links) {
    for (const auto& link : links) {
      cuts_.push_back(link.first);
      cuts_.push_back(link.end);
    }
    std::sort(cuts_.begin(), cuts_.end());
    cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
    std::vector<int> delta(cuts_.size() + 1, 0);
    for (const auto& link : links) {
      // An empty or reversed link covers nothing. Its two ends remain as cuts, which merely split
      // a run into more parts.
      if (link.first >= link.end)
        continue;
      ++delta[index_of(link.first)];
      --delta[index_of(link.end)];
    }
    covered_.resize(cuts_.size());
    int open = 0;
    for (std::size_t k = 0; k < cuts_.size(); ++k) {
      open += delta[k];
      covered_[k] = open > 0;
    }
  }

  // The cut points strictly between a and b.
  std::pair<const std::uint64_t*, const std::uint64_t*> inside(std::uint64_t a,
                                                               std::uint64_t b) const {
    // upper_bound leaves out a cut equal to a, and lower_bound one equal to b, so a caller
    // splitting there gets no empty part. The pointers lead into cuts_, which does not change
    // after construction.
    auto from = std::upper_bound(cuts_.begin(), cuts_.end(), a);
    auto to = std::lower_bound(from, cuts_.end(), b);
    return {cuts_.data() + (from - cuts_.begin()), cuts_.data() + (to - cuts_.begin())};
  }

  // True when a link covers the part starting at p (which lies inside one stretch).
  bool covered(std::uint64_t p) const {
    // The last cut at or before p starts the stretch holding p; before the first cut there is no
    // link.
    auto after = std::upper_bound(cuts_.begin(), cuts_.end(), p);
    if (after == cuts_.begin())
      return false;
    return covered_[static_cast<std::size_t>(after - cuts_.begin() - 1)];
  }

private:
  std::size_t index_of(std::uint64_t cut) const {
    return static_cast<std::size_t>(std::lower_bound(cuts_.begin(), cuts_.end(), cut) -
                                    cuts_.begin());
  }
  std::vector<std::uint64_t> cuts_;
  std::vector<bool> covered_;
};

// chars points into the shape record or the slide's outline texts, which must outlive this struct.
// It is set whenever text_source returns a value.
struct TextSource {
  const std::vector<std::uint16_t>* chars = nullptr;
  std::optional<formats::Bytes> style;
  std::optional<formats::Bytes> ruler;
  std::uint32_t text_type = kOtherTextType;
  std::vector<PptLink> links;
};

// The shape's own text wins over an outline reference. A reference beyond the outline texts counts
// as no text, and the shape gets no paragraphs.
std::optional<TextSource> text_source(const PptShapeRecord& record,
                                      const PptSlideContext& context) {
  TextSource source;
  if (record.text) {
    source.chars = &record.text->chars;
    source.style = record.text->style;
    source.ruler = record.text->ruler;
    source.text_type = record.text->text_type;
    source.links = record.text->links;
    return source;
  }
  if (record.outline_ref && context.outline_texts &&
      *record.outline_ref < context.outline_texts->size()) {
    const PptTextRecord& outline = (*context.outline_texts)[*record.outline_ref];
    source.chars = &outline.chars;
    source.style = outline.style;
    source.text_type = outline.text_type;
    source.links = outline.links;
    // The links of the shape add to those of the outline text, while its ruler below replaces the
    // outline's.
    source.links.insert(source.links.end(), record.outline_links.begin(),
                        record.outline_links.end());
    source.ruler = record.outline_ruler ? record.outline_ruler : outline.ruler;
    return source;
  }
  return std::nullopt;
}

// Joins surrogate pairs within a up to b: 0xD83D 0xDE00 becomes 0x10000 + 0xF400 + 0x200 =
// U+1F600. A half without its partner inside the range becomes U+FFFD, so a pair split by a run or
// link boundary gives two of them, and append_utf8 is not handed a surrogate.
std::u32string decode_units(const std::vector<std::uint16_t>& chars, std::uint64_t a,
                            std::uint64_t b) {
  std::u32string out;
  for (std::uint64_t i = a; i < b; ++i) {
    const char32_t u = chars[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < b && chars[i + 1] >= 0xDC00 &&
        chars[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (chars[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(is_surrogate(u) ? U'\uFFFD' : u);
    }
  }
  return out;
}

bool has_visible_run(const Paragraph& paragraph) {
  return std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [](const Run& run) { return !trim_white_space(run.text).empty(); });
}

} // namespace

// Letters index the tables by their distance from 'A' or 'a': 'C' is entry 2, U+03A7. Codes
// without an entry here, such as digits, pass through unchanged; controls and surrogates become
// '?'.
char32_t symbol_to_greek(std::uint16_t code) {
  static constexpr char32_t kUpper[26] = {
      U'\u0391', U'\u0392', U'\u03A7', U'\u0394', U'\u0395', U'\u03A6', U'\u0393',
      U'\u0397', U'\u0399', U'\u03D1', U'\u039A', U'\u039B', U'\u039C', U'\u039D',
      U'\u039F', U'\u03A0', U'\u0398', U'\u03A1', U'\u03A3', U'\u03A4', U'\u03A5',
      U'\u03C2', U'\u03A9', U'\u039E', U'\u03A8', U'\u0396'};
  static constexpr char32_t kLower[26] = {
      U'\u03B1', U'\u03B2', U'\u03C7', U'\u03B4', U'\u03B5', U'\u03C6', U'\u03B3',
      U'\u03B7', U'\u03B9', U'\u03D5', U'\u03BA', U'\u03BB', U'\u03BC', U'\u03BD',
      U'\u03BF', U'\u03C0', U'\u03B8', U'\u03C1', U'\u03C3', U'\u03C4', U'\u03C5',
      U'\u03D6', U'\u03C9', U'\u03BE', U'\u03C8', U'\u03B6'};
  if (code >= 'A' && code <= 'Z')
    return kUpper[code - 'A'];
  if (code >= 'a' && code <= 'z')
    return kLower[code - 'a'];
  switch (code) {
  case 163:
    return U'\u2264';
  case 165:
    return U'\u221E';
  case 171:
    return U'\u2194';
  case 172:
    return U'\u2190';
  case 174:
    return U'\u2192';
  case 176:
    return U'\u00B0';
  case 177:
    return U'\u00B1';
  case 179:
    return U'\u2265';
  case 180:
    return U'\u00D7';
  case 182:
    return U'\u2202';
  case 183:
    return U'\u2022';
  case 184:
    return U'\u00F7';
  case 185:
    return U'\u2260';
  case 209:
    return U'\u2207';
  case 213:
    return U'\u220F';
  case 214:
    return U'\u221A';
  case 229:
    return U'\u2211';
  case 242:
    return U'\u222B';
  default:
    break;
  }
  if (is_surrogate(code) || is_control(code))
    return U'?';
  return code;
}

// A vertical tab becomes a line feed, a break inside the paragraph. Codes 0xF020 to 0xF0FF are
// mapped by their low byte even when the font is not Symbol: 0xF0B3 is 179, which gives U+2265.
// Other controls except tab and line feed are dropped, so the result can be empty for a text that
// was not.
std::string ppt_text_chars(std::u32string_view text, bool symbol) {
  std::string out;
  for (char32_t c : text) {
    if (c == 0x0B) {
      c = 0x0A;
    } else if ((c >= 0xF020 && c <= 0xF0FF) || (symbol && c >= 0x20 && c <= 0xFF)) {
      c = symbol_to_greek(static_cast<std::uint16_t>(c & 0xFF));
    }
    if (c != 0x09 && c != 0x0A && is_control(c))
      continue;
    append_utf8(out, c);
  }
  return out;
}

// For Symbol and Wingdings only the low byte counts, so 0x00A7 and 0xF0A7 both give U+25AA in
// Wingdings. A null font takes the path for ordinary fonts, where the code is used as Unicode if
// it can be shown.
char32_t bullet_char(std::uint16_t code, const std::string* font) {
  const auto low = static_cast<std::uint8_t>(code & 0xFF);
  if (font && equals_ignoring_case(*font, "symbol"))
    return symbol_to_greek(low);
  if (font && equals_ignoring_case(*font, "wingdings")) {
    switch (low) {
    case 108:
      return U'\u25CF';
    case 109:
      return U'\u25CB';
    case 110:
      return U'\u25A0';
    case 111:
      return U'\u25A1';
    case 113:
      return U'\u2751';
    case 117:
      return U'\u25C6';
    case 118:
      return U'\u2756';
    case 119:
      return U'\u2B25';
    case 126:
      return U'\u2713';
    case 167:
    case 168:
      return U'\u25AA';
    case 216:
      return U'\u27A2';
    case 232:
      return U'\u2794';
    case 252:
      return U'\u2713';
    default:
      return kBulletDot;
    }
  }
  // A private-use code names a glyph of a font the browser does not have (LibreOffice writes its
  // own bullet font's codes there): a plain dot shows instead of an empty box.
  const bool private_use = code >= 0xE000 && code <= 0xF8FF;
  if (code == 0x00B7 || is_surrogate(code) || is_control(code) || private_use)
    return kBulletDot;
  return code;
}

namespace {

// Gives one paragraph per range, empty ones included, or none when the shape has no text.
std::vector<Paragraph> build_paragraphs(const PptShapeRecord& record,
                                        const PptSlideContext& context) {
  std::vector<Paragraph> paragraphs;
  const auto source = text_source(record, context);
  if (!source)
    return paragraphs;
  const std::vector<std::uint16_t>& chars = *source->chars;
  const std::uint64_t length = chars.size();
  const std::vector<PptLevelStyle> levels = text_levels(context.master_styles, source->text_type);
  const auto [para_runs, char_runs] =
      source->style ? ppt_style_runs(*source->style, length)
                    : std::pair<std::vector<PptParaRun>, std::vector<PptCharRun>>{};
  std::optional<std::array<PptRulerLevel, 5>> ruler;
  if (source->ruler)
    ruler = ppt_ruler_levels(*source->ruler);
  const LinkCuts cuts(source->links);
  const std::vector<std::string> no_fonts;
  const std::vector<std::string>& fonts = context.fonts ? *context.fonts : no_fonts;
  // Null for a missing index or one beyond the font list, which callers treat as no font named.
  auto font_name = [&](const std::optional<std::uint16_t>& index) -> const std::string* {
    return index && *index < fonts.size() ? &fonts[*index] : nullptr;
  };

  // Paragraph ranges, split at carriage returns.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::uint64_t from = 0;
  for (std::uint64_t i = 0; i < length; ++i) {
    if (chars[i] == 0x0D) {
      if (ranges.size() == kMaxTextParagraphs)
        break;
      ranges.emplace_back(from, i);
      from = i + 1;
    }
  }
  // A carriage return at the very end opens no further paragraph: four units "A", return, "B",
  // return give the ranges 0 to 1 and 2 to 3. An empty text still gives one empty paragraph.
  if ((from < length && ranges.size() < kMaxTextParagraphs) || ranges.empty())
    ranges.emplace_back(from, length);

  // Both run lists are walked forwards only: paragraphs come in text order. Sums are 64-bit.
  std::uint64_t char_sum = 0;
  for (const auto& run : char_runs)
    char_sum += run.count;
  std::size_t para_index = 0;
  std::uint64_t para_end = para_runs.empty() ? 0 : para_runs[0].count;
  std::size_t char_index = 0;
  std::uint64_t char_start = 0;

  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const auto [s, e] = ranges[k];
    // para_end is the end of the current run, and run counts include the carriage returns. With
    // counts 2 and 2, the paragraph starting at 2 moves on to the second run. The run found at the
    // paragraph's start formats all of it; past the last run, own is null and level 0 applies.
    while (para_index < para_runs.size() && para_end <= s) {
      ++para_index;
      if (para_index < para_runs.size())
        para_end += para_runs[para_index].count;
    }
    const PptParaRun* own = para_index < para_runs.size() ? &para_runs[para_index] : nullptr;
    // A level deeper than the master has is held to its last one. The ruler is then looked up with
    // that same number.
    const std::size_t level_number =
        levels.empty() ? 0 : std::min<std::size_t>(own ? own->level : 0, levels.size() - 1);
    const PptLevelStyle* master = levels.empty() ? nullptr : &levels[level_number];
    const PptRulerLevel* ruler_level =
        ruler && level_number < 5 ? &(*ruler)[level_number] : nullptr;

    // Margins rank differently from the other properties: own, then ruler, then master. fill_para
    // has already put the master's values in, so the own ones are saved before it and put back
    // after it; otherwise the ruler could not come between.
    PptParaProps props = own ? own->props : PptParaProps{};
    const std::optional<std::int16_t> own_margin = props.left_margin;
    const std::optional<std::int16_t> own_indent = props.indent;
    if (master)
      fill_para(props, master->para, true);
    props.left_margin = own_margin;
    props.indent = own_indent;
    if (ruler_level) {
      fill(props.left_margin, ruler_level->left_margin);
      fill(props.indent, ruler_level->indent);
    }
    if (master) {
      fill(props.left_margin, master->para.left_margin);
      fill(props.indent, master->para.indent);
    }

    Paragraph paragraph;
    // Takes the properties by value, since the master fills their gaps here, and adds one run for
    // each part between link boundaries.
    auto add_piece = [&](std::uint64_t a, std::uint64_t b, PptCharProps piece) {
      if (master)
        fill_chars(piece, master->chars);
      Run base;
      bool symbol = false;
      if (const std::string* name = font_name(piece.font)) {
        // Symbol text is turned into Unicode by ppt_text_chars, so the run must not name that font
        // as well.
        if (equals_ignoring_case(*name, "symbol")) {
          symbol = true;
        } else {
          base.font = *name;
        }
      }
      base.size = piece.size ? static_cast<float>(*piece.size) : kDefaultSize;
      base.color = resolve(piece.color, context.scheme);
      base.bold = piece.bold.value_or(false);
      base.italic = piece.italic.value_or(false);
      base.underline = piece.underline.value_or(false);
      if (piece.position)
        base.valign = *piece.position > 0   ? VAlign::Super
                      : *piece.position < 0 ? VAlign::Sub
                                            : VAlign::Baseline;
      // A piece from 0 to 10 with a link from 3 to 5 is emitted as 0 to 3, 3 to 5 and 5 to 10.
      const auto [cut, cut_end] = cuts.inside(a, b);
      std::uint64_t part = a;
      auto emit = [&](std::uint64_t p, std::uint64_t q) {
        Run run = base;
        run.text = ppt_text_chars(decode_units(chars, p, q), symbol);
        // A link's underline and scheme colour 6 override what the run itself asks for.
        if (cuts.covered(p)) {
          run.underline = true;
          run.color = context.scheme.colors[6];
        }
        if (!run.text.empty())
          paragraph.runs.push_back(std::move(run));
      };
      for (const std::uint64_t* c = cut; c != cut_end; ++c) {
        emit(part, *c);
        part = *c;
      }
      emit(part, b);
    };

    // Drops runs that end at or before this paragraph. The scan below uses its own run_start
    // because a run may reach into the next paragraph: with counts 4 and 3, a paragraph from 3 to
    // 7 gets the pieces 3 to 4 and 4 to 7, while char_index stays at the first run.
    while (char_index < char_runs.size() && char_start + char_runs[char_index].count <= s) {
      char_start += char_runs[char_index].count;
      ++char_index;
    }
    std::uint64_t run_start = char_start;
    for (std::size_t j = char_index; j < char_runs.size() && run_start < e; ++j) {
      const std::uint64_t run_end = run_start + char_runs[j].count;
      const std::uint64_t a = std::max(run_start, s);
      const std::uint64_t b = std::min(run_end, e);
      if (a < b)
        add_piece(a, b, char_runs[j].props);
      run_start = run_end;
    }
    // Text beyond the last character run is still shown, with the master's formatting: if the runs
    // end at 5, a paragraph from 3 to 9 gets its tail from 5 here. Without any runs this adds the
    // whole paragraph.
    if (char_sum < e && s < e)
      add_piece(std::max(char_sum, s), e, PptCharProps{});

    // Each run had its size set from base, so the dereference holds. The first run's size stands
    // for the paragraph in percentage spacing.
    const float size = !paragraph.runs.empty()        ? *paragraph.runs.front().size
                       : master && master->chars.size ? static_cast<float>(*master->chars.size)
                                                      : kDefaultSize;
    paragraph.align =
        props.align && *props.align < 4 ? static_cast<Align>(*props.align) : Align::Left;
    if (props.left_margin)
      paragraph.margin_left = *props.left_margin / 8.0f;
    // The indent is stored from the same edge as the margin, and the paragraph wants it relative
    // to the margin: margin 216 and indent 0 give 27 and -27, a hanging first line.
    if (props.left_margin && props.indent)
      paragraph.text_indent = (*props.indent - *props.left_margin) / 8.0f;
    // Positive values are a percentage of a line, negative ones a distance in eighths: at size 18,
    // 50 gives 0.5 * 18 * 1.2 = 10.8, and -80 gives 10.
    auto spacing = [&](std::int16_t v) {
      return v > 0 ? v / 100.0f * size * kLineFactor : -v / 8.0f;
    };
    // The first paragraph gets no space before it, whatever its properties say.
    if (props.space_before && *props.space_before != 0 && k > 0)
      paragraph.space_before = spacing(*props.space_before);
    if (props.space_after && *props.space_after != 0)
      paragraph.space_after = spacing(*props.space_after);
    paragraph.line_height = props.line_spacing && *props.line_spacing > 0
                                ? kLineFactor * *props.line_spacing / 100.0f
                                : kLineFactor;
    // With no run to carry a size, the empty paragraph keeps it here.
    if (paragraph.runs.empty())
      paragraph.mark_size = size;
    // Paragraphs of nothing but white space get no bullet even when their level has one.
    if (props.has_bullet.value_or(false) && has_visible_run(paragraph)) {
      const std::uint16_t code = props.bullet_char.value_or(0x2022);
      paragraph.bullet = bullet_char(code, font_name(props.bullet_font));
      paragraph.bullet_arial = true;
    }
    // props already holds the master's bullet colour where the paragraph had none. After that
    // comes the master's text colour, then scheme colour 1 through resolve; the colours of the
    // runs play no part.
    std::optional<PptColorRef> bullet_color = props.bullet_color;
    if (!bullet_color && master)
      bullet_color = master->chars.color;
    paragraph.bullet_color = resolve(bullet_color, context.scheme);
    paragraphs.push_back(std::move(paragraph));
  }
  return paragraphs;
}

} // namespace

// Shapes with their own text, or without a usable outline reference or cache, are built directly.
std::vector<Paragraph> ppt_paragraphs(const PptShapeRecord& record,
                                      const PptSlideContext& context) {
  // An outline text many shapes name is built once for the slide.
  if (record.text || !record.outline_ref || !context.outline_cache || !context.outline_texts ||
      *record.outline_ref >= context.outline_texts->size())
    return build_paragraphs(record, context);
  // The key holds what a shape adds to the outline text: its links and its ruler, by address and
  // size rather than content. Scheme, master styles and fonts are not in it, so a cache must serve
  // one slide context only.
  PptOutlineKey key{*record.outline_ref, record.outline_links,
                    record.outline_ruler ? record.outline_ruler->data() : nullptr,
                    record.outline_ruler ? record.outline_ruler->size() : 0,
                    record.outline_ruler.has_value()};
  // The first shape inserts an empty entry and builds without storing, which spares a copy for a
  // text named once. The second finds the entry empty, builds again and stores; from the third on,
  // the stored paragraphs are returned.
  const auto [found, first] = context.outline_cache->try_emplace(std::move(key));
  if (found->second)
    return *found->second;
  std::vector<Paragraph> paragraphs = build_paragraphs(record, context);
  if (!first)
    found->second = paragraphs; // the second shape naming it: kept for the rest
  return paragraphs;
}

} // namespace vemra::render
