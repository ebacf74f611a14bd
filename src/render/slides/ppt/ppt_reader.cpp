// The PowerPoint 97-2003 reader: the record scan, the user-edit chain to the persist directory,
// the document container, and every slide built from its drawing, master, scheme and background;
// or, when the chain is broken, the text-only slides of the scan.
#include "render/slides/ppt/ppt_reader.h"

#include <unordered_set>

#include "base/deadline.h"
#include "formats/ole.h"
#include "render/package.h"
#include "render/slides/ppt/ppt_records.h"
#include "render/slides/slide_budget.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;
using formats::OfficeRecord;

constexpr std::uint64_t kCurrentUserMinBytes = 20;
// Where the current-user record keeps the newest edit's offset, and the fields of a UserEditAtom
// as offsets from its record header.
constexpr std::uint64_t kCurrentEditOffset = 16;
constexpr std::uint32_t kUserEditMinBody = 20;
constexpr std::uint64_t kUserEditEnd = 28;
constexpr std::uint64_t kLastEditField = 16;
constexpr std::uint64_t kPersistDirectoryField = 20;
constexpr std::uint64_t kDocumentRefField = 24;
// A persist directory entry: the first id in the low 20 bits, the count in the high 12.
constexpr std::uint32_t kPersistIdMask = 0xFFFFF;
constexpr int kPersistCountShift = 20;
constexpr std::uint16_t kPropBackgroundFillType = 0x0180;
constexpr std::uint16_t kPropFillBlip = 0x0186;
constexpr std::uint16_t kPropBackgroundShades = 0x0197;
constexpr std::uint16_t kFollowMasterObjects = 1;
constexpr std::uint16_t kFollowMasterScheme = 2;
constexpr std::uint16_t kFollowMasterBackground = 4;

// The persist directory of the user-edit chain, or nothing when a link is broken (text only).
// An edit met before ends the chain, a directory met before is not walked again, and the chain
// ends, keeping what was read, once more directory bytes were walked than the stream holds: a
// chain of 10 000 edits naming one large directory walks it once.
std::optional<std::pair<std::unordered_map<std::uint32_t, std::uint32_t>, std::uint32_t>>
read_persist_directory(const ByteReader& stream, Bytes current_user) {
  const ByteReader user(current_user);
  std::uint32_t off = *user.u32(kCurrentEditOffset);
  std::unordered_map<std::uint32_t, std::uint32_t> persist;
  std::optional<std::uint32_t> document_ref;
  std::unordered_set<std::uint32_t> edits_seen;
  std::unordered_set<std::uint32_t> directories_seen;
  std::uint64_t walked = 0;
  DeadlinePoll deadline(64);
  for (std::uint32_t step = 0; step < kMaxUserEdits; ++step) {
    if (!edits_seen.insert(off).second || deadline.passed())
      break;
    const auto header = formats::read_office_record_header(stream, off);
    if (!header || header->type != kPptUserEditAtom || header->length < kUserEditMinBody ||
        std::uint64_t{off} + kUserEditEnd > stream.size())
      return std::nullopt;
    if (!document_ref)
      document_ref = *stream.u32(std::uint64_t{off} + kDocumentRefField);
    const std::uint32_t pd = *stream.u32(std::uint64_t{off} + kPersistDirectoryField);
    const auto directory = formats::read_office_record_header(stream, pd);
    if (!directory || directory->type != kPptPersistDirectoryAtom)
      return std::nullopt;
    if (directories_seen.insert(pd).second) {
      const std::uint64_t start = std::uint64_t{pd} + formats::kOfficeRecordHeaderSize;
      const std::uint64_t end = std::min(start + directory->length, stream.size());
      std::uint64_t at = start;
      while (at + 4 <= end) {
        const std::uint32_t h = *stream.u32(at);
        const std::uint32_t first = h & kPersistIdMask;
        const std::uint32_t count = h >> kPersistCountShift;
        at += 4;
        for (std::uint32_t k = 0; k < count; ++k) {
          if (at + 4 > stream.size())
            return std::nullopt;
          persist.try_emplace(first + k, *stream.u32(at));
          at += 4;
        }
      }
      walked += at - start;
      if (walked > stream.size())
        break;
    }
    off = *stream.u32(std::uint64_t{off} + kLastEditField);
    if (off == 0)
      break;
  }
  return std::pair{std::move(persist), *document_ref};
}

