// Small RTF files on fonts' character sets, `\*` and `\u`, each with the text that text
// extraction and the RTF preview must both give for it, and the text LibreOffice 7.4 gives for
// the same bytes (`soffice --headless --convert-to txt:Text`, its byte-order mark and last line
// break left out; checked by hand, as CI has no LibreOffice). Where the two differ, `why_not` says
// why this project reads the bytes otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemra::testing {

struct RtfTextCase {
  const char* name;
  std::string rtf;
  std::string_view text; // paragraphs joined by line feeds
  std::string_view libreoffice;
  const char* why_not = nullptr;
};

inline std::vector<RtfTextCase> rtf_text_cases() {
  // A Western document with a Western, a Central European, a Cyrillic and a Japanese font.
  const std::string head =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
      "{\\f1\\fnil\\fcharset238 Arial CE;}{\\f2\\fnil\\fcharset204 Arial Cyr;}"
      "{\\f3\\fnil\\fcharset128 MS Mincho;}}";
  return {
      // Before, every byte was read by the document's \ansicpg: "Èlánek týdne moøe".
      {"Czech in a Central European font", head + "\\f1 \\'c8l\\'e1nek t\\'fddne mo\\'f8e\\par}",
       "Článek týdne moře", "Článek týdne moře"},
      // Lead and trail bytes as escapes, and trail bytes written as plain letters (83 65 is テ).
      {"Japanese in a Shift_JIS font",
       head + "\\f3 \\'82\\'a0\\'82\\'a2\\'93\\'fa\\'96\\'7b\\'8c\\'ea \\'83e\\'83X\\'83g\\par}",
       "あい日本語 テスト", "あい日本語 テスト"},
      {"Cyrillic in a Cyrillic font", head + "\\f2 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par}", "Привет",
       "Привет"},
      {"two fonts alternating", head + "\\f1\\'c8\\f2\\'cf\\f1\\'e1\\f2\\'f0\\par}", "ČПáр",
       "ČПáр"},
      {"a font switch undone by the group's end", head + "\\f0 a{\\f2\\'cf}\\'cf\\par}", "aПÏ",
       "aПÏ"},
      {"a font the table lacks follows the document", head + "\\f9\\'cf\\par}", "Ï", "Ï"},
      {"plain returns to the default font",
       "{\\rtf1\\ansi\\ansicpg1252\\deff2{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f2\\fcharset204 "
       "Cyr;}}\\f0\\'e0\\plain\\'e0\\par}",
       "àа", "àа"},
      {"cpg gives the font's code page",
       "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0\\cpg1251 X;}}\\f0\\'cf}", "П", "П"},
      {"font entries without groups of their own",
       "{\\rtf1\\ansi{\\fonttbl\\f0\\fcharset0 A;\\f1\\fcharset204 B;}\\f1\\'cf}", "П", "П"},
      {"the default font at the start",
       "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset238 "
       "CE;}}\\'c8l\\'e1nek\\par}",
       "Článek", "Èlánek",
       "LibreOffice reads text before the first \\f by \\ansicpg; Word, like this reader, gives "
       "it the default font"},
      {"a symbol font keeps the document's code page",
       "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0\\'cf\\par}", "П",
       "\uF0CF", "symbol fonts are read as they always were, by \\ansicpg"},
      {"an escaped backslash as a trail byte", head + "\\f3\\'83\\\\\\par}", "ソ", "\uFFFD\\",
       "83 5C is one Shift_JIS character however the 5C is written"},
      // The ANSI copy of a \upr group was shown beside its Unicode copy.
      {"only the Unicode copy of upr",
       head + "\\f3 {\\upr{\\'82\\'a0}{\\*\\ud{\\uc2\\u12354\\'82\\'a0}}}\\par}", "あ", "ああ",
       "the ANSI copy is the same text again, for readers that know no \\u"},
      {"star before a destination", head + "a{\\*\\unknown hidden}b\\par}", "ab", "ab"},
      // Before, a `\*` inside a group hid the rest of the group.
      {"star in the middle of a group", head + "{x \\*\\cs15 y}z\\par}", "x yz", "x yz"},
      {"star before an unknown word in the middle of a group",
       head + "{x \\*\\unknownword42 y}z\\par}", "x yz", "x z",
       "`\\*` marks only the word after it as ignorable; LibreOffice drops the group's rest "
       "after a word it does not know"},
      // Before, extraction gave two U+FFFD for each pair.
      {"surrogate pairs", head + "\\u-10240?\\u-8400?\\u-10179?\\u-8704?!\\par}", "𐌰😀!", "𐌰😀!"},
      {"lone halves", head + "a\\u55357?b\\u56832?c\\par}", "a\uFFFDb\uFFFDc", "a??c",
       "a half of a pair alone is U+FFFD; LibreOffice writes ? and loses the letter after a "
       "lone high half"},
  };
}

} // namespace vemra::testing
