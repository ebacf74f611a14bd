// The folder tree: library folders with the folders below them that hold passing files.
#include "index/folder_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "browse_fixture.h"

namespace vemra::index {
namespace {

using Roots = std::vector<FolderRoot>;

TEST(FolderTree, NestedFoldersCountTheFilesBelowThem) {
  test::BrowseLibrary lib;
  const std::int64_t docs = lib.add_folder("/docs");
  const std::int64_t empty = lib.add_folder("/archive");
  lib.add_file(docs, {.path = "/docs/a.pdf"});
  lib.add_file(docs, {.path = "/docs/x/b.pdf"});
  lib.add_file(docs, {.path = "/docs/x/y/c.pdf"});
  // Only further down: a node whose count is the sum of those below it.
  lib.add_file(docs, {.path = "/docs/only/below/d.md", .kind = "markdown"});
  // Code point order: upper-case before lower-case.
  lib.add_file(docs, {.path = "/docs/alpha/e.pdf"});
  lib.add_file(docs, {.path = "/docs/Beta/f.pdf"});
  // A stored path outside its library folder counts at the root.
  lib.add_file(docs, {.path = "/elsewhere/g.pdf"});

  const FolderNode y{"y", "/docs/x/y", 1, {}};
  const FolderNode x{"x", "/docs/x", 2, {y}};
  const FolderNode below{"below", "/docs/only/below", 1, {}};
  const FolderNode only{"only", "/docs/only", 1, {below}};
  const FolderNode beta{"Beta", "/docs/Beta", 1, {}};
  const FolderNode alpha{"alpha", "/docs/alpha", 1, {}};
  const Roots expected = {
      {empty, "/archive", 0, {}},
      {docs, "/docs", 7, {beta, alpha, only, x}},
  };
  auto got = build_folder_tree(lib.library(), Query{});
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, expected);

  // Folder and subfolder are left out of the tree's own filter.
  Query chosen;
  chosen.folder = docs;
  chosen.subdir = "/docs/x";
  got = build_folder_tree(lib.library(), chosen);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, expected);

  // Other filters apply; every library folder keeps its root.
  Query markdown;
  markdown.kinds = {DocKind::Markdown};
  got = build_folder_tree(lib.library(), markdown);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, (Roots{{empty, "/archive", 0, {}}, {docs, "/docs", 1, {only}}}));
}

TEST(FolderTree, RootFolderAndTrailingSeparatorJoinWithoutDoubling) {
  test::BrowseLibrary lib;
  const std::int64_t root = lib.add_folder("/");
  lib.add_file(root, {.path = "/home/a.pdf"});
  auto got = build_folder_tree(lib.library(), Query{});
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, (Roots{{root, "/", 1, {{"home", "/home", 1, {}}}}}));

  test::BrowseLibrary slash;
  const std::int64_t docs = slash.add_folder("/docs/");
  slash.add_file(docs, {.path = "/docs/x/a.pdf"});
  got = build_folder_tree(slash.library(), Query{});
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got, (Roots{{docs, "/docs/", 1, {{"x", "/docs/x", 1, {}}}}}));
}

TEST(FolderTree, RowsWithTheSameParentTextCountWhereTheirOwnPathSays) {
  // One after another, as a folder's files come: odd endings and another library folder with the
  // same parent text must each count at their own node.
  test::BrowseLibrary lib;
  const std::int64_t docs = lib.add_folder("/docs");
  const std::int64_t inner = lib.add_folder("/docs/x");
  lib.add_file(docs, {.path = "/docs/x/a.pdf"});
  lib.add_file(docs, {.path = "/docs/x/"}); // no name of its own: counts in /docs
  lib.add_file(inner, {.path = "/docs/x/e.pdf"});
  lib.add_file(docs, {.path = "/docs/x/f.pdf"});
  lib.add_file(docs, {.path = "/docs/x/."}); // also /docs
  lib.add_file(docs, {.path = "/docs/x//b.pdf"});
  lib.add_file(docs, {.path = "/docs/x/./c.pdf"});
  lib.add_file(docs, {.path = "/docs/x/d.pdf"});
  auto got = build_folder_tree(lib.library(), Query{});
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(*got,
            (Roots{{docs, "/docs", 7, {{"x", "/docs/x", 5, {}}}}, {inner, "/docs/x", 1, {}}}));
}

} // namespace
} // namespace vemra::index
