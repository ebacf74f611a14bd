// The content-stream tokenizer, checked through a compact rendering of the operations it yields.
#include <gtest/gtest.h>

#include <string>

#include "pdf/content_lexer.h"

namespace vemra::pdf {
namespace {

// Turns tokenizer output into one line of text so that a case is a plain string comparison.
// Operands are rendered recursively, written before their operator, and operations are joined with
// " | ". Operands that never meet an operator therefore leave no trace in the result. The later
// tests check counts, limits and the cursor directly where a rendering would be too long or too
// coarse.
std::string render(const Operand& o) {
  switch (o.kind()) {
  case OperandKind::Number: {
    std::string s = std::to_string(o.as_number());
    // std::to_string writes six decimals, so 0.500000 becomes 0.5 and 100.000000 becomes "100.",
    // then 100. The point stops the trimming before it can eat the zeros of a whole number.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
      s.pop_back();
    return s;
  }
  case OperandKind::Name:
    return "/" + o.bytes();
  case OperandKind::Str: {
    std::string s = "(";
    // Read as unsigned, since a negative char would be widened to a long run of F digits by the
    // %02X below.
    for (unsigned char c : o.bytes()) {
      // Parentheses and backslashes are printed as they are, so an expected "\q" means a backslash
      // byte followed by q, not an escape.
      if (c >= 0x20 && c < 0x7F) {
        s.push_back(static_cast<char>(c));
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        s += hex;
      }
    }
    return s + ")";
  }
  case OperandKind::Array: {
    std::string s = "[";
    for (const Operand& i : o.items())
      s += (s.size() > 1 ? " " : "") + render(i);
    return s + "]";
  }
  case OperandKind::Dict: {
    std::string s = "<<";
    for (const DictEntry& e : o.entries())
      s += " /" + e.key + " " + render(e.value);
    return s + " >>";
  }
  case OperandKind::Other:
    return "other";
  }
  return "?";
}

std::string render(const std::vector<Operation>& ops) {
  std::string s;
  for (const Operation& op : ops) {
    if (!s.empty())
      s += " | ";
    // Each operand brings its own trailing blank, which separates it from the next one or from the
    // operator.
    for (const Operand& o : op.operands)
      s += render(o) + " ";
    s += op.op;
  }
  return s;
}

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(ContentLexer, Operations) {
  // Some results need working out. A missing last hex digit counts as 0: <7> is 0x70, p, and the 4
  // after 41 is 0x40, @. Octal 777 is 0x1FF and keeps its low eight bits, FF. In "#+A" the plus is
  // taken as a sign, giving byte 0x0A. An unknown escape such as \q loses its backslash. EI ends
  // an inline image only when it stands alone, so the one inside xxxxEIxx is passed over.
  const Case cases[] = {
      {"text object", "BT /F1 12 Tf (Hi) Tj ET", "BT | /F1 12 Tf | (Hi) Tj | ET"},
      {"nested parentheses", "(a(b)c) Tj", "(a(b)c) Tj"},
      {"escaped parenthesis", "(a\\)b) Tj", "(a)b) Tj"},
      {"escaped line feed dropped", "(a\\\nb) Tj", "(ab) Tj"},
      {"escaped CR LF dropped", "(a\\\r\nb) Tj", "(ab) Tj"},
      {"escapes", "(\\n\\t\\\\\\q) Tj", "(\\x0A\\x09\\q) Tj"},
      {"octal escapes", "(\\101\\7\\777) Tj", "(A\\x07\\xFF) Tj"},
      {"hex with spaces", "<48 65 6C 6C 6F> Tj", "(Hello) Tj"},
      {"hex lower case", "<48656c6c6f> Tj", "(Hello) Tj"},
      {"odd hex digit", "<7> Tj", "(p) Tj"},
      {"odd hex after pair", "<41 4> Tj", "(A@) Tj"},
      {"hex skips junk", "<zz41> Tj", "(A) Tj"},
      {"name escape", "/A#20B n", "/A B n"},
      {"name escape cut short", "/A#2 n", "/A#2 n"},
      {"name escape not hex", "/A#G1 n", "/A#G1 n"},
      {"name escape plus", "/#+A n", "/\n n"},
      {"empty name at end", "/", ""},
      {"empty name", "/ n", "/ n"},
      {"malformed number is a keyword", "1.2.3 Tj", "1.2.3 | Tj"},
      {"number forms", "5. .5 -.5 +7 n", "5 0.5 -0.5 7 n"},
      {"no exponents", "1e5 n", "1e5 | n"},
      {"double sign", "--5 5- n", "--5 | 5- | n"},
      {"keywords null true false", "null true false n", "other other other n"},
      {"nested arrays", "[1 [2 [3]]] TJ", "[1 [2 [3]]] TJ"},
      {"keyword inside array dropped", "[1 foo 2] TJ", "[1 2] TJ"},
      {"dict", "/P << /MCID 3 /ActualText (x) >> BDC", "/P << /MCID 3 /ActualText (x) >> BDC"},
      {"dict pending key dropped", "<< /A 1 /B >> n", "<< /A 1 >> n"},
      {"dict name value", "<< /A /B >> n", "<< /A /B >> n"},
      {"inline image skipped", "BI /W 4 /H 4 ID xxxxEIxx EI Q", "Q"},
      {"inline image without EI", "q BI /W 1 ID abc", "q"},
      {"comments", "% c\nq % more\nQ", "q | Q"},
      {"stray closers", ") } { > q", "q"},
      {"top-level array end ignored", "1 ] 2 >> n", "1 2 n"},
      {"unterminated string ends stream", "q (abc", "q"},
      {"backslash at end ends stream", "q (abc\\", "q"},
      {"unterminated hex ends stream", "q <41", "q"},
      {"unterminated array ends stream", "q [1 2", "q"},
      {"operands before end dropped", "q 1 2", "q"},
      {"empty", "", ""},
      {"only white space and comments", " \n\t% x", ""},
      {"invalid UTF-8 keyword", "\xFFx n", "\xEF\xBF\xBDx | n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(tokenize_content(c.input, 100)), c.expected) << c.name;
  }
}

TEST(ContentLexer, NestingDeeperThanSixteenEndsTheStream) {
  // At sixteen levels q, n and Q all arrive. One level more ends the whole stream, so n and Q are
  // lost although their brackets are balanced. The mixed input opens 9 + 1 + 8 = 18 levels across
  // arrays and a dictionary.
  const std::string ok = "q " + std::string(16, '[') + std::string(16, ']') + " n Q";
  EXPECT_EQ(tokenize_content(ok, 100).size(), 3u);
  const std::string deep = "q " + std::string(17, '[') + std::string(17, ']') + " n Q";
  EXPECT_EQ(render(tokenize_content(deep, 100)), "q");
  const std::string mixed = "q " + std::string(9, '[') + "<< /A " + std::string(8, '[') + " n";
  EXPECT_EQ(render(tokenize_content(mixed, 100)), "q");
}

TEST(ContentLexer, DictionaryKeepsTheFirstThousandEntries) {
  std::string input = "<<";
  // Entries K1000 to K1199 are read and discarded; the dictionary still closes properly, so n
  // receives it.
  for (int i = 0; i < 1200; ++i)
    input += " /K" + std::to_string(i) + " " + std::to_string(i);
  input += " >> n";
  const auto ops = tokenize_content(input, 10);
  ASSERT_EQ(ops.size(), 1u);
  ASSERT_EQ(ops[0].operands.size(), 1u);
  EXPECT_EQ(ops[0].operands[0].entries().size(), 1000u);
  EXPECT_EQ(ops[0].operands[0].entries().back().key, "K999");
}

TEST(ContentLexer, OperandStackIsClearedPastItsLimit) {
  std::string input;
  // The operand numbered 100,001 passes the limit and empties the stack, itself included. The two
  // numbers after it are what n gets, and the stream goes on.
  for (int i = 0; i < 100'001 + 2; ++i)
    input += "1 ";
  input += "n";
  const auto ops = tokenize_content(input, 10);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].operands.size(), 2u);
}

TEST(ContentLexer, StopsAtTheOperationLimit) {
  // Reaching the limit keeps what was complete: q is returned, and cm with its operands is not. A
  // limit of zero returns nothing.
  EXPECT_EQ(render(tokenize_content("q 1 0 0 1 0 0 cm", 1)), "q");
  EXPECT_TRUE(tokenize_content("q Q", 0).empty());
}

TEST(ContentLexer, NextTokenLeavesTheCursorAtTheDelimiter) {
  ContentLexer lexer("/Name(x)");
  Token t = lexer.next_token(0);
  EXPECT_EQ(t.kind, TokenKind::Operand);
  // "/Name" covers bytes 0 to 4, so the cursor rests on the parenthesis. Had the name consumed it,
  // the next token could not be read as a string.
  EXPECT_EQ(lexer.position(), 5u);
  t = lexer.next_token(0);
  EXPECT_EQ(t.operand.bytes(), "x");
  EXPECT_EQ(lexer.next_token(0).kind, TokenKind::End);
}

} // namespace
} // namespace vemra::pdf
