// Footnotes and endnotes of the word-processing readers (.docx, .doc, .rtf) as the page shows
// them after the body: a short grey rule, then one small paragraph per note, each starting with
// its mark. The readers put the blocks through their own block budgets.
#pragma once

#include <string>

#include "render/model/document.h"

namespace vemra::render {

// The rule above the notes: twelve box-drawing strokes, 8 points, grey.
Paragraph note_rule_paragraph();

// One note: its text (mark, a space and the note's words) as one 9-point run.
Paragraph note_paragraph(std::string text);

// The text of a note: its mark, one space and its words; the words alone without a mark.
std::string note_text(const std::string& mark, const std::string& words);

// A note's words as the page shows them: white space runs (line and paragraph ends included)
// become one space, none at either end.
std::string note_words(std::string_view text);

// Endnote marks: i, ii, iii, ... (as the word processors number them by default).
std::string lower_roman(std::uint64_t number);

} // namespace vemra::render
