// The fresh-page hints change no byte: room already written keeps its bytes, and room of any
// size and alignment (tiny, unaligned, several huge pages) takes the hints and stays usable.
#include "base/fresh_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace vemra {
namespace {

TEST(FreshPages, HintsKeepTheBytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t offset; // where the advised room starts inside the buffer
  };
  const Case cases[] = {
      {"nothing", 0, 0},
      {"below the least size", kFreshPagesMinBytes - 1, 1},
      {"just past the least size, unaligned", kFreshPagesMinBytes + 3, 5},
      {"several huge pages", 5 * kMiB + 123, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t total = c.size + c.offset;
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(total + 1);
    for (std::size_t i = 0; i < total; ++i)
      buffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
    prefer_huge_pages(buffer.get() + c.offset, c.size);
    populate_pages(buffer.get() + c.offset, c.size);
    prepare_fresh_pages(buffer.get() + c.offset, c.size);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < total; ++i)
      changed += buffer[i] != static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_EQ(changed, 0u);
  }
}

} // namespace
} // namespace vemra
