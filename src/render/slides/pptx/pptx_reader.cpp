// The .pptx entry: the presentation, its relationships, theme and title read in a fixed order,
// the slide size and slide list, then each slide with its layout and master. Every part is read
// and walked at most once per call (layouts and masters are cached for all slides, a slide part
// that several ids name is kept until its last use), what the parts held at once keep is counted
// against one total, and every shape a slide draws with its paragraphs and runs, master and
// layout copies included, is paid for from the presentation's slide budget.
#include <algorithm>

#include "base/deadline.h"
#include "base/utf8.h"
#include "formats/text_decoding.h"
#include "render/ooxml_values.h"
#include "render/package.h"
#include "render/slides/pptx/pptx_reader.h"

namespace vemra::render {
namespace {

constexpr std::string_view kPresentationPart = "ppt/presentation.xml";
constexpr std::string_view kThemePart = "ppt/theme/theme1.xml";
constexpr std::string_view kCorePart = "docProps/core.xml";
// The slide size when the presentation gives none: 10 by 7.5 inches.
constexpr float kDefaultSlideWidth = 720;
constexpr float kDefaultSlideHeight = 540;
constexpr std::int64_t kDefaultSlideCx = 9144000;
constexpr std::int64_t kDefaultSlideCy = 6858000;

using PartText = vemra::expected<std::optional<std::string>, RenderError>;

// Calls `visit` with each start or empty-element tag named `local`, in document order, until it
// returns false, the part ends or is malformed, or the reader's time runs out.
template <class Visit>
void for_each_tag(std::string_view xml, std::string_view local, Visit&& visit) {
  formats::XmlReader reader(xml);
  DeadlinePoll deadline;
  while (!deadline.passed()) {
    const formats::XmlEvent& event = reader.next();
    if (event.kind == formats::XmlEventKind::EndOfDocument ||
        event.kind == formats::XmlEventKind::Error) {
      return;
    }
    if ((event.kind == formats::XmlEventKind::Start ||
         event.kind == formats::XmlEventKind::Empty) &&
        event.tag.local_name() == local && !visit(event.tag)) {
      return;
    }
  }
}

std::pair<float, float> read_slide_size(std::string_view presentation) {
  std::pair<float, float> size{kDefaultSlideWidth, kDefaultSlideHeight};
  // The first sldSz decides, even when its size is unusable.
  for_each_tag(presentation, "sldSz", [&](const formats::XmlTag& tag) {
    auto cx = pptx_int_attr(tag, "cx");
    auto cy = pptx_int_attr(tag, "cy");
    if (!cx || !cy) {
      cx = kDefaultSlideCx;
      cy = kDefaultSlideCy;
    }
    if (*cx > 0 && *cy > 0) {
      size = {static_cast<float>(static_cast<double>(*cx) / kEmuPerPoint),
              static_cast<float>(static_cast<double>(*cy) / kEmuPerPoint)};
    }
    return false;
  });
  return size;
}

// What one call reads, each part once, and what the parts it holds keep.
class PptxSession {
public:
  PptxSession(const formats::ZipArchive& archive, const RenderOptions& options,
              PptxReadCounts& counts, const PptxHeldLimits& limits)
      : archive_(archive), options_(options), counts_(counts), limits_(limits) {}

  formats::ThemeColors theme_colors;
  formats::ThemeFonts theme_fonts;
  std::vector<float> line_widths;

  PartText read(std::string_view name) const {
    ++counts_.parts_read;
    return read_pptx_part(archive_, options_, name);
  }

  // The part walked within what the parts held now leave of the totals; what it keeps is held
  // until the part is let go.
  PptxTreeResult walk(std::string_view xml, const ColorMap& map) {
    ++counts_.parts_walked;
    PptxTreeState state = new_pptx_tree_state(theme_colors, theme_fonts, map);
    state.record_limit = std::min(kPptxMaxPartRecords, limits_.records - held_records_);
    state.text_limit = std::min(kPptxMaxPartText, limits_.text_bytes - held_text_);
    PptxTreeResult result = pptx_shape_tree(std::move(state), xml);
    held_records_ += result.records;
    held_text_ += result.text_bytes;
    counts_.most_records_held = std::max(counts_.most_records_held, held_records_);
    return result;
  }

  // The part's relationships, read once.
  vemra::expected<const PptxRels*, RenderError> rels(const std::string& part) {
    if (const auto known = rels_.find(part); known != rels_.end()) {
      return &known->second;
    }
    const std::size_t slash = part.rfind('/');
    const std::string name = slash == std::string::npos ? "/_rels/" + part + ".rels"
                                                        : part.substr(0, slash) + "/_rels/" +
                                                              part.substr(slash + 1) + ".rels";
    PartText text = read(name);
    if (!text) {
      return vemra::unexpected(text.error());
    }
    PptxRels parsed = *text ? parse_pptx_rels(**text) : PptxRels{};
    return &rels_.emplace(part, std::move(parsed)).first->second;
  }

