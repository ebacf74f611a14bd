// What one presentation may hold, shared by the .pptx, .ppt and OpenDocument presentation readers:
// a count of items (shapes, table cells, paragraphs and runs) and a total of run text, both
// charged as each slide is built, copies of master and layout shapes included. A master of a
// million shapes, a few hundred kB zipped, would otherwise become a billion shapes once copied
// onto every slide.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "render/model/document.h"

namespace vemra::render {

inline constexpr std::uint64_t kSlideItemBudget = 200'000;     // shapes, cells, paragraphs, runs
inline constexpr std::uint64_t kSlideTextBudget = 64ull << 20; // bytes of run text

class SlideBudget {
public:
  // Pays for `items` shapes, cells, paragraphs or runs holding `text_bytes` of run text; false,
  // paying nothing, when either total cannot. Once refused, the budget stays spent: a reader stops
  // adding.
  bool charge(std::uint64_t items, std::uint64_t text_bytes) {
    if (spent_ || items > items_left_ || text_bytes > text_left_) {
      spent_ = true;
      return false;
    }
    items_left_ -= items;
    text_left_ -= text_bytes;
    return true;
  }

  // One shape: itself, each cell of its table and every run's text.
  bool charge(const Shape& shape) {
    const Cost cost = cost_of(shape, false);
    return charge(cost.items, cost.text_bytes);
  }

  // One shape with its text: as `charge(shape)`, and each paragraph and each run of its text and
  // of its cells as an item too. A slide keeps, and its page writes, every one of them: a master
  // text shape of ten thousand empty paragraphs copied onto a thousand slides would otherwise be
  // ten million paragraphs for the price of a thousand shapes.
  bool charge_with_text(const Shape& shape) {
    const Cost cost = cost_of(shape, true);
    return charge(cost.items, cost.text_bytes);
  }

  bool spent() const { return spent_; }

private:
  struct Cost {
    std::uint64_t items = 1;
    std::uint64_t text_bytes = 0;
  };

  static Cost cost_of(const Shape& shape, bool paragraphs_and_runs) {
    Cost cost;
    auto add_paragraphs = [&](const std::vector<Paragraph>& paragraphs) {
      if (paragraphs_and_runs) {
        cost.items += paragraphs.size();
      }
      for (const auto& p : paragraphs) {
        if (paragraphs_and_runs) {
          cost.items += p.runs.size();
        }
        for (const auto& r : p.runs) {
          cost.text_bytes += r.text.size();
        }
      }
    };
    if (const auto* text = std::get_if<ShapeText>(&shape.content)) {
      add_paragraphs(*text);
    } else if (const auto* table = std::get_if<SlideTable>(&shape.content)) {
      for (const auto& row : table->rows) {
        cost.items += row.cells.size();
        for (const auto& cell : row.cells) {
          add_paragraphs(cell.paragraphs);
        }
      }
    }
    return cost;
  }

  std::uint64_t items_left_ = kSlideItemBudget;
  std::uint64_t text_left_ = kSlideTextBudget;
  bool spent_ = false;
};

// The one note of a presentation cut short, by the slide cap or by the budget.
inline std::string long_presentation_note(std::uint64_t slides_kept) {
  return "This presentation is long, so only the first " + std::to_string(slides_kept) +
         " slides are shown.";
}

} // namespace vemra::render
