// The content interpreter: executes a page's operations, and those of the forms it draws, far
// enough to know where each shown string lands. Paths, images, colours and clipping are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/font.h"
#include "pdf/limits.h"
#include "pdf/matrix.h"
#include "pdf/object_reader.h"
#include "pdf/operand.h"

namespace vemra::pdf {

// Caps on the interpreter's stacks, so that no content can grow them without bound.
inline constexpr std::size_t kMaxSavedMatrices = 256;
inline constexpr std::size_t kMaxMarkedContent = 256;

struct TextRun {
  std::string text; // never empty
  double x = 0;     // start of the string in user space
  double y = 0;     // its baseline (moved by the rise)
  double size = 0;  // effective font size in user space
  double width = 0; // advance in user space
};

struct MarkedContent {
  std::optional<std::string> actual_text;
  Matrix matrix; // text-to-user matrix when the sequence began
  double font_size = 0;
  double width = 0; // advance of the text suppressed inside it
};

// The resource dictionaries in force, innermost (a form's own) first.
using Resources = std::vector<Object>;

struct PageInterpreter {
  explicit PageInterpreter(const PdfLimits& file_limits)
      : limits(&file_limits), budget(file_limits.max_ops) {}

  std::vector<TextRun> runs;
  const PdfLimits* limits;
  std::size_t budget;
  bool over_budget = false;
  Matrix ctm;
  std::vector<Matrix> saved_ctms;
  Matrix text_matrix;
  Matrix line_matrix;
  std::shared_ptr<const PdfFont> font;
  double font_size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double horizontal_scaling = 1.0;
  double leading = 0;
  double rise = 0;
  std::vector<MarkedContent> marked;
  std::size_t marked_with_text = 0; // entries of `marked` that carry an ActualText
  std::vector<ObjectId> form_stack;
  std::map<ObjectId, std::shared_ptr<const PdfFont>> font_cache;
};

// Executes `ops` in order (the list is consumed).
void interpret_content(PageInterpreter& state, std::vector<Operation> ops,
                       const Resources& resources, std::uint8_t depth);

// Tokenizes `content` and executes each operation as it is read, at most `max_ops` of them;
// returns how many operations the content yielded (up to `max_ops`).
std::size_t interpret_content_stream(PageInterpreter& state, std::string_view content,
                                     const Resources& resources, std::uint8_t depth,
                                     std::size_t max_ops);

void execute_operation(PageInterpreter& state, const Operation& op, const Resources& resources,
                       std::uint8_t depth);

void show_text(PageInterpreter& state, std::string_view bytes);
void move_text(PageInterpreter& state, double tx, double ty);
void draw_form_xobject(PageInterpreter& state, const Resources& resources, std::string_view name,
                       std::uint8_t depth);

// The entry `name` of the first resource dictionary whose `category` ("Font", "XObject")
// holds it; none when no dictionary does.
std::optional<Object> find_resource(const Resources& resources, const char* category,
                                    std::string_view name);

} // namespace vemra::pdf
