// The pictures of an RTF render: their hex digits decoded as they arrive, and the block each
// becomes. Picture data is most of the bytes of a large RTF file, so its loop is the reader's
// hot path: sixteen digits at a step where they come unbroken.
#include "render/text/rtf/rtf_state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "base/fresh_pages.h"
#include "render/drawing/metafile.h"
#include "render/text/rtf/rtf_reader.h"

namespace vemra::render::rtf {

namespace {

constexpr std::uint8_t kNotHex = 0xFF;
constexpr std::uint8_t kEndsData = 0xFE; // a backslash or a brace: the picture's data ends there
// The value of each byte as a hexadecimal digit, kNotHex or kEndsData for the others: any
// value above 15 is no digit.
constexpr std::array<std::uint8_t, 256> kHexValues = [] {
  std::array<std::uint8_t, 256> values{};
  for (std::size_t c = 0; c < values.size(); ++c) {
    const int value = hex_digit_value(static_cast<char>(c));
    values[c] = value < 0 ? kNotHex : static_cast<std::uint8_t>(value);
  }
  for (char c : {'\\', '{', '}'})
    values[static_cast<std::uint8_t>(c)] = kEndsData;
  return values;
}();

// Input taken at a time when picture data is read from the file itself: the room made for its
// bytes then stays small however far the file runs on past the picture.
constexpr std::size_t kDataWindow = std::size_t{1} << 15;

using SixteenChars = std::uint8_t __attribute__((vector_size(16)));
using EightPairs = std::uint16_t __attribute__((vector_size(16)));
using EightBytes = std::uint8_t __attribute__((vector_size(8)));

// Sixteen hex digits as eight bytes; false, with nothing written, when one of the sixteen
// characters is no hex digit.
bool decode_sixteen_digits(const std::uint8_t* in, std::uint8_t* out) {
  SixteenChars c;
  std::memcpy(&c, in, sizeof c);
  // Each character less its digit's start: a digit below 10, a letter ("a" to "f", either
  // case) below 6; every other byte wraps or lands above.
  const SixteenChars from_zero = c - '0';
  const SixteenChars from_a = (c | 0x20) - 'a';
  const SixteenChars digit = (SixteenChars)(from_zero < 10);
  const SixteenChars letter = (SixteenChars)(from_a < 6);
  const SixteenChars valid = digit | letter;
  std::uint64_t halves[2];
  std::memcpy(halves, &valid, sizeof halves);
  if ((halves[0] & halves[1]) != ~std::uint64_t{0})
    return false;
  const SixteenChars values = (from_zero & digit) | ((from_a + 10) & letter);
  // Each 16-bit lane holds one pair: the first digit is the byte's high half.
  EightPairs pairs;
  std::memcpy(&pairs, &values, sizeof pairs);
  EightPairs joined;
  if constexpr (std::endian::native == std::endian::little) {
    joined = (pairs << 4 | pairs >> 8) & 0xFF;
  } else {
    joined = ((pairs >> 8) << 4 | pairs) & 0xFF;
  }
  const EightBytes bytes = __builtin_convertvector(joined, EightBytes);
  std::memcpy(out, &bytes, sizeof bytes);
  return true;
}

Paragraph placeholder(std::string_view text, Align align) {
  Paragraph paragraph;
  Run run;
  run.text = std::string(text);
  run.italic = true;
  paragraph.runs.push_back(std::move(run));
  paragraph.align = align;
  return paragraph;
}

} // namespace

void reserve_picture(Picture& picture, std::span<const std::uint8_t> rest,
                     std::uint64_t max_bytes) {
  const void* brace = std::memchr(rest.data(), '}', rest.size());
  const std::size_t length =
      brace ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(brace) - rest.data())
            : rest.size();
  picture.bytes.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(length / 2 + 1, max_bytes + 1)));
  // The room of a large picture is new memory: taking its pages one fault at a time costs more
  // than decoding the digits that fill them.
  populate_pages(picture.bytes.data(), picture.bytes.capacity());
}

