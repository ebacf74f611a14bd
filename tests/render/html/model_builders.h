// Small builders of model values for the page writer's tests.
#pragma once

#include <string>
#include <vector>

#include "render/html/html.h"
#include "render/html/writers.h"
#include "render/model/document.h"

namespace vemra::render::testing {

inline render::Run run_of(std::string text) {
  render::Run run;
  run.text = std::move(text);
  return run;
}

inline Paragraph paragraph_of(std::string text) {
  Paragraph p;
  p.runs.push_back(run_of(std::move(text)));
  return p;
}

inline Paragraph list_item(std::string text, ListKind kind, std::uint8_t level) {
  Paragraph p = paragraph_of(std::move(text));
  p.list = kind;
  p.list_level = level;
  return p;
}

// The HTML of a block list as a page body writes it: no terms, no page geometry.
inline std::string blocks_html(const std::vector<Block>& blocks,
                               const std::optional<PageGeometry>& geometry = std::nullopt,
                               const std::vector<std::string>& terms = {}) {
  const html::PreparedTerms prepared = html::prepare_terms(terms);
  std::string out;
  html::write_blocks(out, blocks.data(), blocks.size(), html::BlockContext{prepared, geometry, 0});
  return out;
}

inline std::string paragraph_html(const Paragraph& p, const std::vector<std::string>& terms = {}) {
  const html::PreparedTerms prepared = html::prepare_terms(terms);
  html::ListStack lists;
  std::string out;
  html::write_paragraph(out, p, prepared, lists);
  html::close_lists(out, lists);
  return out;
}

// The body of the page: what to_html writes between "<body>" and "</body>".
inline std::string body_of(const std::string& page) {
  const auto start = page.find("<body>");
  const auto end = page.rfind("</body>");
  if (start == std::string::npos || end == std::string::npos) {
    return page;
  }
  return page.substr(start + 6, end - start - 6);
}

inline Document flow_document(std::vector<Block> blocks) {
  Document doc;
  doc.content = std::move(blocks);
  return doc;
}

} // namespace vemra::render::testing
