// Small .docx packages for the tests: a body wrapped in word/document.xml, with any further
// parts (styles, numbering, relationships, headers, pictures) given by name.
#pragma once

#include <string>
#include <vector>

#include "extract/zip_items.h"

namespace vemra::testing {

inline std::string docx_document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"w\" xmlns:r=\"r\" "
         "xmlns:wp=\"wp\" xmlns:a=\"a\" xmlns:pic=\"pic\" xmlns:wps=\"wps\" xmlns:wpg=\"wpg\" "
         "xmlns:v=\"v\" xmlns:mc=\"mc\"><w:body>" +
         body + "</w:body></w:document>";
}

inline std::string docx_styles(const std::string& styles) {
  return "<?xml version=\"1.0\"?><w:styles xmlns:w=\"w\">" + styles + "</w:styles>";
}

inline std::string docx_numbering(const std::string& numbering) {
  return "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"w\">" + numbering + "</w:numbering>";
}

// One relationship element per (id, target) pair; a third text, when not empty, is its mode.
struct DocxRel {
  std::string id;
  std::string target;
  std::string mode;
};
inline std::string docx_rels(const std::vector<DocxRel>& rels) {
  std::string xml = "<?xml version=\"1.0\"?><Relationships xmlns=\"p\">";
  for (const DocxRel& rel : rels) {
    xml += "<Relationship Id=\"" + rel.id + "\" Type=\"t\" Target=\"" + rel.target + "\"";
    if (!rel.mode.empty()) {
      xml += " TargetMode=\"" + rel.mode + "\"";
    }
    xml += "/>";
  }
  return xml + "</Relationships>";
}

inline std::string docx_header(const std::string& body) {
  return "<?xml version=\"1.0\"?><w:hdr xmlns:w=\"w\">" + body + "</w:hdr>";
}

inline std::vector<std::uint8_t> docx_package(const std::string& body,
                                              std::vector<ZipItem> extra = {}) {
  std::vector<ZipItem> items{item("word/document.xml", docx_document(body))};
  for (ZipItem& part : extra) {
    items.push_back(std::move(part));
  }
  return build_zip(items);
}

} // namespace vemra::testing