struct SlideAtom {
  std::uint16_t flags = 7;
  std::optional<std::uint32_t> master_id;
};

// What a slide's own records give.
struct SlideParts {
  SlideAtom atom;
  std::optional<PptScheme> scheme;
  std::optional<OfficeRecord> drawing;
};

SlideParts slide_parts(const ByteReader& stream, const OfficeRecord& container) {
  SlideParts parts;
  bool atom_seen = false;
  bool scheme_seen = false;
  formats::for_each_office_record(stream, container.body_start, container.body_end,
                                  [&](const OfficeRecord& child) {
                                    const Bytes body = record_body(stream, child);
                                    const ByteReader reader(body);
                                    if (child.header.type == kPptSlideAtom && !atom_seen) {
                                      atom_seen = true;
                                      if (body.size() >= 16)
                                        parts.atom.master_id = *reader.u32(12);
                                      if (body.size() >= 22)
                                        parts.atom.flags = *reader.u16(20);
                                    } else if (child.header.type == kPptColorSchemeAtom &&
                                               child.header.instance == 1 && !scheme_seen) {
                                      scheme_seen = true;
                                      parts.scheme = read_color_scheme(body);
                                    } else if (child.header.type == kPpDrawing && !parts.drawing) {
                                      parts.drawing = child;
                                    }
                                    return true;
                                  });
  return parts;
}

// Charges one shape to the budget: itself, each of its paragraphs and runs, and its run text.
bool charge_shape(SlideBudget& budget, const Shape& shape) {
  std::uint64_t items = 1;
  std::uint64_t bytes = 0;
  if (const auto* text = std::get_if<ShapeText>(&shape.content)) {
    for (const auto& paragraph : *text) {
      items += 1 + paragraph.runs.size();
      for (const auto& run : paragraph.runs)
        bytes += run.text.size();
    }
  }
  return budget.charge(items, bytes);
}

// The background of a slide from its background shape.
void apply_background(PptDocument& document, const PptShapeRecord& record, const PptScheme& scheme,
                      Slide& slide) {
  const PptProps merged(&document.defaults, nullptr, &record.props);
  if (merged.empty())
    return;
  const std::uint32_t fill_type = merged.find(kPropBackgroundFillType).value_or(0);
  std::optional<Rgb> color;
  if (const auto found = merged.find(kPropFillColor))
    color = ppt_color(*found, scheme, merged);
  if (fill_type == 3) {
    const auto blip = merged.find(kPropFillBlip);
    auto image = blip ? ppt_blip_image(document, *blip) : std::optional<Image>();
    if (image) {
      slide.background_image = std::move(image);
    } else {
      slide.background = color;
    }
    return;
  }
  if (fill_type >= 4 && fill_type <= 8) {
    std::optional<Bytes> shades;
    if (const auto found = record.complex_props.find(kPropBackgroundShades);
        found != record.complex_props.end())
      shades = found->second;
    slide.gradient = ppt_gradient(merged, shades, color.value_or(Rgb{255, 255, 255}), scheme);
  }
  slide.background = color;
}

