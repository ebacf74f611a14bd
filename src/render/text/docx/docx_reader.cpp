// The .docx entry: the package parts read in a fixed order, styles, numbering and sections read,
// the page set-up chosen from the section with the most paragraphs, the body walked, then the
// header and footer parts walked with their own relationships.
#include "render/text/docx/docx_reader.h"

#include <tuple>

#include "base/utf8.h"
#include "formats/text_decoding.h"
#include "render/package.h"

namespace vemra::render {

namespace {

// Turns package bytes into a Document, or into the first error met on the way. Of the parts read
// here only the main document must exist: a missing one of the others leaves its defaults, while
// one that cannot be read ends the whole render. The body is walked first, then walk_page_part
// walks each header and footer with the same styles, numbering, theme and picture cache, lent
// through DocxPackage. Because that cache is shared, pictures in the body have first claim on the
// picture total. Page size, margins, border and header references all come from one chosen
// section.
constexpr std::string_view kDocumentPart = "word/document.xml";
constexpr std::string_view kBodyMissing = "the document body is missing";

// What every walk of one document shares.
struct DocxPackage {
  // The pointers borrow locals of render_docx, so a package must not outlive that call.
  const formats::ZipArchive* archive = nullptr;
  const RenderOptions* options = nullptr;
  const DocxStyles* styles = nullptr;
  DocxThemeFonts theme_fonts;
  const formats::ThemeColors* theme_colors = nullptr;
  const NumberingTable* numbering = nullptr;
  // Used to look up header and footer references; ids inside those parts resolve through the
  // parts' own relationships.
  const formats::RelationshipMap* document_rels = nullptr;
  DocxPictureCache* pictures = nullptr;
};

using PartText = vemra::expected<std::optional<std::string>, RenderError>;

// The blocks of the header or footer part the relationship names; none when the reference
// leads nowhere, the container's error when its part or relationships cannot be read.
vemra::expected<std::vector<Block>, RenderError>
walk_page_part(const DocxPackage& package, const std::optional<std::string>& id) {
  if (!id) {
    return std::vector<Block>();
  }
  const auto relationship = package.document_rels->find(*id);
  // An external target lies outside the package, so there is no part to read.
  if (relationship == package.document_rels->end() || relationship->second.external) {
    return std::vector<Block>();
  }
  const std::string name = formats::resolve_part_path("word", relationship->second.target);
  PartText text = read_docx_part_text(*package.archive, name, package.options->max_part_bytes);
  if (!text) {
    return vemra::unexpected(text.error());
  }
  if (!*text) {
    return std::vector<Block>();
  }
  PartText rels_text =
      read_docx_part_text(*package.archive, part_rels_path(name), package.options->max_part_bytes);
  if (!rels_text) {
    return vemra::unexpected(rels_text.error());
  }
  // This walker's notes pointer stays null, so a note reference in a header or footer shows
  // nothing and takes no note from the body.
  DocxWalker walker = new_docx_walker(
      package.archive, *package.options, *package.styles, package.theme_fonts, *package.numbering,
      *rels_text ? formats::parse_rels(**rels_text) : formats::RelationshipMap());
  walker.pictures = package.pictures;
  walker.theme_colors = package.theme_colors;
  walk_docx_part(walker, **text);
  return take_walker_blocks(walker);
}

bool has_non_white_space(std::string_view text) {
  return !trim_white_space(text).empty();
}

} // namespace

vemra::expected<std::optional<std::string>, RenderError>
read_docx_part_text(const formats::ZipArchive& archive, std::string_view name,
                    std::uint64_t limit) {
  return read_zip_part_text(archive, name, limit);
}

std::string part_rels_path(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) {
    return "_rels/" + std::string(name) + ".rels";
  }
  return std::string(name.substr(0, slash)) + "/_rels/" + std::string(name.substr(slash + 1)) +
         ".rels";
}

std::optional<std::string> pick_header_ref(bool title_page, const std::optional<std::string>& first,
                                           const std::optional<std::string>& fallback) {
  // The first-page reference wins only when the title page is on and the reference exists. With
  // title_page true and first unset the result is fallback; with title_page false a set first is
  // ignored.
  return title_page && first ? first : fallback;
}

