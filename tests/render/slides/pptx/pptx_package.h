// Small .pptx packages for the tests: slides, one layout and one master given as the XML inside
// their shape trees (or whole), a theme, and any further parts by name, zipped with the
// presentation, its relationships and each slide's relationship to the layout.
#pragma once

#include <string>
#include <vector>

#include "extract/zip_items.h"

namespace vemra::testing {

inline const std::string kPptxNamespaces =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A part whose root is `root` with `attributes`, holding `before` and a shape tree of `shapes`.
inline std::string pptx_part(const std::string& root, const std::string& shapes,
                             const std::string& attributes = "", const std::string& before = "",
                             const std::string& after = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:" + root + " " + kPptxNamespaces +
         attributes + "><p:cSld>" + before + "<p:spTree><p:nvGrpSpPr/><p:grpSpPr/>" + shapes +
         "</p:spTree></p:cSld>" + after + "</p:" + root + ">";
}

inline std::string pptx_slide(const std::string& shapes, const std::string& attributes = "",
                              const std::string& background = "") {
  return pptx_part("sld", shapes, attributes, background);
}

// An xfrm of points (EMU = points * 12700).
inline std::string pptx_xfrm(long x, long y, long w, long h, const std::string& attributes = "") {
  return "<a:xfrm" + attributes + "><a:off x=\"" + std::to_string(x * 12700) + "\" y=\"" +
         std::to_string(y * 12700) + "\"/><a:ext cx=\"" + std::to_string(w * 12700) + "\" cy=\"" +
         std::to_string(h * 12700) + "\"/></a:xfrm>";
}

// A shape: its non-visual part (with `ph` inside nvPr), spPr content and text body content.
inline std::string pptx_sp(const std::string& sp_pr, const std::string& body = "",
                           const std::string& ph = "", const std::string& attributes = "") {
  std::string xml = "<p:sp" + attributes +
                    "><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + ph +
                    "</p:nvPr></p:nvSpPr><p:spPr>" + sp_pr + "</p:spPr>";
  if (!body.empty()) {
    xml += "<p:txBody><a:bodyPr/>" + body + "</p:txBody>";
  }
  return xml + "</p:sp>";
}

// A paragraph of one run.
inline std::string pptx_p(const std::string& text, const std::string& run_props = "",
                          const std::string& paragraph_props = "") {
  return "<a:p>" + paragraph_props + "<a:r><a:rPr lang=\"en-US\"" + run_props + "/><a:t>" + text +
         "</a:t></a:r></a:p>";
}

inline std::string pptx_text_box(long x, long y, long w, long h, const std::string& paragraphs) {
  return pptx_sp(pptx_xfrm(x, y, w, h), paragraphs);
}

inline std::string pptx_fill(const std::string& hex) {
  return "<a:solidFill><a:srgbClr val=\"" + hex + "\"/></a:solidFill>";
}

inline std::string pptx_pic(const std::string& embed, long x, long y, long w, long h,
                            const std::string& extra = "") {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"p\" descr=\"a "
         "picture\"/><p:cNvPicPr/><p:nvPr/>"
         "</p:nvPicPr><p:blipFill><a:blip r:embed=\"" +
         embed + "\"/>" + extra + "<a:stretch/></p:blipFill><p:spPr>" + pptx_xfrm(x, y, w, h) +
         "</p:spPr></p:pic>";
}

struct PptxRel {
  std::string id;
  std::string target;
  std::string mode; // "External" or empty
};

inline std::string pptx_rels(const std::vector<PptxRel>& rels) {
  std::string xml = "<?xml version=\"1.0\"?><Relationships xmlns=\"rels\">";
  for (const PptxRel& rel : rels) {
    xml += "<Relationship Id=\"" + rel.id + "\" Type=\"t\" Target=\"" + rel.target + "\"";
    if (!rel.mode.empty()) {
      xml += " TargetMode=\"" + rel.mode + "\"";
    }
    xml += "/>";
  }
  return xml + "</Relationships>";
}

inline const std::string kPptxTheme =
    "<?xml version=\"1.0\"?><a:theme " + kPptxNamespaces +
    "><a:themeElements><a:clrScheme name=\"c\"><a:dk1><a:srgbClr val=\"000000\"/></a:dk1>"
    "<a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"44546A\"/></a:dk2>"
    "<a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2><a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
    "<a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2><a:hlink><a:srgbClr val=\"0563C1\"/>"
    "</a:hlink></a:clrScheme><a:fontScheme name=\"f\"><a:majorFont><a:latin typeface=\"Calibri "
    "Light\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont>"
    "</a:fontScheme><a:fmtScheme name=\"m\"><a:lnStyleLst><a:ln w=\"9525\"><a:solidFill/></a:ln>"
    "<a:ln w=\"25400\"><a:solidFill/></a:ln><a:ln w=\"38100\"><a:solidFill/></a:ln></a:lnStyleLst>"
    "</a:fmtScheme></a:themeElements></a:theme>";

// A presentation of the slides (ids rId1 to rIdN, parts slideK.xml), every slide on the one
// layout and master; `slide_rels[i]` are slide i's relationships besides the layout.
struct PptxDeck {
  std::vector<std::string> slides;
  std::string layout = pptx_part("sldLayout", "");
  std::string master =
      pptx_part("sldMaster", "", "", "",
                "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
                "hlink=\"hlink\"/>");
  std::string theme = kPptxTheme;
  std::string presentation_extra; // inside p:presentation, after the slide list
  std::vector<std::vector<PptxRel>> slide_rels;
  std::vector<PptxRel> layout_rels;
  std::vector<PptxRel> master_rels;
  std::vector<ZipItem> extra;
  // Slide ids written instead of one per slide (when not empty).
  std::vector<std::string> ids;
  // Layouts 2, 3, ... beside `layout` (slideLayoutK.xml, each on the one master), and the layout
  // number of each slide (1 when not given).
  std::vector<std::string> more_layouts;
  std::vector<std::size_t> slide_layouts;
};

inline std::vector<std::uint8_t> build_pptx(const PptxDeck& deck) {
  std::string list;
  std::vector<PptxRel> presentation_rels;
  if (deck.ids.empty()) {
    for (std::size_t i = 0; i < deck.slides.size(); ++i) {
      list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + std::to_string(i + 1) +
              "\"/>";
    }
  } else {
    for (const std::string& id : deck.ids) {
      list += "<p:sldId id=\"1\" r:id=\"" + id + "\"/>";
    }
  }
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    presentation_rels.push_back(
        {"rId" + std::to_string(i + 1), "slides/slide" + std::to_string(i + 1) + ".xml", ""});
  }
  std::vector<ZipItem> items{
      item("ppt/presentation.xml", "<?xml version=\"1.0\"?><p:presentation " + kPptxNamespaces +
                                       "><p:sldIdLst>" + list + "</p:sldIdLst>" +
                                       deck.presentation_extra + "</p:presentation>"),
      item("ppt/_rels/presentation.xml.rels", pptx_rels(presentation_rels)),
      item("ppt/slideLayouts/slideLayout1.xml", deck.layout),
      item("ppt/slideMasters/slideMaster1.xml", deck.master),
      item("ppt/theme/theme1.xml", deck.theme)};
  std::vector<PptxRel> layout_rels = deck.layout_rels;
  layout_rels.push_back({"rIdM", "../slideMasters/slideMaster1.xml", ""});
  items.push_back(item("ppt/slideLayouts/_rels/slideLayout1.xml.rels", pptx_rels(layout_rels)));
  for (std::size_t i = 0; i < deck.more_layouts.size(); ++i) {
    const std::string name = "slideLayout" + std::to_string(i + 2) + ".xml";
    items.push_back(item("ppt/slideLayouts/" + name, deck.more_layouts[i]));
    items.push_back(item("ppt/slideLayouts/_rels/" + name + ".rels",
                         pptx_rels({{"rIdM", "../slideMasters/slideMaster1.xml", ""}})));
  }
  items.push_back(
      item("ppt/slideMasters/_rels/slideMaster1.xml.rels", pptx_rels(deck.master_rels)));
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    const std::size_t layout = i < deck.slide_layouts.size() ? deck.slide_layouts[i] : 1;
    std::vector<PptxRel> rels{
        {"rIdL", "../slideLayouts/slideLayout" + std::to_string(layout) + ".xml", ""}};
    if (i < deck.slide_rels.size()) {
      rels.insert(rels.end(), deck.slide_rels[i].begin(), deck.slide_rels[i].end());
    }
    const std::string name = "slide" + std::to_string(i + 1) + ".xml";
    items.push_back(item("ppt/slides/" + name, deck.slides[i]));
    items.push_back(item("ppt/slides/_rels/" + name + ".rels", pptx_rels(rels)));
  }
  for (const ZipItem& part : deck.extra) {
    items.push_back(part);
  }
  return build_zip(items);
}

} // namespace vemra::testing
