// The read-ahead source gives its reader the inner source's bytes in order at any read size, then
// the inner end or failure where it came, and stops its thread when dropped part way.
#include "formats/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "formats/xml_events.h"

namespace vemra::formats {
namespace {

// Hands out `data` in pieces of varying size, then fails instead of ending when `fails`, and
// counts its reads (from the read-ahead thread).
class PieceSource final : public ByteSource {
public:
  PieceSource(std::string_view data, bool fails) : data_(data), fails_(fails) {}
  vemra::expected<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override {
    ++reads;
    if (at_ == data_.size()) {
      if (fails_)
        return vemra::unexpected(SourceError{});
      return std::size_t{0};
    }
    const std::size_t n = std::min({buffer.size(), data_.size() - at_, 1 + (turn_++ % 5000)});
    std::copy_n(data_.data() + at_, n, buffer.data());
    at_ += n;
    return n;
  }
  std::atomic<std::size_t> reads = 0;

private:
  std::string_view data_;
  bool fails_;
  std::size_t at_ = 0;
  std::size_t turn_ = 0;
};

std::string pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return data;
}

TEST(ReadAheadSource, GivesTheInnerBytesThenItsEndOrFailure) {
  for (std::size_t size : {0u, 1u, 999u, 1000u, 1001u, 250'000u}) {
    for (bool fails : {false, true}) {
      for (std::size_t want : {1u, 64u, 4096u}) {
        SCOPED_TRACE(std::to_string(size) + (fails ? " failing" : " ending") + " reads of " +
                     std::to_string(want));
        const std::string data = pattern(size);
        PieceSource inner(data, fails);
        ReadAheadSource ahead(inner, 1000);
        std::string got;
        std::vector<std::uint8_t> buffer(want);
        vemra::expected<std::size_t, SourceError> last = std::size_t{0};
        while ((last = ahead.read(buffer)) && *last > 0)
          got.append(reinterpret_cast<const char*>(buffer.data()), *last);
        EXPECT_EQ(got, data);
        EXPECT_EQ(last.has_value(), !fails);
        // The end or the failure stays.
        EXPECT_EQ(ahead.read(buffer).has_value(), !fails);
        EXPECT_EQ(ahead.read(std::span<std::uint8_t>()).value_or(1), 0u);
      }
    }
  }
}

TEST(ReadAheadSource, ReadsLittleAheadAndStopsWhenDropped) {
  const std::string data = pattern(10'000'000);
  PieceSource inner(data, false);
  {
    ReadAheadSource ahead(inner, 4096);
    std::vector<std::uint8_t> buffer(100);
    ASSERT_TRUE(ahead.read(buffer));
  } // dropped after 100 bytes: the thread is waited for, not left reading
  // Two chunks ahead at most, each read in pieces of up to 5,000 bytes.
  EXPECT_LE(inner.reads.load(), 2 * 4096u + 2);

  // An XML reader through it reads what it reads directly.
  std::string doc = "<r>";
  for (int i = 0; i < 20000; ++i)
    doc += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i) + "</v></c>";
  doc += "</r>";
  PieceSource doc_source(doc, false);
  ReadAheadSource ahead(doc_source, 3000);
  XmlReader through(ahead);
  XmlReader direct{std::string_view(doc)};
  EXPECT_EQ(vemra::testing::all_events(through), vemra::testing::all_events(direct));
}

} // namespace
} // namespace vemra::formats