// The slides of the structured path, or nothing when a slide entry is not a Slide container.
std::optional<std::vector<Slide>> structured_slides(PptDocument& document, float width,
                                                    float height, SlideBudget& budget,
                                                    bool& cut_short) {
  std::unordered_map<std::uint32_t, std::size_t> master_by_id;
  for (std::size_t i = 0; i < document.master_list.size(); ++i)
    master_by_id.try_emplace(document.master_list[i].slide_id, i);

  std::vector<Slide> slides;
  DeadlinePoll deadline(1);
  // Polled inside the shape loops too: one slide may hold many thousands of shapes.
  DeadlinePoll shape_deadline(kPptDeadlineStride);
  bool late = false;
  for (std::size_t n = 0; n < document.slide_list.size() && n < kMaxPptSlides; ++n) {
    if (late || deadline.passed())
      break;
    const PptSlideEntry& entry = document.slide_list[n];
    const auto container = ppt_find_container(document, entry.persist_id);
    if (!container || container->header.type != kPptSlide)
      return std::nullopt;
    if (cut_short)
      continue; // the remaining entries must still be Slide containers
    const SlideParts parts = slide_parts(document.stream, *container);
    const std::uint16_t flags = parts.atom.flags;

    const PptMaster* master = nullptr;
    if (!document.master_list.empty()) {
      std::size_t index = 0;
      if (parts.atom.master_id) {
        if (const auto found = master_by_id.find(*parts.atom.master_id);
            found != master_by_id.end())
          index = found->second;
      }
      master = ppt_master(document, document.master_list[index].persist_id);
    }

    PptScheme scheme;
    if ((flags & kFollowMasterScheme) == 0) {
      scheme = parts.scheme ? *parts.scheme : master ? master->scheme : PptScheme{};
    } else {
      scheme = master ? master->scheme : parts.scheme ? *parts.scheme : PptScheme{};
    }
    const std::shared_ptr<const PptDrawing> drawing =
        parts.drawing ? ppt_slide_drawing(document, *parts.drawing)
                      : std::make_shared<const PptDrawing>();

    static const PptMasterStyles kNoStyles;
    static const std::vector<PptShapeRecord> kNoShapes;
    PptOutlineCache outline_cache;
    PptSlideContext context;
    context.fonts = &document.fonts;
    context.scheme = scheme;
    context.master_styles = master ? &master->styles : &kNoStyles;
    context.master_shapes = master ? &master->drawing->shapes : &kNoShapes;
    context.master_placeholders = master ? &master->placeholders : nullptr;
    context.defaults = &document.defaults;
    context.outline_texts = &entry.texts;
    context.outline_cache = &outline_cache;
    context.picture = [&document](std::uint32_t index) { return ppt_blip_image(document, index); };

    Slide slide;
    slide.width = width;
    slide.height = height;
    auto add = [&](const PptShapeRecord& record, bool from_master) {
      if (shape_deadline.passed()) {
        late = true;
        return false;
      }
      auto shape = ppt_shape(record, context, from_master);
      if (!shape)
        return true;
      if (!charge_shape(budget, *shape))
        return false;
      slide.shapes.push_back(std::move(*shape));
      return true;
    };
    bool room = true;
    if ((flags & kFollowMasterObjects) != 0 && master) {
      for (const auto& record : master->drawing->shapes) {
        if (!record.placeholder && !(room = add(record, true)))
          break;
      }
    }
    for (std::size_t i = 0; room && i < drawing->shapes.size(); ++i)
      room = add(drawing->shapes[i], false);

    const PptShapeRecord* master_background =
        master && master->drawing->background ? &*master->drawing->background : nullptr;
    const PptShapeRecord* own_background = drawing->background ? &*drawing->background : nullptr;
    const PptShapeRecord* background =
        (flags & kFollowMasterBackground) != 0
            ? (master_background ? master_background : own_background)
            : (own_background ? own_background : master_background);
    if (late)
      break;
    if (background)
      apply_background(document, *background, scheme, slide);
    // A slide of which the budget kept nothing is left out with the rest, unless it is the
    // first: the long note then shows over what was read.
    if (room || !slide.shapes.empty() || slides.empty())
      slides.push_back(std::move(slide));
    // Past the record count, the slide being read ended where the count ran out.
    if (!room || document.records.spent())
      cut_short = true;
  }
  return slides;
}