  // The first relationship, in document order, whose target holds the needle, resolved.
  vemra::expected<std::optional<std::string>, RenderError> related(const std::string& part,
                                                                   std::string_view needle) {
    auto found = rels(part);
    if (!found) {
      return vemra::unexpected(found.error());
    }
    for (const auto& [id, target] : (*found)->ordered) {
      if (target.find(needle) != std::string::npos) {
        return std::optional<std::string>(formats::resolve_part_path(part_dir(part), target));
      }
    }
    return std::optional<std::string>();
  }

  // The master's colour map, its text read once; an empty map when it is missing.
  vemra::expected<const ColorMap*, RenderError> master_colors(const std::string& master) {
    if (const auto known = color_maps_.find(master); known != color_maps_.end()) {
      return &known->second;
    }
    PartText text = read(master);
    if (!text) {
      return vemra::unexpected(text.error());
    }
    const ColorMap* map =
        &color_maps_.emplace(master, *text ? read_color_map(**text) : ColorMap{}).first->second;
    if (*text && !parts_.contains(master)) {
      parts_.emplace(master, walk(**text, *map));
    } else if (!*text) {
      parts_.try_emplace(master);
    }
    return map;
  }

  // A layout or master walked once; none when it is missing.
  vemra::expected<const PptxTreeResult*, RenderError> part(const std::string& name,
                                                           const ColorMap& map) {
    auto known = walked(parts_, name, map);
    if (!known) {
      return vemra::unexpected(known.error());
    }
    return (*known)->second ? &*(*known)->second : nullptr;
  }

  // A slide part walked once and kept until the last id that names it has been built: the
  // result stays valid until `let_go_finished_slide`.
  vemra::expected<const PptxTreeResult*, RenderError>
  slide(const std::string& name, const ColorMap& map, std::size_t uses_left) {
    let_go_finished_slide();
    auto known = walked(slides_, name, map);
    if (!known) {
      return vemra::unexpected(known.error());
    }
    if (uses_left == 0) {
      finished_slide_ = name;
    }
    return (*known)->second ? &*(*known)->second : nullptr;
  }

  // Drops the slide part whose last id has been built, and what it kept from the totals.
  void let_go_finished_slide() {
    if (!finished_slide_) {
      return;
    }
    if (const auto found = slides_.find(*finished_slide_); found != slides_.end()) {
      if (found->second) {
        held_records_ -= found->second->records;
        held_text_ -= found->second->text_bytes;
      }
      slides_.erase(found);
    }
    finished_slide_.reset();
  }

private:
  using Walked = std::unordered_map<std::string, std::optional<PptxTreeResult>>;

  // `name`'s entry in `cache`, the part read and walked on first use (none when it is missing).
  vemra::expected<Walked::iterator, RenderError> walked(Walked& cache, const std::string& name,
                                                        const ColorMap& map) {
    auto known = cache.find(name);
    if (known != cache.end()) {
      return known;
    }
    PartText text = read(name);
    if (!text) {
      return vemra::unexpected(text.error());
    }
    std::optional<PptxTreeResult> result;
    if (*text) {
      result = walk(**text, map);
    }
    return cache.emplace(name, std::move(result)).first;
  }

