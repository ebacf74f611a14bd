// The PDF object reader under the text extractor is qpdf. These are the few operations on it that
// the pages, fonts and forms need, each of which treats a malformed object as missing.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vemra::pdf {

using Object = QPDFObjectHandle;

// A dictionary key as qpdf spells it: the name's bytes after a slash.
std::string pdf_key(std::string_view name_bytes);

// An integer or real as a double; none for anything else.
std::optional<double> number_value(Object object);

// The value under `key` when `dict` is a dictionary; a null object otherwise.
Object dict_get(Object dict, const char* key);

enum class StreamRead { Ok, Failed, TooBig };

// Appends the decoded content of `stream` (its filters applied) to `out`, stopping as soon as
// `out` would pass `limit` bytes, so that a compressed bomb is never inflated.
StreamRead read_stream(Object stream, std::size_t limit, std::string& out);

} // namespace vemra::pdf
