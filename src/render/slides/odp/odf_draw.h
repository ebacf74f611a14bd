// The OpenDocument presentation reader: drawing pages become slides, their shapes (frames with
// text, pictures or tables, rectangles, ellipses, custom shapes, lines and connectors) become
// model shapes, each page drawn over its master page's shapes. `render_odf` calls
// `odf_draw_pages` (declared with the other bodies in odf_reader.h) with its parser just inside
// the presentation body; everything here works on that one shared `OdfReader`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/xml_reader.h"
#include "render/model/document.h"
#include "render/text/odf/odf_reader.h"

namespace vemra::render {

// Pages beyond this many are skipped silently: a preview of the first 2000 slides is enough.
inline constexpr std::size_t kOdfMaxPages = 2000;
// Slide size when the master page's layout gives none (16:9 at 720 points wide).
inline constexpr float kOdfDefaultSlideWidth = 720;
inline constexpr float kOdfDefaultSlideHeight = 405;
// Corner factor of a round-rectangle custom shape, the look of the office suites' default.
inline constexpr float kOdfRoundRectFactor = 0.17f;

// The position and size of a shape in points.
struct FrameBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// Where each master page's content lies in styles.xml, found for all names in one pass over the
// text, so that a page costs a map lookup instead of a search of the whole part.
class OdfMasterIndex {
public:
  explicit OdfMasterIndex(std::string_view styles_xml);
  // The text between the master page's start tag and its end tag, for the master page found
  // literally by `style:name="NAME"`; nothing when any step of the search finds nothing.
  std::optional<std::string_view> content(const std::string& name);

private:
  std::optional<std::string_view> locate(std::size_t name_at) const;

  std::string_view xml_;
  // First position of `style:name="` for each value standing between its quotes.
  std::unordered_map<std::string, std::size_t> first_name_;
  std::vector<std::size_t> opens_;  // every "<style:master-page", ascending
  std::vector<std::size_t> gts_;    // the first '>' at or after each of opens_
  std::vector<std::size_t> closes_; // every "</style:master-page>", ascending
  std::unordered_map<std::string, std::optional<std::string_view>> found_;
};

// The value of the attribute written exactly with this qualified name, references resolved;
// nothing when it is missing or holds a reference XML does not define.
std::optional<std::string> odf_attr_qname(const formats::XmlTag& tag, std::string_view qname);
// The declaration named by the tag's attribute, or the empty text.
std::string odf_decl_text(const formats::XmlTag& tag,
                          const std::unordered_map<std::string, std::string>& declarations,
                          std::string_view qname);
// svg:x, svg:y (0 when missing) and svg:width, svg:height (required) in points.
std::optional<FrameBox> odf_frame_box(const formats::XmlTag& tag);

// Reads shapes up to the end of the enclosing element, appending each through the slide budget.
void odf_shape_list(formats::XmlReader& xml, OdfReader& reader, bool is_master,
                    std::vector<Shape>& shapes);
// The frame whose start tag was just read, up to its end tag.
std::optional<Shape> odf_frame_shape(formats::XmlReader& xml, const formats::XmlTag& start,
                                     OdfReader& reader, bool is_master);
// A table block laid into the frame's box.
SlideTable odf_slide_table(Table table, const FrameBox& box);
// A rectangle, circle, ellipse, custom shape, line or connector; with `has_content` its content
// is read up to its end tag.
std::optional<Shape> odf_basic_shape(formats::XmlReader& xml, const formats::XmlTag& tag,
                                     OdfReader& reader, bool has_content);
// The paragraphs of the blocks, frames flattened where they stand, tables and pictures dropped.
std::vector<Paragraph> flatten_paragraphs(std::vector<Block> blocks);
// Whether any run of any paragraph has a character other than white space.
bool has_visible_text(const std::vector<Paragraph>& paragraphs);

} // namespace vemra::render
