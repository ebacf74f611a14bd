// Copy and release of nested blocks without recursion, the deep-copy entry points and the flat
// text of a block list. A table cell or frame holds a block list of its own, so a file can nest
// them as deep as its budget allows; these walks keep their own work list instead.
#include "render/model/document.h"

#include <utility>

namespace vemra::render {
namespace {

bool has_nested_blocks(const BlockVariant& block) {
  if (const auto* table = std::get_if<Table>(&block)) {
    for (const auto& row : table->rows) {
      for (const auto& cell : row) {
        if (!cell.blocks.empty()) {
          return true;
        }
      }
    }
    return false;
  }
  if (const auto* frame = std::get_if<Frame>(&block)) {
    return !frame->blocks.empty();
  }
  return false;
}

// Calls visit(list) for every block list directly inside the block.
template <class B, class Visit> void for_each_inner_list(B& block, Visit&& visit) {
  if (auto* table = std::get_if<Table>(&block)) {
    for (auto& row : table->rows) {
      for (auto& cell : row) {
        visit(cell.blocks);
      }
    }
  } else if (auto* frame = std::get_if<Frame>(&block)) {
    visit(frame->blocks);
  }
}

// The block with every inner block list left empty (but reserved at its final length).
BlockVariant shallow_copy(const BlockVariant& block) {
  if (const auto* table = std::get_if<Table>(&block)) {
    Table copy;
    copy.col_widths = table->col_widths;
    copy.borders = table->borders;
    copy.rows.reserve(table->rows.size());
    for (const auto& row : table->rows) {
      auto& copied_row = copy.rows.emplace_back();
      copied_row.reserve(row.size());
      for (const auto& cell : row) {
        TableCell copied_cell;
        copied_cell.background = cell.background;
        copied_cell.colspan = cell.colspan;
        copied_cell.rowspan = cell.rowspan;
        copied_cell.blocks.reserve(cell.blocks.size());
        copied_row.push_back(std::move(copied_cell));
      }
    }
    return copy;
  }
  if (const auto* frame = std::get_if<Frame>(&block)) {
    Frame copy;
    copy.dist_left = frame->dist_left;
    copy.dist_top = frame->dist_top;
    copy.dist_right = frame->dist_right;
    copy.dist_bottom = frame->dist_bottom;
    copy.border = frame->border;
    copy.background = frame->background;
    copy.placement = frame->placement;
    copy.x = frame->x;
    copy.y = frame->y;
    copy.width = frame->width;
    copy.height = frame->height;
    copy.blocks.reserve(frame->blocks.size());
    return copy;
  }
  return block; // no inner lists: the variant's own copy
}

struct CopyTask {
  const std::vector<Block>* from;
  std::vector<Block>* to;
};

// Queues the inner lists of `from` to be copied into the matching (empty) lists of `to`.
void queue_inner_lists(const BlockVariant& from, BlockVariant& to, std::vector<CopyTask>& tasks) {
  std::vector<const std::vector<Block>*> sources;
  for_each_inner_list(from, [&](const std::vector<Block>& list) { sources.push_back(&list); });
  std::size_t next = 0;
  for_each_inner_list(to, [&](std::vector<Block>& list) {
    if (!sources[next]->empty()) {
      tasks.push_back({sources[next], &list});
    }
    ++next;
  });
}

} // namespace

Block::Block(const Block& other) : BlockVariant(shallow_copy(other)) {
  if (!has_nested_blocks(other)) {
    return;
  }
  std::vector<CopyTask> tasks;
  queue_inner_lists(other, *this, tasks);
  while (!tasks.empty()) {
    CopyTask task = tasks.back();
    tasks.pop_back();
    // Each destination list was reserved at its final length, so the addresses queued below
    // stay valid while the rest of this list is filled.
    task.to->reserve(task.from->size());
    for (const Block& block : *task.from) {
      task.to->emplace_back(shallow_copy(block));
    }
    for (std::size_t i = 0; i < task.from->size(); ++i) {
      if (has_nested_blocks((*task.from)[i])) {
        queue_inner_lists((*task.from)[i], (*task.to)[i], tasks);
      }
    }
  }
}

Block& Block::operator=(const Block& other) {
  if (this != &other) {
    Block copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Block::~Block() {
  if (!has_nested_blocks(*this)) {
    return;
  }
  // Move every nested table and frame out to a work list, then free them one at a time, each
  // emptied of its own nested tables and frames first: the destructor never recurses deeper than
  // one paragraph or picture.
  std::vector<Block> pending;
  auto detach = [&pending](BlockVariant& block) {
    for_each_inner_list(block, [&pending](std::vector<Block>& list) {
      for (Block& inner : list) {
        if (has_nested_blocks(inner)) {
          pending.push_back(std::move(inner));
        }
      }
    });
  };
  detach(*this);
  while (!pending.empty()) {
    Block block = std::move(pending.back());
    pending.pop_back();
    detach(block);
  }
}

std::vector<Block> clone_blocks(const std::vector<Block>& blocks) {
  return blocks;
}
std::vector<Run> clone_runs(const std::vector<Run>& runs) {
  return runs;
}
std::vector<SheetCell> clone_sheet_cells(const std::vector<SheetCell>& cells) {
  return cells;
}

namespace {

using FlatStack = std::vector<std::pair<const std::vector<Block>*, std::size_t>>;

// Appends the block's own text, or queues its inner lists (first list on top).
void flatten_block(const Block& block, std::string& text, FlatStack& stack) {
  if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
    for (const Run& run : paragraph->runs) {
      text += run.text;
    }
    text += '\n';
  } else if (const auto* image = std::get_if<Image>(&block)) {
    if (!image->alt.empty()) {
      text += image->alt;
      text += '\n';
    }
  } else if (has_nested_blocks(block)) {
    std::vector<const std::vector<Block>*> inner;
    for_each_inner_list(block, [&inner](const std::vector<Block>& l) { inner.push_back(&l); });
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) {
      if (!(*it)->empty()) {
        stack.emplace_back(*it, 0);
      }
    }
  }
}

// Drains the stack of (list, next index): nested lists are read in order without recursion.
void flatten_stack(std::string& text, FlatStack& stack) {
  while (!stack.empty()) {
    auto& top = stack.back();
    if (top.second == top.first->size()) {
      stack.pop_back();
      continue;
    }
    const Block& block = (*top.first)[top.second++];
    flatten_block(block, text, stack); // may grow the stack: `top` is not used after this
  }
}

} // namespace

std::string flat_text(const std::vector<Block>& blocks) {
  std::string text;
  FlatStack stack{{&blocks, 0}};
  flatten_stack(text, stack);
  return text;
}

std::string flat_text(const Block& block) {
  std::string text;
  FlatStack stack;
  flatten_block(block, text, stack);
  flatten_stack(text, stack);
  return text;
}

} // namespace vemra::render
