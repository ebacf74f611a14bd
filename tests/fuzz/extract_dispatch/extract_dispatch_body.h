// The body of the dispatch fuzz target, shared with the suite that replays its corpus: the input
// sniffed under the extension its first byte picks, read by the branch sniffing chose, and
// finished under the character limit its second byte sets. The result must be well-formed UTF-8
// within the limit, and text only with Ok.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/utf8.h"
#include "extract/dispatch.h"
#include "extract/extract.h"
#include "formats/text_decoding.h"

namespace vemra::fuzz {

inline bool dispatch_and_finish(std::span<const std::uint8_t> input) {
  static const char* const kExtensions[] = {"txt", "md", "rtf", "pdf", "docx", "doc", "bin", ""};
  if (input.size() < 2)
    return true;
  const std::optional<std::string> extension =
      input[0] % 9 == 8 ? std::nullopt : std::optional<std::string>(kExtensions[input[0] % 9 % 8]);
  const std::size_t max_chars = input[1];
  const auto content = input.subspan(2);
  const extract::Extraction out = extract::finish_extraction(
      extract::read_as(extract::sniff_format(content, extension), content), max_chars);
  const auto* text = reinterpret_cast<const std::uint8_t*>(out.text.data());
  if (!vemra::is_valid_utf8({text, out.text.size()}))
    return false;
  if (formats::decode(formats::Encoding::Utf8, {text, out.text.size()}).size() != out.text.size())
    return false;
  std::size_t chars = 0;
  for (unsigned char c : out.text)
    chars += (c & 0xC0) != 0x80;
  if (chars > max_chars)
    return false;
  const bool ok = out.status == extract::Outcome::ok();
  return ok != out.text.empty();
}

} // namespace vemra::fuzz
