// Reading a search text into terms, and the two SQL pieces built from them.
#include "index/search_terms.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/utf8.h"

namespace vemra::index {
namespace {

constexpr char32_t kInvalid = 0xFFFD;

// Decodes the scalar value at `pos` and advances past it. A byte that does not start a well-formed
// UTF-8 sequence is taken alone as U+FFFD, so every byte of the text belongs to one character.
char32_t next_char(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kInvalid;
  }
  if (s.size() - pos < len) {
    ++pos;
    return kInvalid;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kInvalid;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kInvalid;
  }
  pos += len;
  return cp;
}

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  }
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC))
    return true;
  const auto type = u_charType(u);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n)
    next_char(s, pos);
  return n;
}

std::string_view without_trailing_stars(std::string_view s) {
  while (!s.empty() && s.back() == '*')
    s.remove_suffix(1);
  return s;
}

} // namespace

std::string_view read_quoted_phrase(std::string_view text, std::size_t& pos) {
  const std::size_t close = text.find('"', pos);
  if (close == std::string_view::npos) {
    const std::string_view phrase = text.substr(pos);
    pos = text.size();
    return phrase;
  }
  const std::string_view phrase = text.substr(pos, close - pos);
  pos = close + 1;
  return phrase;
}

std::string strip_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '"')
      out += c;
  }
  return out;
}

std::vector<SearchTerm> read_search_terms(std::string_view text) {
  std::vector<SearchTerm> terms;
  // A term's text as a search reads it: its first kMaxTermChars characters, kept only with a
  // letter or digit among them.
  auto keep = [&terms](std::string_view term, std::size_t cut, bool phrase) {
    const std::string_view read = term.substr(0, cut);
    if (has_letter_or_digit(read))
      terms.push_back({std::string(read), phrase});
  };
  std::size_t pos = 0;
  while (pos < text.size() && terms.size() < kMaxSearchTerms) {
    std::size_t after = pos;
    if (is_white_space(next_char(text, after))) {
      pos = after;
      continue;
    }
    if (text[pos] == '"') {
      ++pos;
      const std::string_view phrase = read_quoted_phrase(text, pos);
      std::size_t cut = 0;
      for (std::size_t n = 0; cut < phrase.size() && n < kMaxTermChars; ++n)
        next_char(phrase, cut);
      keep(phrase, cut, true);
      continue;
    }
    // A word ends before white space or a double quote; the quote is left to open a phrase. Past
    // its kMaxTermChars-th character it is only read to its end.
    const std::size_t start = pos;
    std::size_t cut = std::string_view::npos;
    for (std::size_t n = 0; pos < text.size() && text[pos] != '"'; ++n) {
      if (n == kMaxTermChars)
        cut = pos - start;
      after = pos;
      if (is_white_space(next_char(text, after)))
        break;
      pos = after;
    }
    keep(text.substr(start, pos - start), cut, false);
  }
  return terms;
}

bool has_letter_or_digit(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (is_letter_or_digit(next_char(text, pos)))
      return true;
  }
  return false;
}

std::optional<std::string> fts_match_expr(std::string_view text) {
  return fts_match_expr(read_search_terms(text));
}

std::optional<std::string> fts_match_expr(const std::vector<SearchTerm>& terms) {
  std::string expr;
  for (const SearchTerm& term : terms) {
    const std::string stripped = strip_quotes(term.text);
    const std::string_view body = without_trailing_stars(stripped);
    // Quoting every term makes FTS5 read operators, column filters and parentheses as text.
    const bool prefix = !term.phrase && (term.text.ends_with('*') || char_count(body) >= 2);
    if (!expr.empty())
      expr += ' ';
    expr += '"';
    // FTS5 reads its expression as a C string, so a NUL would end it inside the quotes; the
    // tokenizer separates at a NUL anyway, and a space there means the same.
    for (char ch : body)
      expr += ch == '\0' ? ' ' : ch;
    expr += '"';
    if (prefix)
      expr += '*';
  }
  if (expr.empty())
    return std::nullopt;
  return expr;
}

std::optional<FtsMatch> fts_match(const std::vector<SearchTerm>& terms) {
  std::optional<std::string> expr = fts_match_expr(terms);
  if (!expr)
    return std::nullopt;
  if (terms.size() <= kProbeAboveTerms)
    return FtsMatch{"?", {std::move(*expr)}};
  // The longest terms, the earlier first among equals, in typed order.
  std::vector<std::size_t> order(terms.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return char_count(terms[a].text) > char_count(terms[b].text);
  });
  order.resize(kProbeTerms);
  std::sort(order.begin(), order.end());
  std::vector<SearchTerm> longest;
  for (std::size_t i : order)
    longest.push_back(terms[i]);
  std::string probe = *fts_match_expr(longest);
  return FtsMatch{"(CASE WHEN EXISTS (SELECT 1 FROM content_fts WHERE content_fts MATCH ?) THEN ? "
                  "ELSE ? END)",
                  {probe, std::move(*expr), probe}};
}

std::vector<std::string> like_patterns(const std::vector<std::string>& terms) {
  std::vector<std::string> patterns;
  patterns.reserve(terms.size());
  for (const std::string& term : terms) {
    // Backslashes are doubled first, so the escapes added for "%" and "_" stay single.
    std::string p = "%";
    for (char c : term) {
      if (c == '\\') {
        p += "\\\\";
      } else if (c == '%') {
        p += "\\%";
      } else if (c == '_') {
        p += "\\_";
      } else {
        p += c;
      }
    }
    p += '%';
    patterns.push_back(std::move(p));
  }
  return patterns;
}

std::vector<std::string> name_terms(std::string_view text) {
  return name_terms(read_search_terms(text));
}

std::vector<std::string> name_terms(const std::vector<SearchTerm>& terms) {
  std::vector<std::string> texts;
  texts.reserve(terms.size());
  for (const SearchTerm& term : terms) {
    // A phrase is matched literally, a trailing "*" inside the quotes included. Stars hold no
    // letter, so a word without them still has the letter or digit it was kept for.
    texts.emplace_back(term.phrase ? std::string_view(term.text)
                                   : without_trailing_stars(term.text));
  }
  return texts;
}

NameCondition name_like_clause(std::string_view text) {
  return name_like_clause(read_search_terms(text));
}

NameCondition name_like_clause(const std::vector<SearchTerm>& terms) {
  const std::vector<std::string> texts = name_terms(terms);
  if (texts.empty())
    return {"0", {}};
  NameCondition out;
  out.sql = "(";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0)
      out.sql += " AND ";
    out.sql += "files.name LIKE ? ESCAPE '\\'";
  }
  out.sql += ")";
  out.params = like_patterns(texts);
  return out;
}

} // namespace vemra::index
