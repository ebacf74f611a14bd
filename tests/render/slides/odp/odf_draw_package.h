// Small OpenDocument presentation packages for the tests: pages in a presentation body, master
// pages and styles in styles.xml, and any extra parts (pictures), zipped with the mimetype first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "extract/zip_items.h"

namespace vemra::testing {

// content.xml with the given automatic styles and presentation body.
inline std::string odp_content(const std::string& body, const std::string& automatic = "") {
  return "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:text=\"t\" "
         "xmlns:style=\"s\" xmlns:table=\"tb\" xmlns:draw=\"d\" xmlns:fo=\"f\" xmlns:svg=\"v\" "
         "xmlns:xlink=\"x\" xmlns:presentation=\"p\"><office:automatic-styles>" +
         automatic + "</office:automatic-styles><office:body><office:presentation>" + body +
         "</office:presentation></office:body></office:document-content>";
}

// styles.xml with the given styles, page layouts (automatic styles) and master pages.
inline std::string odp_styles(const std::string& styles, const std::string& layouts,
                              const std::string& masters) {
  return "<?xml version=\"1.0\"?><office:document-styles xmlns:office=\"o\" xmlns:text=\"t\" "
         "xmlns:style=\"s\" xmlns:draw=\"d\" xmlns:fo=\"f\" xmlns:svg=\"v\" "
         "xmlns:presentation=\"p\"><office:styles>" +
         styles + "</office:styles><office:automatic-styles>" + layouts +
         "</office:automatic-styles><office:master-styles>" + masters +
         "</office:master-styles></office:document-styles>";
}

inline std::string odp_layout(const std::string& name, const std::string& width,
                              const std::string& height) {
  std::string props;
  if (!width.empty()) {
    props += " fo:page-width=\"" + width + "\"";
  }
  if (!height.empty()) {
    props += " fo:page-height=\"" + height + "\"";
  }
  return "<style:page-layout style:name=\"" + name + "\"><style:page-layout-properties" + props +
         "/></style:page-layout>";
}

inline std::vector<std::uint8_t> odp_package(const std::string& content,
                                             const std::optional<std::string>& styles = {},
                                             std::vector<ZipItem> extra = {}) {
  std::vector<ZipItem> items{item("mimetype", "application/vnd.oasis.opendocument.presentation")};
  items.push_back(item("content.xml", content));
  if (styles) {
    items.push_back(item("styles.xml", *styles));
  }
  for (ZipItem& extra_item : extra) {
    items.push_back(std::move(extra_item));
  }
  return build_zip(items);
}

} // namespace vemra::testing