  const formats::ZipArchive& archive_;
  const RenderOptions& options_;
  PptxReadCounts& counts_;
  const PptxHeldLimits& limits_;
  // Records and run text kept by the walked parts held now.
  std::uint64_t held_records_ = 0;
  std::uint64_t held_text_ = 0;
  std::unordered_map<std::string, PptxRels> rels_;
  std::unordered_map<std::string, ColorMap> color_maps_;
  Walked parts_;
  Walked slides_;
  std::optional<std::string> finished_slide_;
};

// The layer's background picture, set over the whole slide when it can be shown.
void set_background_picture(PptxPackage& package, Slide& slide, const PptxLayer& layer) {
  const auto& embed = layer.result->background_embed;
  if (!embed || layer.rels == nullptr) {
    return;
  }
  const auto found = layer.rels->map.find(*embed);
  if (found == layer.rels->map.end() || found->second.external) {
    return;
  }
  const PptxPicture& picture =
      pptx_picture(package, formats::resolve_part_path(layer.dir, found->second.target));
  if (const auto* image = std::get_if<Image>(&picture)) {
    Image background = *image;
    background.width = slide.width;
    background.height = slide.height;
    slide.background_image = std::move(background);
  }
}

} // namespace

vemra::expected<std::optional<std::string>, RenderError>
read_pptx_part(const formats::ZipArchive& archive, const RenderOptions& options,
               std::string_view name) {
  return read_zip_part_text(archive, name, options.max_part_bytes);
}

std::string part_dir(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

PptxRels parse_pptx_rels(std::string_view xml) {
  PptxRels rels;
  rels.map = formats::parse_rels(xml);
  for_each_tag(xml, "Relationship", [&](const formats::XmlTag& tag) {
    auto id = formats::xml_attr(tag, "Id");
    auto target = formats::xml_attr(tag, "Target");
    if (id && target) {
      rels.ordered.emplace_back(std::move(*id), std::move(*target));
    }
    return true;
  });
  return rels;
}

std::vector<std::string> read_slide_ids(std::string_view presentation) {
  std::vector<std::string> ids;
  for_each_tag(presentation, "sldId", [&](const formats::XmlTag& tag) {
    if (auto id = formats::collect_xml_attrs(tag)) {
      ids.push_back(std::move(*id));
    }
    return ids.size() <= kPptxMaxSlides;
  });
  return ids;
}

vemra::expected<Document, RenderError> render_pptx(std::span<const std::uint8_t> bytes,
                                                   const RenderOptions& options) {
  return render_pptx(bytes, options, nullptr);
}

vemra::expected<Document, RenderError> render_pptx(std::span<const std::uint8_t> bytes,
                                                   const RenderOptions& options,
                                                   PptxReadCounts* counts,
                                                   const PptxHeldLimits& limits) {
  auto archive = open_zip(bytes, options);
  if (!archive) {
    return vemra::unexpected(archive.error());
  }
  PptxReadCounts own_counts;
  PptxSession session(*archive, options, counts != nullptr ? *counts : own_counts, limits);
  PartText presentation = session.read(kPresentationPart);
  if (!presentation) {
    return vemra::unexpected(presentation.error());
  }
  if (!*presentation) {
    return vemra::unexpected(RenderError::unreadable(std::string(kPptxNoSlideList)));
  }
  auto presentation_rels = session.rels(std::string(kPresentationPart));
  if (!presentation_rels) {
    return vemra::unexpected(presentation_rels.error());
  }
  PartText theme = session.read(kThemePart);
  if (!theme) {
    return vemra::unexpected(theme.error());
  }
  if (*theme) {
    session.theme_colors = formats::read_theme_colors(**theme);
    session.theme_fonts = formats::read_theme_fonts(**theme);
    session.line_widths = theme_line_widths(**theme);
  } else {
    session.line_widths = theme_line_widths("");
  }
  theme = std::optional<std::string>();
  PartText core = session.read(kCorePart);
  if (!core) {
    return vemra::unexpected(core.error());
  }
  Document document;
  if (*core) {
    auto title = formats::read_core_title(**core, "title");
    if (title && !trim_white_space(*title).empty()) {
      document.title = std::move(title);
    }
  }

  const auto [slide_width, slide_height] = read_slide_size(**presentation);
  const std::vector<std::string> ids = read_slide_ids(**presentation);
  presentation = std::optional<std::string>();

  // Each entry's slide part, and how often the entries after it name the same part.
  const std::size_t walked = std::min(ids.size(), kPptxMaxSlides);
  std::vector<std::optional<std::string>> slide_parts(walked);
  std::unordered_map<std::string, std::size_t> uses;
  const formats::RelationshipMap& top = (*presentation_rels)->map;
  for (std::size_t i = 0; i < walked; ++i) {
    const auto found = top.find(ids[i]);
    if (found != top.end()) {
      slide_parts[i] = formats::resolve_part_path("ppt", found->second.target);
      ++uses[*slide_parts[i]];
    }
  }

  PptxPackage package;
  package.archive = &*archive;
  package.options = &options;
  SlideBudget budget;
  bool cut_short = false;
  const ColorMap no_colors;
  Slides slides;
  for (std::size_t i = 0; i < walked && !cut_short; ++i) {
    if (reader_deadline_passed()) {
      break;
    }
    session.let_go_finished_slide();
    const std::uint64_t slide_number = i + 1;
    if (!slide_parts[i]) {
      continue;
    }
    const std::string& slide_part = *slide_parts[i];
    auto layout_name = session.related(slide_part, "slideLayouts/");
    if (!layout_name) {
      return vemra::unexpected(layout_name.error());
    }
    std::optional<std::string> master_name;
    if (*layout_name) {
      auto found = session.related(**layout_name, "slideMasters/");
      if (!found) {
        return vemra::unexpected(found.error());
      }
      master_name = std::move(*found);
    }
    const ColorMap* colors = &no_colors;
    const PptxTreeResult* master = nullptr;
    const PptxTreeResult* layout = nullptr;
    if (master_name) {
      auto map = session.master_colors(*master_name);
      if (!map) {
        return vemra::unexpected(map.error());
      }
      colors = *map;
      auto walked_master = session.part(*master_name, *colors);
      if (!walked_master) {
        return vemra::unexpected(walked_master.error());
      }
      master = *walked_master;
    }
    if (*layout_name) {
      auto walked_layout = session.part(**layout_name, *colors);
      if (!walked_layout) {
        return vemra::unexpected(walked_layout.error());
      }
      layout = *walked_layout;
    }
    auto slide_result = session.slide(slide_part, *colors, --uses[slide_part]);
    if (!slide_result) {
      return vemra::unexpected(slide_result.error());
    }
    if (*slide_result == nullptr) {
      continue;
    }
    const PptxTreeResult& own = **slide_result;

    std::vector<PptxLayer> layers;
    const auto add_layer = [&](const std::string& name,
                               const PptxTreeResult* result) -> std::optional<RenderError> {
      auto rels = session.rels(name);
      if (!rels) {
        return rels.error();
      }
      layers.push_back(PptxLayer{part_dir(name), result, *rels});
      return std::nullopt;
    };
    if (master != nullptr && !own.hide_master_shapes &&
        (layout == nullptr || !layout->hide_master_shapes)) {
      if (auto error = add_layer(*master_name, master)) {
        return vemra::unexpected(*error);
      }
    }
    if (layout != nullptr && !own.hide_master_shapes) {
      if (auto error = add_layer(**layout_name, layout)) {
        return vemra::unexpected(*error);
      }
    }
    auto slide_rels = session.rels(slide_part);
    if (!slide_rels) {
      return vemra::unexpected(slide_rels.error());
    }
    const PptxLayer slide_layer{part_dir(slide_part), &own, *slide_rels};

    Slide slide;
    slide.width = slide_width;
    slide.height = slide_height;
    const PptxLayer* background = nullptr;
    if (own.background || own.background_embed) {
      background = &slide_layer;
    } else {
      for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (layer->result->background || layer->result->background_embed) {
          background = &*layer;
          break;
        }
      }
    }
    if (background != nullptr) {
      slide.background = background->result->background;
      set_background_picture(package, slide, *background);
    }

    // A part cut at its limits shows the shapes it read; nothing after them is drawn.
    bool budget_spent = false;
    const auto add = [&](std::optional<Shape> shape) {
      if (!shape || budget_spent) {
        return;
      }
      std::uint64_t path_bytes = 0;
      if (const auto* path = std::get_if<ShapePath>(&shape->geometry)) {
        path_bytes = path->d.size();
      }
      // Path data is copied with the shape like its text, so it is paid for from the same total.
      if (!budget.charge_with_text(*shape) || !budget.charge(0, path_bytes)) {
        budget_spent = true;
        return;
      }
      slide.shapes.push_back(std::move(*shape));
    };
    const PptxInherit copied{&session.line_widths, nullptr, master};
    for (const PptxLayer& layer : layers) {
      for (const PptxRawShape& raw : layer.result->shapes) {
        if (budget_spent) {
          break;
        }
        if (!raw.extras->ph_type) {
          add(convert_pptx_shape(package, raw, layer, copied, slide_number, session.theme_fonts,
                                 true));
        }
      }
      budget_spent = budget_spent || layer.result->cut;
    }
    const PptxInherit inherit{&session.line_widths, layout, master};
    for (const PptxRawShape& raw : own.shapes) {
      if (budget_spent) {
        break;
      }
      std::optional<Shape> shape = convert_pptx_shape(package, raw, slide_layer, inherit,
                                                      slide_number, session.theme_fonts, false);
      if (shape && raw.use_bg_fill && slide.background) {
        shape->fill = slide.background;
      }
      add(std::move(shape));
    }
    budget_spent = budget_spent || own.cut;
    slides.push_back(std::move(slide));
    cut_short = budget_spent;
  }

  if (cut_short) {
    document.notes.push_back(long_presentation_note(slides.size()));
  } else if (ids.size() > kPptxMaxSlides) {
    document.notes.push_back(long_presentation_note(kPptxMaxSlides));
  }
  if (slides.empty()) {
    return vemra::unexpected(RenderError::unreadable(std::string(kPptxNoSlides)));
  }
  document.content = std::move(slides);
  return document;
}

} // namespace vemra::render