// The document of the structured path, or nothing when it cannot be followed.
std::optional<std::vector<Slide>> read_structured(PptDocument& document,
                                                  std::optional<Bytes> current_user, float width,
                                                  float height, SlideBudget& budget,
                                                  bool& cut_short) {
  if (!current_user || current_user->size() < kCurrentUserMinBytes)
    return std::nullopt;
  auto directory = read_persist_directory(document.stream, *current_user);
  if (!directory)
    return std::nullopt;
  document.persist = std::move(directory->first);
  const auto found = document.persist.find(directory->second);
  if (found == document.persist.end())
    return std::nullopt;
  const auto header = formats::read_office_record_header(document.stream, found->second);
  if (!header || header->type != kPptDocument)
    return std::nullopt;
  const std::uint64_t body_start = std::uint64_t{found->second} + formats::kOfficeRecordHeaderSize;
  formats::for_each_office_record(
      document.stream, body_start, body_start + header->length, [&](const OfficeRecord& child) {
        switch (child.header.type) {
        case kPptEnvironment:
          document.fonts = read_font_list(document.stream, child);
          break;
        case kPptDrawingGroup:
          document.blip_store = read_blip_store(document.stream, child, 0, &document.records);
          document.defaults = ppt_drawing_defaults(document.stream, child);
          break;
        case kPptSlideListWithText:
          if (child.header.instance == 0)
            document.slide_list = read_slide_list(document.stream, child, &document.records);
          else if (child.header.instance == 1)
            document.master_list = read_slide_list(document.stream, child, &document.records);
          break;
        default:
          break;
        }
        return true;
      });
  if (document.slide_list.empty())
    return std::nullopt;
  prepare_pictures(document);
  return structured_slides(document, width, height, budget, cut_short);
}

} // namespace

vemra::expected<Document, RenderError> render_legacy_ppt(std::span<const std::uint8_t> bytes,
                                                         const RenderOptions& options) {
  auto file = open_ole(bytes);
  if (!file)
    return vemra::unexpected(file.error());
  return render_legacy_ppt(*file, options);
}

vemra::expected<Document, RenderError> render_legacy_ppt(const formats::CompoundFile& file,
                                                         const RenderOptions& options) {
  std::optional<std::string> title = read_summary_title(file);
  const formats::PowerPointStreams streams = formats::powerpoint_streams(file);
  auto main = file.stream_bytes(streams.document);
  if (!main)
    return vemra::unexpected(RenderError::unreadable(std::string(kOleStreamDamaged)));
  const Bytes stream = main->bytes();
  auto scan = ppt_scan_records(stream);
  if (!scan)
    return vemra::unexpected(scan.error());
  const auto [width, height] = scan->slide_size.value_or(std::pair{720.0f, 540.0f});

  // A stream that cannot be read counts as absent.
  auto current_user = file.stream_bytes(streams.current_user);
  auto pictures = file.stream_bytes(streams.pictures);

  PptDocument document;
  document.stream = ByteReader(stream);
  document.max_picture_bytes = options.max_picture_bytes;
  if (pictures)
    document.pictures = pictures->bytes();

  Document out;
  out.title = std::move(title);
  SlideBudget budget;
  bool cut_short = false;
  auto slides = read_structured(
      document, current_user ? std::optional<Bytes>(current_user->bytes()) : std::nullopt, width,
      height, budget, cut_short);
  if (!slides) {
    // The two paths never mix: what the structured path built is dropped.
    cut_short = false;
    budget = SlideBudget{};
    std::vector<Slide> text_slides;
    for (std::size_t i = 0; i < scan->slide_texts.size() && i < kMaxPptSlides && !cut_short; ++i) {
      // A box the whole budget cannot pay for is refused: it is not built past that.
      Slide slide = ppt_text_slide(scan->slide_texts[i], width, height, kSlideItemBudget);
      std::size_t kept = 0;
      while (kept < slide.shapes.size() && charge_shape(budget, slide.shapes[kept]))
        ++kept;
      if (kept < slide.shapes.size()) {
        cut_short = true;
        // The first slide stays with what the budget paid for, under the long note.
        if (!text_slides.empty())
          break;
        slide.shapes.erase(slide.shapes.begin() + static_cast<std::ptrdiff_t>(kept),
                           slide.shapes.end());
      }
      text_slides.push_back(std::move(slide));
    }
    slides = std::move(text_slides);
    out.notes.emplace_back(kPptTextOnlyNote);
  }
  if (slides->empty())
    return vemra::unexpected(RenderError::unreadable(std::string(kPptNoSlides)));
  if (cut_short)
    out.notes.push_back(long_presentation_note(slides->size()));
  out.content = std::move(*slides);
  return out;
}

} // namespace vemra::render
