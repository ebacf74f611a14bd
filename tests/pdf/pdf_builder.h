// Builds small PDF files in memory for the tests: numbered objects, streams, a page tree and a
// correct cross-reference table, so each case shows exactly what its file holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pdf/object_reader.h"

namespace vemra::pdf::testing {

// `data` (at most 65,535 bytes) as a zlib stream of one stored (uncompressed) deflate block,
// written byte by byte.
inline std::string stored_deflate(const std::string& data) {
  std::string out = "\x78\x01";
  const auto len = static_cast<std::uint16_t>(data.size());
  out += '\x01'; // final block, stored
  out += static_cast<char>(len & 0xFF);
  out += static_cast<char>(len >> 8);
  out += static_cast<char>(~len & 0xFF);
  out += static_cast<char>((~len >> 8) & 0xFF);
  out += data;
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = (b << 16) | a;
  for (int shift : {24, 16, 8, 0})
    out += static_cast<char>((adler >> shift) & 0xFF);
  return out;
}

class PdfBuilder {
public:
  // Sets object `num` to `body` (written between "num 0 obj" and "endobj").
  void object(int num, std::string body) { objects_[num] = std::move(body); }

  // Sets object `num` to a stream with `dict_entries` (without the Length) and `data`.
  void stream(int num, const std::string& dict_entries, const std::string& data) {
    objects_[num] = "<< " + dict_entries + " /Length " + std::to_string(data.size()) +
                    " >>\nstream\n" + data + "\nendstream";
  }

  // A document of one page per content string: catalog 1, page tree 2, a Helvetica font 3 with
  // WinAnsiEncoding, pages from 10 on and their contents from 100 on.
  static PdfBuilder simple_pages(const std::vector<std::string>& contents,
                                 const std::string& font = "<< /Type /Font /Subtype /Type1 "
                                                           "/BaseFont /Helvetica /Encoding "
                                                           "/WinAnsiEncoding >>") {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const int page = 10 + static_cast<int>(i), content = 100 + static_cast<int>(i);
      kids += std::to_string(page) + " 0 R ";
      b.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                         std::to_string(content) + " 0 R >>");
      b.stream(content, "", contents[i]);
    }
    b.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
                    " /Resources << /Font << /F1 3 0 R >> >> >>");
    b.object(3, font);
    return b;
  }

  void trailer_extra(std::string entries) { trailer_extra_ = std::move(entries); }

  std::string bytes() const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    int max = 0;
    std::map<int, std::size_t> offsets;
    for (const auto& [num, body] : objects_) {
      offsets[num] = out.size();
      out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
      max = num;
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(max + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= max; ++n) {
      char line[32];
      if (auto it = offsets.find(n); it != offsets.end()) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
      } else {
        std::snprintf(line, sizeof line, "0000000000 65535 f \n");
      }
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(max + 1) + " /Root 1 0 R " + trailer_extra_ +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

private:
  std::map<int, std::string> objects_;
  std::string trailer_extra_;
};

// A built file loaded by the object reader; keeps the bytes alive as long as the document.
class LoadedPdf {
public:
  explicit LoadedPdf(const PdfBuilder& builder) : bytes_(builder.bytes()) {
    loaded_ = doc_.load(bytes_) == LoadResult::Ok;
  }
  bool loaded() const { return loaded_; }
  Document& doc() { return doc_; }
  Object object(int num) { return doc_.object(num); }

private:
  std::string bytes_;
  Document doc_;
  bool loaded_ = false;
};

} // namespace vemra::pdf::testing
