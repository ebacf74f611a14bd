/*
 * Writes strings and keys into the growing JSON text and hands that text over at the end. The
 * comma state is shared with the inline methods of the class: a finished value makes a comma due,
 * a key clears it. A bad string does not stop the writing; its message waits until finish.
 */
#include "app/json_writer.h"

#include <algorithm>

#include "base/utf8.h"

namespace vemra::app {

namespace {

bool is_plain_ascii(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

} // namespace

void JsonWriter::string(std::string_view v, std::string_view error) {
  static constexpr char kHex[] = "0123456789abcdef";
  separate();
  out_ += '"';
  for (std::size_t i = 0; i < v.size();) {
    // Most text needs no escape: plain ASCII goes out in runs rather than a byte at a time.
    std::size_t run = i;
    while (run < v.size() && is_plain_ascii(static_cast<unsigned char>(v[run])))
      ++run;
    if (run != i) {
      out_.append(v.data() + i, run - i);
      i = run;
      // The run may have reached the end, and the byte read below would then lie past it.
      if (i == v.size())
        break;
    }
    auto c = static_cast<unsigned char>(v[i]);
    if (c >= 0x80) {
      std::size_t n = utf8_sequence_length(v, i);
      if (n == 0) {
        // The first failure's message is kept. The bad byte is skipped and the loop goes on, since
        // finish then withholds the text.
        if (!error_)
          error_ = std::string(error);
        ++i;
        continue;
      }
      out_.append(v.substr(i, n));
      i += n;
      continue;
    }
    switch (c) {
    case '"':
      out_ += "\\\"";
      break;
    case '\\':
      out_ += "\\\\";
      break;
    case '\b':
      out_ += "\\b";
      break;
    case '\f':
      out_ += "\\f";
      break;
    case '\n':
      out_ += "\\n";
      break;
    case '\r':
      out_ += "\\r";
      break;
    case '\t':
      out_ += "\\t";
      break;
    default:
      if (c < 0x20) {
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xF];
      } else {
        out_ += static_cast<char>(c);
      }
    }
    ++i;
  }
  out_ += '"';
  need_comma_ = true;
}

void JsonWriter::key(std::string_view name) {
  // Keys are the records' own plain names; only another name goes through the escaping.
  if (std::all_of(name.begin(), name.end(),
                  [](char c) { return is_plain_ascii(static_cast<unsigned char>(c)); })) {
    separate();
    out_ += '"';
    out_ += name;
    out_ += "\":";
  } else {
    string(name);
    out_ += ':';
  }
  // The value must follow its colon directly, yet string leaves a comma due.
  need_comma_ = false;
}

vemra::expected<std::string, std::string> JsonWriter::finish() && {
  if (error_)
    return vemra::unexpected(std::move(*error_));
  return std::move(out_);
}

} // namespace vemra::app
