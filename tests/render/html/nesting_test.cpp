// Tables and frames nested without bound: the writer follows kMaxBlockNesting of them and writes
// what lies deeper flat, as text, so a page of any depth is written on a small stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#include "render/html/model_builders.h"

namespace vemra::render {
namespace {

using testing::paragraph_of;

Block nest(std::size_t depth) {
  Block inner = paragraph_of("deep <text>");
  for (std::size_t level = 0; level < depth; ++level) {
    if (level % 2 == 0) {
      TableCell cell;
      cell.blocks.push_back(std::move(inner));
      cell.blocks.push_back(paragraph_of("level " + std::to_string(depth - level)));
      Table table;
      table.rows.emplace_back().push_back(std::move(cell));
      inner = std::move(table);
    } else {
      Frame frame;
      frame.blocks.push_back(std::move(inner));
      inner = std::move(frame);
    }
  }
  return inner;
}

// Runs the work on a thread with the given stack size.
void on_stack(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(Nesting, DeepContentIsWrittenFlatOnASmallStack) {
  // Before the cap, writing this page recursed once per level and overflowed the stack.
  const std::size_t depth = 50000;
  on_stack(kPageWriterStackBytes / 2, [depth] {
    Document doc = testing::flow_document({});
    std::get<Flow>(doc.content).push_back(nest(depth));
    const std::string page = to_html(doc, {{"deep"}, 0});
    // Tables and frames alternate; the writer opens kMaxBlockNesting of them.
    EXPECT_EQ(count_of(page, "<table") + count_of(page, "overflow:hidden\">"), kMaxBlockNesting);
    // The rest is one flat paragraph holding every deeper text, escaped and marked.
    EXPECT_EQ(count_of(page, "white-space:pre-wrap;\">"), 1u);
    EXPECT_NE(page.find("<mark>deep</mark> &lt;text&gt;<br>level 50000<br>level 49998<br>"),
              std::string::npos);
    EXPECT_EQ(page_count(doc), 1u);
  });
}

TEST(Nesting, AtTheCapEverythingIsStillWritten) {
  on_stack(kPageWriterStackBytes / 2, [] {
    std::vector<Block> blocks;
    blocks.push_back(nest(kMaxBlockNesting));
    const std::string html = testing::blocks_html(blocks);
    EXPECT_EQ(count_of(html, "white-space:pre-wrap;\">"), 0u);
    EXPECT_NE(html.find("deep &lt;text&gt;"), std::string::npos);
  });
}

} // namespace
} // namespace vemra::render
