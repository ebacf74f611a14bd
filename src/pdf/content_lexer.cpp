// Content-stream tokenizer: one forward pass, no copy of the input, recursion capped by depth.
#include "pdf/content_lexer.h"
#include "base/ascii.h"

#include <charconv>
#include <cmath>

#include "base/deadline.h"
#include "pdf/text_string.h"

namespace vemra::pdf {

namespace {

bool is_white(unsigned char c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

bool is_delimiter(unsigned char c) {
  switch (c) {
  case '(':
  case ')':
  case '<':
  case '>':
  case '[':
  case ']':
  case '{':
  case '}':
  case '/':
  case '%':
    return true;
  default:
    return false;
  }
}

bool is_regular(unsigned char c) {
  return !is_white(c) && !is_delimiter(c);
}

int hex_value(unsigned char c) {
  return hex_digit_value(static_cast<char>(c));
}

// A decimal number as the content grammar writes it: sign, digits, at most one point.
bool parse_number(std::string_view text, double& value) {
  bool has_digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      has_digit = true;
    } else if (c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  if (!has_digit)
    return false;
  std::string_view body = text;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  int points = 0;
  for (char c : body) {
    if (c == '.') {
      ++points;
    } else if (c < '0' || c > '9') {
      return false; // a second sign
    }
  }
  if (points > 1)
    return false;
  // Small integers are most of any content stream; read them without the general parser.
  if (points == 0 && body.size() <= 15) {
    std::int64_t n = 0;
    for (char c : body)
      n = n * 10 + (c - '0');
    value = negative ? -static_cast<double>(n) : static_cast<double>(n);
    return true;
  }
  double parsed = 0;
  const auto result =
      std::from_chars(body.data(), body.data() + body.size(), parsed, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != body.data() + body.size())
    return false;
  if (!std::isfinite(parsed))
    return false;
  value = negative ? -parsed : parsed;
  return true;
}

std::string keyword_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

} // namespace

void ContentLexer::skip_white_space_and_comments() {
  while (pos_ < data_.size()) {
    const auto c = static_cast<unsigned char>(data_[pos_]);
    if (is_white(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r')
        ++pos_;
    } else {
      return;
    }
  }
}

bool ContentLexer::read_literal_string(std::string& out) {
  if (pos_ >= data_.size())
    return false;
  int nesting = 1;
  while (pos_ < data_.size()) {
    const auto c = static_cast<unsigned char>(data_[pos_++]);
    if (c == '(') {
      ++nesting;
      out.push_back('(');
    } else if (c == ')') {
      if (--nesting == 0)
        return true;
      out.push_back(')');
    } else if (c == '\\') {
      if (pos_ >= data_.size())
        return false;
      const auto e = static_cast<unsigned char>(data_[pos_++]);
      switch (e) {
      case 'b':
        out.push_back('\x08');
        break;
      case 'f':
        out.push_back('\x0C');
        break;
      case 'n':
        out.push_back('\x0A');
        break;
      case 'r':
        out.push_back('\x0D');
        break;
      case 't':
        out.push_back('\x09');
        break;
      case '\n':
        break;
      case '\r':
        if (pos_ < data_.size() && data_[pos_] == '\n')
          ++pos_;
        break;
      default:
        if (e >= '0' && e <= '7') {
          unsigned value = e - '0';
          for (int k = 0; k < 2 && pos_ < data_.size(); ++k) {
            const auto d = static_cast<unsigned char>(data_[pos_]);
            if (d < '0' || d > '7')
              break;
            value = value * 8 + (d - '0');
            ++pos_;
          }
          out.push_back(static_cast<char>(value & 0xFF));
        } else {
          out.push_back(static_cast<char>(e));
        }
        break;
      }
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return false;
}

bool ContentLexer::read_hex_string(std::string& out) {
  int high = -1;
  while (pos_ < data_.size()) {
    const auto c = static_cast<unsigned char>(data_[pos_++]);
    if (c == '>') {
      if (high >= 0)
        out.push_back(static_cast<char>(high << 4));
      return true;
    }
    const int v = hex_value(c);
    if (v < 0)
      continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>((high << 4) | v));
      high = -1;
    }
  }
  return false;
}

std::string ContentLexer::read_name() {
  std::string out;
  while (pos_ < data_.size()) {
    const auto c = static_cast<unsigned char>(data_[pos_]);
    if (!is_regular(c))
      break;
    if (c == '#' && pos_ + 2 < data_.size()) {
      const auto a = static_cast<unsigned char>(data_[pos_ + 1]);
      const auto b = static_cast<unsigned char>(data_[pos_ + 2]);
      const int hb = hex_value(b);
      int value = -1;
      if (hb >= 0) {
        if (hex_value(a) >= 0) {
          value = hex_value(a) * 16 + hb;
        } else if (a == '+') {
          value = hb;
        }
      }
      if (value >= 0) {
        out.push_back(static_cast<char>(value));
        pos_ += 3;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
    ++pos_;
  }
  return out;
}

Token ContentLexer::read_array(int depth) {
  Token result;
  if (depth > kMaxNestingDepth)
    return result;
  std::vector<Operand> items;
  while (true) {
    Token t = next_token(depth + 1);
    switch (t.kind) {
    case TokenKind::Operand:
      items.push_back(std::move(t.operand));
      break;
    case TokenKind::Keyword:
    case TokenKind::DictEnd:
      break;
    case TokenKind::ArrayEnd:
      result.kind = TokenKind::Operand;
      result.operand = Operand::array(std::move(items));
      return result;
    case TokenKind::End:
      return result;
    }
  }
}

Token ContentLexer::read_dict(int depth) {
  Token result;
  if (depth > kMaxNestingDepth)
    return result;
  std::vector<DictEntry> entries;
  std::string key;
  bool pending = false;
  while (true) {
    Token t = next_token(depth + 1);
    switch (t.kind) {
    case TokenKind::Operand:
      if (!pending) {
        if (t.operand.is_name()) {
          key = t.operand.bytes();
          pending = true;
        }
      } else {
        if (entries.size() < kMaxDictEntries) {
          entries.push_back(DictEntry{std::move(key), std::move(t.operand)});
        }
        key.clear();
        pending = false;
      }
      break;
    case TokenKind::Keyword:
    case TokenKind::ArrayEnd:
      break;
    case TokenKind::DictEnd:
      result.kind = TokenKind::Operand;
      result.operand = Operand::dict(std::move(entries));
      return result;
    case TokenKind::End:
      return result;
    }
  }
}

Token ContentLexer::read_regular() {
  const std::size_t start = pos_;
  while (pos_ < data_.size() && is_regular(static_cast<unsigned char>(data_[pos_])))
    ++pos_;
  const std::string_view text = data_.substr(start, pos_ - start);
  Token t;
  double value = 0;
  if (parse_number(text, value)) {
    t.kind = TokenKind::Operand;
    t.operand = Operand::number(value);
    return t;
  }
  if (text == "null" || text == "true" || text == "false") {
    t.kind = TokenKind::Operand;
    return t;
  }
  t.kind = TokenKind::Keyword;
  t.keyword = keyword_text(text);
  return t;
}

Token ContentLexer::next_token(int depth) {
  while (true) {
    skip_white_space_and_comments();
    if (pos_ >= data_.size())
      return Token{};
    const auto c = static_cast<unsigned char>(data_[pos_]);
    switch (c) {
    case ')':
    case '{':
    case '}':
      ++pos_;
      continue;
    case '>':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') {
        pos_ += 2;
        Token t;
        t.kind = TokenKind::DictEnd;
        return t;
      }
      ++pos_;
      continue;
    case ']': {
      ++pos_;
      Token t;
      t.kind = TokenKind::ArrayEnd;
      return t;
    }
    case '(': {
      ++pos_;
      std::string bytes;
      if (!read_literal_string(bytes))
        return Token{};
      Token t;
      t.kind = TokenKind::Operand;
      t.operand = Operand::str(std::move(bytes));
      return t;
    }
    case '<': {
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
        pos_ += 2;
        return read_dict(depth);
      }
      ++pos_;
      std::string bytes;
      if (!read_hex_string(bytes))
        return Token{};
      Token t;
      t.kind = TokenKind::Operand;
      t.operand = Operand::str(std::move(bytes));
      return t;
    }
    case '[':
      ++pos_;
      return read_array(depth);
    case '/': {
      ++pos_;
      Token t;
      t.kind = TokenKind::Operand;
      t.operand = Operand::name(read_name());
      return t;
    }
    default:
      return read_regular();
    }
  }
}

bool ContentLexer::skip_inline_image() {
  // The image's parameters run up to the first keyword (normally ID); an end there ends the stream.
  while (true) {
    Token t = next_token(0);
    if (t.kind == TokenKind::End)
      return false;
    if (t.kind == TokenKind::Keyword)
      break;
  }
  // The data ends at an EI with white space before it and white space or the end after it.
  std::size_t i = pos_;
  while (true) {
    const std::size_t found = data_.find("EI", i);
    if (found == std::string_view::npos) {
      pos_ = data_.size();
      return true;
    }
    const bool before = found > pos_ && is_white(static_cast<unsigned char>(data_[found - 1]));
    const bool after =
        found + 2 >= data_.size() || is_white(static_cast<unsigned char>(data_[found + 2]));
    if (before && after) {
      pos_ = found + 2;
      return true;
    }
    i = found + 1;
  }
}

bool ContentLexer::next_operation(Operation& out) {
  if (done_)
    return false;
  pending_.clear();
  while (true) {
    if (poll_.passed()) {
      done_ = true;
      return false;
    }
    Token t = next_token(0);
    switch (t.kind) {
    case TokenKind::Operand:
      pending_.push_back(std::move(t.operand));
      if (pending_.size() > kMaxPendingOperands)
        pending_.clear();
      break;
    case TokenKind::Keyword:
      if (t.keyword == "BI") {
        pending_.clear();
        if (!skip_inline_image()) {
          done_ = true;
          return false;
        }
        break;
      }
      out.op = std::move(t.keyword);
      out.operands.swap(pending_);
      pending_.clear();
      return true;
    case TokenKind::ArrayEnd:
    case TokenKind::DictEnd:
      break;
    case TokenKind::End:
      pending_.clear();
      done_ = true;
      return false;
    }
  }
}

std::vector<Operation> tokenize_content(std::string_view data, std::size_t max_ops) {
  std::vector<Operation> ops;
  if (max_ops == 0)
    return ops;
  ContentLexer lexer(data);
  Operation op;
  while (ops.size() < max_ops && lexer.next_operation(op)) {
    ops.push_back(std::move(op));
    op = Operation{};
  }
  return ops;
}

} // namespace vemra::pdf
