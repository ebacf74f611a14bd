// The pointer tables of the legacy encodings: each pointer's byte sequence decoded once by ICU's
// converter, then the WHATWG overlay applied, so the decoders only look numbers up.
#include "formats/legacy_tables.h"

#include <unicode/ucnv.h>

#include <array>
#include <memory>
#include <mutex>

namespace vemra::formats::detail {
namespace {

// ICU's converter for each single-byte encoding; none where ICU has no table (the overlay then
// holds the whole index). make_overlays.py compares exactly these converters.
struct SingleByteConverter {
  Encoding encoding;
  const char* icu_name;
};
constexpr SingleByteConverter kSingleByte[] = {
    {Encoding::Ibm866, "ibm-866_P100-1995"},
    {Encoding::Iso8859_2, "ibm-912_P100-1995"},
    {Encoding::Iso8859_3, "ibm-913_P100-2000"},
    {Encoding::Iso8859_4, "ibm-914_P100-1995"},
    {Encoding::Iso8859_5, "ibm-915_P100-1995"},
    {Encoding::Iso8859_6, "ibm-1089_P100-1995"},
    {Encoding::Iso8859_7, "ibm-9005_X110-2007"},
    {Encoding::Iso8859_8, "ibm-5012_P100-1999"},
    {Encoding::Iso8859_10, "iso-8859_10-1998"},
    {Encoding::Iso8859_13, "ibm-921_P100-1995"},
    {Encoding::Iso8859_14, "iso-8859_14-1998"},
    {Encoding::Iso8859_15, "ibm-923_P100-1998"},
    {Encoding::Iso8859_16, nullptr},
    {Encoding::Koi8R, "ibm-878_P100-1996"},
    {Encoding::Koi8U, "ibm-1168_P100-2002"},
    {Encoding::Macintosh, "macos-0_2-10.2"},
    {Encoding::Windows874, "windows-874-2000"},
    {Encoding::Windows1250, "ibm-5346_P100-1998"},
    {Encoding::Windows1251, "ibm-5347_P100-1998"},
    {Encoding::Windows1252, "ibm-5348_P100-1997"},
    {Encoding::Windows1253, "ibm-5349_P100-1998"},
    {Encoding::Windows1254, "ibm-5350_P100-1998"},
    {Encoding::Windows1255, "ibm-9447_P100-2002"},
    {Encoding::Windows1256, "ibm-9448_X100-2005"},
    {Encoding::Windows1257, "ibm-9449_P100-2002"},
    {Encoding::Windows1258, "ibm-5354_P100-1998"},
    {Encoding::XMacCyrillic, "macos-7_3-10.2"},
};
constexpr std::size_t kSingleByteCount = std::size(kSingleByte);

struct ConverterClose {
  void operator()(UConverter* conv) const { ucnv_close(conv); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// Opens a converter that stops at the first unmapped or malformed byte, so a pointer either
// decodes to its code point or to nothing. None when ICU lacks it; the overlay then decides.
Converter open_converter(const char* name) {
  if (name == nullptr)
    return nullptr;
  UErrorCode error = U_ZERO_ERROR;
  Converter conv(ucnv_open(name, &error));
  if (U_FAILURE(error))
    return nullptr;
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  return U_FAILURE(error) ? nullptr : std::move(conv);
}

// The one code point the sequence decodes to, or 0.
char32_t decode_one(UConverter* conv, const std::uint8_t* bytes, std::int32_t length) {
  if (conv == nullptr)
    return 0;
  UChar out[4];
  UErrorCode error = U_ZERO_ERROR;
  ucnv_reset(conv);
  std::int32_t n =
      ucnv_toUChars(conv, out, 4, reinterpret_cast<const char*>(bytes), length, &error);
  if (U_FAILURE(error) || n == 0)
    return 0;
  std::int32_t i = 0;
  UChar32 cp;
  U16_NEXT(out, i, n, cp);
  return i == n && cp >= 0 ? static_cast<char32_t>(cp) : 0;
}

void apply(std::vector<char32_t>& table, std::span<const OverlayEntry> overlay) {
  for (const OverlayEntry& entry : overlay) {
    if (entry.pointer < table.size())
      table[entry.pointer] = entry.code_point;
  }
}

// Each table is built on the first use of its encoding only: opening ICU's converters for every
// single-byte encoding costs more than a small document takes to read.
std::vector<char32_t> build_single_byte_table(std::size_t i) {
  Converter conv = open_converter(kSingleByte[i].icu_name);
  std::vector<char32_t> table(128);
  for (std::uint32_t pointer = 0; pointer < 128; ++pointer) {
    const std::uint8_t byte = static_cast<std::uint8_t>(0x80 + pointer);
    table[pointer] = decode_one(conv.get(), &byte, 1);
  }
  apply(table, single_byte_overlay(kSingleByte[i].encoding));
  return table;
}

// Pointer counts of the indexes, from the lead and trail ranges of their decoders.
constexpr std::uint32_t kGb18030TwoCount = 126 * 190;
constexpr std::uint32_t kGb18030FourCount = 39420;
constexpr std::uint32_t kBig5Count = 126 * 157;
constexpr std::uint32_t kJis0208Count = 60 * 188;
constexpr std::uint32_t kEucKrCount = 126 * 190;

struct IndexShape {
  const char* icu_name;
  std::uint32_t count;
};

IndexShape shape_of(PointerIndex index) {
  switch (index) {
  case PointerIndex::Gb18030Two:
    return {"gb18030", kGb18030TwoCount};
  case PointerIndex::Gb18030Four:
    return {"gb18030", kGb18030FourCount};
  case PointerIndex::Big5:
    return {"ibm-5471_P100-2006", kBig5Count};
  case PointerIndex::Jis0208:
    return {"ibm-943_P15A-2003", kJis0208Count};
  case PointerIndex::EucKr:
    return {"windows-949-2000", kEucKrCount};
  }
  return {nullptr, 0};
}

// The byte sequence of a pointer, the inverse of the decoder's pointer arithmetic.
std::int32_t sequence_of(PointerIndex index, std::uint32_t p, std::uint8_t* out) {
  auto byte = [](std::uint32_t v) { return static_cast<std::uint8_t>(v); };
  switch (index) {
  case PointerIndex::Gb18030Two:
  case PointerIndex::EucKr: {
    std::uint32_t t = p % 190;
    out[0] = byte(0x81 + p / 190);
    out[1] = index == PointerIndex::EucKr ? byte(0x41 + t) : byte(t < 0x3F ? 0x40 + t : 0x41 + t);
    return 2;
  }
  case PointerIndex::Gb18030Four:
    out[0] = byte(0x81 + p / 12600);
    out[1] = byte(0x30 + p / 1260 % 10);
    out[2] = byte(0x81 + p / 10 % 126);
    out[3] = byte(0x30 + p % 10);
    return 4;
  case PointerIndex::Big5: {
    std::uint32_t t = p % 157;
    out[0] = byte(0x81 + p / 157);
    out[1] = byte(t < 0x3F ? 0x40 + t : 0x62 + t);
    return 2;
  }
  case PointerIndex::Jis0208: {
    std::uint32_t lead = p / 188;
    std::uint32_t t = p % 188;
    out[0] = byte(lead < 31 ? 0x81 + lead : 0xC1 + lead);
    out[1] = byte(t < 0x3F ? 0x40 + t : 0x41 + t);
    return 2;
  }
  }
  return 0;
}

std::span<const OverlayEntry> overlay_of(PointerIndex index) {
  switch (index) {
  case PointerIndex::Gb18030Two:
    return gb18030_two_overlay();
  case PointerIndex::Gb18030Four:
    return gb18030_four_overlay();
  case PointerIndex::Big5:
    return big5_overlay();
  case PointerIndex::Jis0208:
    return shift_jis_overlay();
  case PointerIndex::EucKr:
    return euc_kr_overlay();
  }
  return {};
}

std::vector<char32_t> build_pointer_table(PointerIndex index) {
  const IndexShape shape = shape_of(index);
  Converter conv = open_converter(shape.icu_name);
  std::vector<char32_t> table(shape.count, 0);
  std::uint8_t sequence[4];
  for (std::uint32_t p = 0; p < shape.count; ++p) {
    std::int32_t length = sequence_of(index, p, sequence);
    table[p] = decode_one(conv.get(), sequence, length);
  }
  apply(table, overlay_of(index));
  return table;
}

} // namespace

bool is_single_byte(Encoding encoding) {
  if (encoding == Encoding::Iso8859_8I)
    return true;
  for (const SingleByteConverter& entry : kSingleByte) {
    if (entry.encoding == encoding)
      return true;
  }
  return false;
}

const std::vector<char32_t>& single_byte_table(Encoding encoding) {
  static std::array<std::vector<char32_t>, kSingleByteCount> tables;
  static std::array<std::once_flag, kSingleByteCount> built;
  // ISO-8859-8-I differs from ISO-8859-8 only in how text direction is meant, not in bytes.
  if (encoding == Encoding::Iso8859_8I)
    encoding = Encoding::Iso8859_8;
  std::size_t i = 0;
  while (i + 1 < kSingleByteCount && kSingleByte[i].encoding != encoding)
    ++i; // callers test is_single_byte first, so the last entry is only reached as itself
  std::call_once(built[i], [i] { tables[i] = build_single_byte_table(i); });
  return tables[i];
}

const std::vector<char32_t>& pointer_table(PointerIndex index) {
  switch (index) {
  case PointerIndex::Gb18030Two: {
    static const std::vector<char32_t> table = build_pointer_table(index);
    return table;
  }
  case PointerIndex::Gb18030Four: {
    static const std::vector<char32_t> table = build_pointer_table(index);
    return table;
  }
  case PointerIndex::Big5: {
    static const std::vector<char32_t> table = build_pointer_table(index);
    return table;
  }
  case PointerIndex::Jis0208: {
    static const std::vector<char32_t> table = build_pointer_table(index);
    return table;
  }
  case PointerIndex::EucKr:
    break;
  }
  static const std::vector<char32_t> table = build_pointer_table(PointerIndex::EucKr);
  return table;
}

} // namespace vemra::formats::detail
