// The platform's spelling rules for paths: the components of the folder a path names, its "."
// and ".." resolved on the text alone.
#include "platform/path_rules.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

TEST(ResolvedPathComponents, NameTheFolderThePathNames) {
  using List = std::vector<std::string>;
  struct Case {
    const char* path;
    List components;
  };
  const Case cases[] = {
      {"/", {"/"}},
      {"/..", {"/"}},
      {"/../../a", {"/", "a"}},
      {"/a/./b", {"/", "a", "b"}},
      {"/a/b/..", {"/", "a"}},
      {"/a/b/../", {"/", "a"}},
      {"/a/b/../..", {"/"}},
      {"/a/b/../../../c", {"/", "c"}},
      {"/a//b/./../c/.", {"/", "a", "c"}},
      {"/a/...", {"/", "a", "..."}}, // three dots are a name
      {"/a/..b", {"/", "a", "..b"}},
      // A relative path cannot climb above where it starts: its leading ".." stays.
      {"..", {".."}},
      {"../a/..", {".."}},
      {"a/..", {}},
      {"a/../../b", {"..", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(resolved_path_components(c.path), c.components);
  }
}

} // namespace
} // namespace vemra::platform
