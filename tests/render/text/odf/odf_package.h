// Small OpenDocument text packages for the tests: a body and optional styles and meta parts,
// zipped with the mimetype entry first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "extract/zip_items.h"

namespace vemra::testing {

// Builds the bytes of an OpenDocument text package in memory. odf_content and odf_styles wrap XML
// fragments in the document elements and namespace declarations they need, and odf_package zips
// the resulting parts. Fragments go in unescaped, so a caller can pass markup but must escape
// plain text itself.
inline std::string odf_content(const std::string& body, const std::string& automatic = "") {
  return "<?xml version=\"1.0\"?><office:document-content "
         "xmlns:office=\"o\" xmlns:text=\"t\" xmlns:style=\"s\" xmlns:table=\"tb\" "
         "xmlns:draw=\"d\" xmlns:fo=\"f\" xmlns:svg=\"v\" xmlns:xlink=\"x\">"
         "<office:automatic-styles>" +
         automatic + "</office:automatic-styles><office:body><office:text>" + body +
         "</office:text></office:body></office:document-content>";
}

// The parameter order is not the output order: automatic styles come last in the call but are
// written before the master styles.
inline std::string odf_styles(const std::string& styles, const std::string& masters = "",
                              const std::string& automatic = "") {
  return "<?xml version=\"1.0\"?><office:document-styles xmlns:office=\"o\" xmlns:text=\"t\" "
         "xmlns:style=\"s\" xmlns:fo=\"f\"><office:styles>" +
         styles + "</office:styles><office:automatic-styles>" + automatic +
         "</office:automatic-styles><office:master-styles>" + masters +
         "</office:master-styles></office:document-styles>";
}

inline std::vector<std::uint8_t> odf_package(const std::string& content,
                                             const std::optional<std::string>& styles = {},
                                             const std::optional<std::string>& meta = {},
                                             std::vector<ZipItem> extra = {}) {
  // The item order is the order given to build_zip, so mimetype has to stay first in this list.
  std::vector<ZipItem> items{item("mimetype", "application/vnd.oasis.opendocument.text")};
  items.push_back(item("content.xml", content));
  // An absent part gets no entry at all, which differs from an entry with empty content.
  if (styles) {
    items.push_back(item("styles.xml", *styles));
  }
  if (meta) {
    items.push_back(item("meta.xml", *meta));
  }
  for (ZipItem& extra_item : extra) {
    items.push_back(std::move(extra_item));
  }
  return build_zip(items);
}

} // namespace vemra::testing