vemra::expected<Document, RenderError> render_docx(std::span<const std::uint8_t> bytes,
                                                   const RenderOptions& options) {
  // The walkers keep a pointer to this archive, so it has to live until the last header or footer
  // is walked.
  auto archive = open_zip(bytes, options);
  if (!archive) {
    return vemra::unexpected(archive.error());
  }
  const auto read = [&](std::string_view name) {
    return read_docx_part_text(*archive, name, options.max_part_bytes);
  };
  PartText document_xml = read(kDocumentPart);
  if (!document_xml) {
    return vemra::unexpected(document_xml.error());
  }
  if (!*document_xml) {
    return vemra::unexpected(RenderError::unreadable(std::string(kBodyMissing)));
  }
  PartText theme_xml = read("word/theme/theme1.xml");
  if (!theme_xml) {
    return vemra::unexpected(theme_xml.error());
  }
  // A view into theme_xml, which must stay alive and unchanged while styles, theme fonts and theme
  // colours are read from it.
  std::optional<std::string_view> theme;
  if (*theme_xml) {
    theme = **theme_xml;
  }
  PartText styles_xml = read("word/styles.xml");
  if (!styles_xml) {
    return vemra::unexpected(styles_xml.error());
  }
  const DocxStyles styles = *styles_xml ? read_docx_styles(**styles_xml, theme) : DocxStyles{};
  PartText numbering_xml = read("word/numbering.xml");
  if (!numbering_xml) {
    return vemra::unexpected(numbering_xml.error());
  }
  const NumberingTable numbering =
      *numbering_xml ? read_docx_numbering(**numbering_xml) : empty_numbering_table();
  PartText rels_xml = read("word/_rels/document.xml.rels");
  if (!rels_xml) {
    return vemra::unexpected(rels_xml.error());
  }
  const formats::RelationshipMap rels =
      *rels_xml ? formats::parse_rels(**rels_xml) : formats::RelationshipMap();
  PartText core_xml = read("docProps/core.xml");
  if (!core_xml) {
    return vemra::unexpected(core_xml.error());
  }
  std::optional<std::string> title;
  if (*core_xml) {
    title = formats::read_core_title(**core_xml, "title");
    // A title of white space alone counts as no title.
    if (title && !has_non_white_space(*title)) {
      title.reset();
    }
  }
  DocxNotes notes;
  // Both maps must be filled before the body is walked, because a reference looks its words up
  // there and removes them.
  for (const auto& [part, name, texts] :
       {std::tuple{"word/footnotes.xml", "footnote", &notes.footnotes},
        std::tuple{"word/endnotes.xml", "endnote", &notes.endnotes}}) {
    PartText notes_xml = read(part);
    if (!notes_xml) {
      return vemra::unexpected(notes_xml.error());
    }
    if (*notes_xml) {
      read_docx_notes(**notes_xml, name, *texts);
    }
  }
  DocxPictureCache pictures;
  const formats::ThemeColors theme_colors =
      theme ? formats::read_theme_colors(*theme) : formats::ThemeColors();
  DocxPackage package{&*archive,     &options,   &styles, docx_theme_fonts(theme),
                      &theme_colors, &numbering, &rels,   &pictures};

  // The walker gets its own copy of rels; the original is still needed through the package for the
  // header and footer lookups.
  DocxWalker walker =
      new_docx_walker(&*archive, options, styles, package.theme_fonts, numbering, rels);
  walker.pictures = &pictures;
  walker.theme_colors = &theme_colors;
  walker.notes = &notes;
  const std::vector<SectionProps> sections = read_docx_sections(**document_xml);
  // The break before a section is described by the section that begins there, so the first has no
  // entry. Three sections, the second continuous and the third not, give {false, true}.
  for (std::size_t k = 1; k < sections.size(); ++k) {
    walker.section_page_breaks.push_back(!sections[k].continuous);
  }
  // Without any section the SectionProps defaults apply, a page of 612 by 792 points.
  const std::optional<std::size_t> chosen_index = most_paragraphs_section(sections);
  const SectionProps chosen = chosen_index ? sections[*chosen_index] : SectionProps{};
  PageGeometry page{chosen.width,        chosen.height,     chosen.margin_left,
                    chosen.margin_right, chosen.margin_top, chosen.margin_bottom};
  walker.geometry = page;
  walker.margins_settled = true;
  walk_docx_part(walker, **document_xml);
  // The walk fills pending_notes, so the flush follows it, and it comes before the blocks are
  // taken so that the notes end the body.
  flush_docx_notes(walker);

  Document document;
  // Read after the flush, since the notes go through the same counted append as the body.
  const bool truncated = walker.truncated;
  document.content = take_walker_blocks(walker);
  PageSetup& setup = document.page_setup;
  setup.border = chosen.border;
  setup.header_distance = chosen.header_distance;
  setup.footer_distance = chosen.footer_distance;
  document.page = page;
  document.title = std::move(title);

  // Index 0 is required because only the first section can own the document's first page. If the
  // second section has the most paragraphs, chosen_index is 1 and its title page flag is ignored.
  const bool title_page = chosen_index == std::size_t{0} && chosen.title_page;
  auto header = walk_page_part(package, chosen.header_default);
  if (!header) {
    return vemra::unexpected(header.error());
  }
  auto footer = walk_page_part(package, chosen.footer_default);
  if (!footer) {
    return vemra::unexpected(footer.error());
  }
  if (title_page) {
    // The first-page header and footer belong to the first page alone: one section covers the
    // whole flow (no section breaks are written), with the title page marked.
    auto first_header =
        walk_page_part(package, pick_header_ref(true, chosen.header_first, chosen.header_default));
    if (!first_header) {
      return vemra::unexpected(first_header.error());
    }
    auto first_footer =
        walk_page_part(package, pick_header_ref(true, chosen.footer_first, chosen.footer_default));
    if (!first_footer) {
      return vemra::unexpected(first_footer.error());
    }
    Section section;
    // Cloned, not moved, because the same blocks also become the default header and footer of the
    // set-up below.
    section.header = clone_blocks(*header);
    section.footer = clone_blocks(*footer);
    section.first_header = std::move(*first_header);
    section.first_footer = std::move(*first_footer);
    section.header_distance = chosen.header_distance;
    section.footer_distance = chosen.footer_distance;
    section.title_page = true;
    setup.sections.push_back(std::move(section));
  }
  setup.header = std::move(*header);
  setup.footer = std::move(*footer);
  // Checked after the last walk, since a picture in a header or footer can also pass the total.
  if (truncated || pictures.over_total) {
    document.notes.emplace_back(kDocxLongDocumentNote);
  }
  return document;
}

} // namespace vemra::render
