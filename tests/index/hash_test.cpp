#include "index/hash.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <random>

#include "index/b3sum.h"
#include "support/enforced_permissions.h"
#include "support/file_tree.h"

namespace vemra::index {
namespace {

using test::FileTree;

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out)
    c = static_cast<char>(gen() & 0xff);
  return out;
}

// Sizes around BLAKE3's 1 KiB chunks and around the read buffer, so that both the hasher's
// chunk boundaries and a final short read are crossed.
TEST(HashFile, MatchesB3sum) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  FileTree tree;
  for (const Case& c :
       {Case{"empty", 0}, Case{"one byte", 1}, Case{"one chunk less one", 1023},
        Case{"one chunk", 1024}, Case{"one chunk and one", 1025},
        Case{"one buffer", kHashChunkBytes}, Case{"one buffer and one", kHashChunkBytes + 1},
        Case{"several buffers", 3 * kHashChunkBytes + 4097}}) {
    std::string path = tree.write(std::string(c.name) + ".bin", random_bytes(c.size, 7));
    auto digest = hash_file(path);
    ASSERT_TRUE(digest.has_value()) << c.name;
    EXPECT_EQ(*digest, test::b3sum(path)) << c.name;
  }
}

TEST(HashFile, EmptyFileIsTheDigestOfNoBytes) {
  FileTree tree;
  auto digest = hash_file(tree.write("empty.txt", ""));
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

// A file that reports no size is read to its end, not taken for empty: the read that finds the end
// is left out only once the reported size is read.
TEST(HashFile, FileThatReportsNoSizeIsReadToItsEnd) {
  const std::string path = "/proc/version"; // a regular file of size 0 with contents
  auto digest = hash_file(path);
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, test::b3sum(path));
  EXPECT_NE(*digest, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

// Before, the buffer came from the allocator 16 bytes past a page boundary, into which the kernel
// of some processors (AMD EPYC) copies file pages at half speed or less.
TEST(HashBuffer, StartsOnAPageAndHoldsOneChunk) {
  HashBuffer buffer;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.bytes().data()) % kHashBufferAlignment, 0u);
  EXPECT_EQ(buffer.bytes().size(), kHashChunkBytes);
}

TEST(HashFile, FailureNamesThePathAndTheReason) {
  FileTree tree;
  tree.write("locked.pdf", "secret");
  tree.chmod("locked.pdf", 0);
  ::mkfifo(tree.path("pipe.pdf").c_str(), 0644); // opening it for reading must not wait
  test::EnforcedPermissions enforced;

  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  };
  for (const Case& c : {Case{"missing", tree.path("gone.pdf"), "no such file or directory"},
                        Case{"no permission", tree.path("locked.pdf"), "permission denied"},
                        Case{"a folder", tree.root(), "is a directory"},
                        Case{"a pipe", tree.path("pipe.pdf"), "not a regular file"}}) {
    auto digest = hash_file(c.path);
    ASSERT_FALSE(digest.has_value()) << c.name;
    EXPECT_EQ(digest.error(), AppError::io(c.path, c.reason)) << c.name;
  }
}

} // namespace
} // namespace vemra::index