namespace {

// The bytes of `text` before its first backslash or brace.
std::size_t data_length(std::span<const std::uint8_t> text) {
  std::size_t length = 0;
  while (length < text.size() && kHexValues[text[length]] != kEndsData)
    ++length;
  return length;
}

// Decodes the digits of `text` into the picture, two to a byte. With `stops` set, it stops at
// the first backslash or brace. The number of bytes of `text` read.
std::size_t collect_digits(Picture& picture, std::span<const std::uint8_t> text,
                           std::uint64_t max_digits, bool stops) {
  const std::uint8_t* in = text.data();
  const std::uint8_t* const end = in + text.size();
  std::uint64_t digits = picture.digits;
  std::uint8_t pending = picture.pending;
  std::vector<std::uint8_t>& bytes = picture.bytes;
  // The bytes of one window are decoded here and then appended: the picture's buffer grows
  // only by what was written, within the room reserved for it.
  std::array<std::uint8_t, kDataWindow / 2 + 1> decoded;
  bool stopped = false;
  while (in != end && !stopped && !picture.too_large) {
    const std::uint8_t* const window_end =
        in + std::min<std::size_t>(static_cast<std::size_t>(end - in), kDataWindow);
    std::uint8_t* out = decoded.data();
    while (in != window_end) {
      if (digits % 2 == 0) {
        // The usual case, unbroken digits with room for them, without the checks below.
        // Where the window or the room for digits ends, whichever comes first.
        const std::uint8_t* const fast_end =
            in + static_cast<std::size_t>(std::min<std::uint64_t>(
                     static_cast<std::uint64_t>(window_end - in), max_digits - digits));
        const std::uint8_t* const first = out;
        while (fast_end - in >= 16 && decode_sixteen_digits(in, out)) {
          in += 16;
          out += 8;
        }
        while (fast_end - in >= 2) {
          const std::uint8_t high = kHexValues[in[0]];
          const std::uint8_t low = kHexValues[in[1]];
          if ((high | low) > 15)
            break;
          *out++ = static_cast<std::uint8_t>(high << 4 | low);
          in += 2;
        }
        digits += 2 * static_cast<std::uint64_t>(out - first);
        if (in == window_end)
          break;
      }
      const std::uint8_t value = kHexValues[*in];
      if (value == kEndsData && stops) {
        stopped = true;
        break;
      }
      ++in;
      if (value > 15)
        continue;
      if (digits >= max_digits) {
        picture.too_large = true;
        break;
      }
      if (digits % 2 == 0) {
        pending = value;
      } else {
        *out++ = static_cast<std::uint8_t>(pending << 4 | value);
      }
      ++digits;
    }
    bytes.insert(bytes.end(), decoded.data(), out);
  }
  picture.digits = digits;
  picture.pending = pending;
  if (picture.too_large && in != end) {
    // Nothing more is stored; the rest of the data is only passed over.
    const auto rest = std::span<const std::uint8_t>(in, end);
    in += stops ? data_length(rest) : rest.size();
  }
  return static_cast<std::size_t>(in - text.data());
}

} // namespace

void collect_rtf_chunks(Picture& picture, std::span<const std::uint8_t> text,
                        std::uint64_t max_digits) {
  collect_digits(picture, text, max_digits, false);
}

std::size_t read_picture_data(Picture& picture, std::span<const std::uint8_t> rest,
                              std::uint64_t max_digits) {
  return collect_digits(picture, rest, max_digits, true);
}

std::optional<std::string> rtf_metafile_to_svg(std::span<const std::uint8_t> emf) {
  return emf_to_svg(emf);
}

void finish_picture(State& state) {
  Picture& picture = state.picture;
  std::optional<Block> block;
  if (picture.too_large) {
    block = Block(placeholder("[picture too large to show]", state.align));
  } else if (picture.mime && picture.digits > 0) {
    std::vector<std::uint8_t> bytes = std::move(picture.bytes);
    // Room was reserved for data up to the group's end; give back what other text there took.
    if (bytes.capacity() - bytes.size() > bytes.size() / 16)
      bytes.shrink_to_fit();
    std::optional<std::vector<std::uint8_t>> data;
    if (picture.emf) {
      if (auto svg = rtf_metafile_to_svg(bytes))
        data.emplace(svg->begin(), svg->end());
    } else {
      data = std::move(bytes);
    }
    if (data && data->size() > kRtfMaxPictureTotal - state.picture_total) {
      // Past the document's picture total: left out, with the long-document note.
      state.over_picture_total = true;
      picture = Picture{};
      return;
    }
    if (data) {
      state.picture_total += data->size();
      Image image;
      image.data = std::move(*data);
      image.width = picture.width;
      image.height = picture.height;
      image.mime = *picture.mime;
      block = Block(std::move(image));
    }
  }
  if (!block)
    block = Block(placeholder("[picture]", state.align));
  if (!state.pending_runs.empty())
    end_paragraph(state);
  push_block(state, std::move(*block));
  picture = Picture{};
}

} // namespace vemra::render::rtf
