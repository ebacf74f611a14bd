// The document-level records of a PowerPoint 97-2003 presentation: the persist lookup, the slide
// and master lists, masters with their inherited text styles, the font list and the pictures.
#include <algorithm>

#include "base/deadline.h"
#include "base/utf8.h"
#include "render/slides/ppt/ppt_records.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;
using formats::OfficeRecord;

// Fields of an OfficeArtFBSE body: the stream offset of a picture kept in "/Pictures" (all ones
// when it is embedded), the length of its name, and its fixed part before the name.
constexpr std::uint64_t kFbseDelayField = 28;
constexpr std::uint64_t kFbseNameLengthField = 33;
constexpr std::uint64_t kFbseFixedBytes = 36;
constexpr std::uint32_t kFbseEmbedded = 0xFFFFFFFF;
// A SlidePersistAtom's fields.
constexpr std::uint64_t kPersistSlideIdField = 12;

// False when the record count refuses a new text.
bool place_chars(PptSlideEntry* entry, std::vector<std::uint16_t> chars, PptRecordCount* records) {
  // Characters that come before any slide entry belong to no slide. They are ignored, and true
  // lets the walk go on.
  if (!entry)
    return true;
  // A header atom leaves a text with no characters, which the next character atom fills. When
  // there is no such text, a new one is made and charged here: a header followed by two character
  // atoms gives two texts.
  if (entry->texts.empty() || !entry->texts.back().chars.empty()) {
    if (records && !records->take())
      return false;
    PptTextRecord text;
    text.chars = std::move(chars);
    entry->texts.push_back(std::move(text));
  } else {
    // This text was already charged when its header atom was read.
    entry->texts.back().chars = std::move(chars);
  }
  return true;
}

// What a master's own records give, without inheritance.
struct MasterParts {
  std::optional<OfficeRecord> drawing;
  PptScheme scheme;
  PptMasterStyles styles;
  std::optional<std::uint32_t> master_id; // of the first SlideAtom with 16 bytes
};

// Collects one master in a single pass over its direct children. For the drawing and for each text
// type the last record wins, while for the scheme and the slide atom the first one is decisive.
MasterParts master_parts(const ByteReader& stream, const OfficeRecord& container) {
  MasterParts parts;
  bool scheme_seen = false;
  bool slide_atom_seen = false;
  formats::for_each_office_record(
      stream, container.body_start, container.body_end, [&](const OfficeRecord& child) {
        const Bytes body = record_body(stream, child);
        switch (child.header.type) {
        case kPpDrawing:
          parts.drawing = child;
          break;
        case kPptColorSchemeAtom:
          // The flag is set before the body is parsed, so a first scheme that is too short leaves
          // the default colours and later ones are not tried.
          if (child.header.instance == 1 && !scheme_seen) {
            scheme_seen = true;
            if (auto scheme = read_color_scheme(body))
              parts.scheme = *scheme;
          }
          break;
        case kPptTextMasterStyleAtom:
          // The record instance is the text type and becomes the key under which inherit_styles
          // later looks for gaps.
          parts.styles[child.header.instance] = ppt_master_levels(body, child.header.instance >= 5);
          break;
        case kPptSlideAtom:
          // When the first slide atom is shorter than 16 bytes, master_id stays empty and the
          // master inherits nothing.
          if (!slide_atom_seen) {
            slide_atom_seen = true;
            if (body.size() >= 16)
              parts.master_id = ByteReader(body).u32(12);
          }
          break;
        default:
          break;
        }
        return true;
      });
  return parts;
}

// A master may be held in a slide container as well as in a main master container; any other
// record type counts as not found.
std::optional<OfficeRecord> master_container(const PptDocument& document,
                                             std::uint32_t persist_id) {
  const auto container = ppt_find_container(document, persist_id);
  if (!container ||
      (container->header.type != kPptSlide && container->header.type != kPptMainMaster))
    return std::nullopt;
  return container;
}

// The first master_list entry with `slide_id` whose persist id is not `persist_id`.
const PptSlideEntry* master_entry(PptDocument& document, std::uint32_t slide_id,
                                  std::uint32_t persist_id) {
  // The index is built on the first lookup and not refreshed, so master_list has to be complete by
  // then. For each slide id it keeps the first position and the first later position with a
  // different persist id.
  if (!document.masters_indexed) {
    document.masters_indexed = true;
    const auto& list = document.master_list;
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto [slot, added] = document.masters_by_slide_id.try_emplace(list[i].slide_id, i,
                                                                    std::nullopt);
      if (!added && !slot->second.second &&
          list[i].persist_id != list[slot->second.first].persist_id)
        slot->second.second = i;
    }
  }
  const auto found = document.masters_by_slide_id.find(slide_id);
  if (found == document.masters_by_slide_id.end())
    return nullptr;
  // If entries 0, 1 and 2 share a slide id and have persist ids 4, 4 and 9, the slot holds 0 and
  // 2. A lookup from persist id 4 gives entry 2, and one from 9 gives entry 0.
  const auto [first, other] = found->second;
  if (document.master_list[first].persist_id != persist_id)
    return &document.master_list[first];
  // Null here means that every entry with this slide id is the asking master itself, so a master
  // cannot become its own parent.
  return other ? &document.master_list[*other] : nullptr;
}

// Adds to `styles` every text type that the masters named from `parts` hold and it lacks.
// Only text styles are read there: no drawing is parsed for inheritance.
void inherit_styles(PptDocument& document, std::uint32_t persist_id, const MasterParts& parts,
                    std::uint32_t depth, PptMasterStyles& styles) {
  // The depth limit also ends loops in which two masters name each other.
  if (depth >= kMaxMasterDepth || !parts.master_id)
    return;
  const PptSlideEntry* entry = master_entry(document, *parts.master_id, persist_id);
  if (!entry)
    return;
  const std::uint32_t parent_id = entry->persist_id;
  const auto container = master_container(document, parent_id);
  if (!container)
    return;
  MasterParts parent = master_parts(document.stream, *container);
  // The parent is completed from its own ancestors first. It can be passed both as parts and as
  // the styles to fill because the call reads only master_id from parts.
  inherit_styles(document, parent_id, parent, depth + 1, parent.styles);
  // Existing types are not overwritten, so the nearest master wins. If the child has type 1, the
  // parent 1 and 2, and the grandparent 2 and 4, the child ends with its own 1, the parent's 2 and
  // the grandparent's 4.
  for (auto& [type, levels] : parent.styles)
    styles.try_emplace(type, std::move(levels));
}

} // namespace

std::optional<OfficeRecord> ppt_find_container(const PptDocument& document,
                                               std::uint32_t persist_id) {
  const auto found = document.persist.find(persist_id);
  if (found == document.persist.end())
    return std::nullopt;
  std::optional<OfficeRecord> first;
  // The persist table gives only an offset, so the walk is allowed up to the end of the stream and
  // stopped after the first record.
  formats::for_each_office_record(document.stream, found->second, document.stream.size(),
                                  [&](const OfficeRecord& record) {
                                    first = record;
                                    return false;
                                  });
  // An offset that leads to a plain atom is treated like a missing entry.
  if (!first || !first->header.container())
    return std::nullopt;
  return first;
}

// The list is flat: a persist atom opens a slide entry, and the text atoms after it belong to that
// entry until the next persist atom. When the deadline or the record count stops the walk, the
// entries gathered so far are returned.
std::vector<PptSlideEntry> read_slide_list(const ByteReader& stream, const OfficeRecord& list,
                                           PptRecordCount* records) {
  std::vector<PptSlideEntry> entries;
  DeadlinePoll deadline;
  formats::for_each_office_record(
      stream, list.body_start, list.body_end, [&](const OfficeRecord& record) {
        if (deadline.passed())
          return false;
        // Only records that will add an entry or a text are charged here. Texts that arrive
        // without a header are charged in place_chars.
        const bool counted = record.header.type == kPptSlidePersistAtom ||
                             (record.header.type == kTextHeaderAtom && !entries.empty());
        if (counted && records && !records->take())
          return false;
        const Bytes body = record_body(stream, record);
        const ByteReader reader(body);
        // Both pointers are taken afresh for each record because adding an entry or a text can
        // move the vectors' elements.
        PptSlideEntry* current = entries.empty() ? nullptr : &entries.back();
        PptTextRecord* last = current && !current->texts.empty() ? &current->texts.back() : nullptr;
        switch (record.header.type) {
        case kPptSlidePersistAtom: {
          PptSlideEntry entry;
          // A short body leaves the affected ids at their defaults, but the entry is still added
          // so that the texts after it have an owner.
          if (body.size() >= 4)
            entry.persist_id = *reader.u32(0);
          if (body.size() >= kPersistSlideIdField + 4)
            entry.slide_id = *reader.u32(kPersistSlideIdField);
          entries.push_back(std::move(entry));
          break;
        }
        case kTextHeaderAtom:
          if (current) {
            PptTextRecord text;
            text.text_type = reader.u32(0).value_or(kOtherTextType);
            current->texts.push_back(std::move(text));
          }
          break;
        case kTextCharsAtom:
          if (!place_chars(current, text_units(body, true), records))
            return false;
          break;
        case kTextBytesAtom:
          if (!place_chars(current, text_units(body, false), records))
            return false;
          break;
        case kStyleTextPropAtom:
          // Style, ruler and link atoms attach to the latest text of the current slide, and are
          // ignored when there is none.
          if (last)
            last->style = body;
          break;
        case kTextRulerAtom:
          if (last)
            last->ruler = body;
          break;
        case kTextInteractiveInfoAtom:
          // Both values are read only when all 8 bytes are present, which keeps the dereferences
          // valid.
          if (last && body.size() >= 8)
            last->links.push_back({*reader.u32(0), *reader.u32(4)});
          break;
        default:
          break;
        }
        return true;
      });
  return entries;
}

std::vector<std::string> read_font_list(const ByteReader& stream, const OfficeRecord& environment) {
  std::vector<std::string> fonts;
  formats::for_each_office_record(
      stream, environment.body_start, environment.body_end, [&](const OfficeRecord& collection) {
        if (collection.header.type != kPptFontCollection)
          return true;
        formats::for_each_office_record(
            stream, collection.body_start, collection.body_end, [&](const OfficeRecord& font) {
              if (font.header.type != kPptFontEntityAtom)
                return true;
              const Bytes body = record_body(stream, font);
              // Halving drops an odd last byte, and the loop then cuts the name at its first zero
              // unit. The bytes 41 00 42 00 00 00 give a count of 2 and the name "AB".
              std::size_t count = std::min(body.size() / 2, kMaxFontNameUnits);
              for (std::size_t i = 0; i < count; ++i) {
                if (body[2 * i] == 0 && body[2 * i + 1] == 0) {
                  count = i;
                  break;
                }
              }
              std::string name;
              append_utf16_units(name, count, [&](std::size_t i) {
                return static_cast<char32_t>(body[2 * i] | (body[2 * i + 1] << 8));
              });
              // A font with an empty name is still added, so the fonts after it keep their
              // positions.
              fonts.push_back(std::move(name));
              return true;
            });
        return true;
      });
  return fonts;
}

// Entries are returned in stream order, with those of nested containers inserted where the
// container stands. Their order matters because prepare_pictures turns positions into picture
// indexes.
std::vector<PptBlipEntry> read_blip_store(const ByteReader& stream, const OfficeRecord& record,
                                          std::uint32_t depth, PptRecordCount* records) {
  std::vector<PptBlipEntry> entries;
  formats::for_each_office_record(
      stream, record.body_start, record.body_end, [&](const OfficeRecord& child) {
        // Returning false stops only the current level. After a nested call has used up the count,
        // this test stops the outer walk at its next child.
        if (records && records->spent())
          return false;
        if (child.header.type == kBlipStoreEntry) {
          if (records && !records->take())
            return false;
          const std::uint64_t name_at = child.body_start + kFbseNameLengthField;
          const std::uint64_t name_length = name_at < stream.size() ? *stream.u8(name_at) : 0;
          const auto delay = stream.u32(child.body_start + kFbseDelayField);
          // A usable offset other than the all-ones mark places the picture in the separate
          // picture stream; otherwise its data is taken from this record.
          if (child.body_start + kFbseDelayField + 4 < stream.size() && delay &&
              *delay != kFbseEmbedded) {
            entries.push_back({true, *delay, 0, 0});
          } else {
            // The data follows the fixed part and the name: a body at 1000 with a name length of
            // 10 starts its picture at 1046. The bound keeps the start from passing the end of the
            // body.
            const std::uint64_t start =
                std::min(child.body_start + kFbseFixedBytes + name_length, child.body_end);
            entries.push_back({false, 0, start, child.body_end});
          }
        } else if (child.header.container() && depth <= kMaxBlipStoreDepth) {
          auto inner = read_blip_store(stream, child, depth + 1, records);
          entries.insert(entries.end(), inner.begin(), inner.end());
        }
        return true;
      });
  return entries;
}

void prepare_pictures(PptDocument& document) {
  document.group = DrawingGroup{};
  document.group.blips.reserve(document.blip_store.size());
  const Bytes stream = document.stream.data();
  for (const auto& entry : document.blip_store) {
    std::optional<Bytes> view;
    if (entry.delay) {
      // Only the start of a delayed picture is known here, so its view runs to the end of the
      // picture stream.
      if (document.pictures && entry.offset <= document.pictures->size())
        view = document.pictures->subspan(static_cast<std::size_t>(entry.offset));
    } else if (entry.start <= entry.end && entry.end <= stream.size()) {
      view = stream.subspan(static_cast<std::size_t>(entry.start),
                            static_cast<std::size_t>(entry.end - entry.start));
    }
    // An entry that cannot be located is stored as an empty view; leaving it out would shift the
    // index of every later picture.
    document.group.blips.push_back(view);
  }
  document.store = std::make_unique<PictureStore>(document.group, document.max_picture_bytes,
                                                  kWordDrawingDepthLimit);
}

std::optional<Image> ppt_blip_image(PptDocument& document, std::uint32_t index) {
  // The picture store is built on the first request, so a presentation that asks for no picture
  // does not pay for it.
  if (!document.store)
    prepare_pictures(document);
  const auto picture = document.store->admitted_by_index(index);
  if (!picture)
    return std::nullopt;
  Image image;
  image.data = picture->data;
  image.mime = std::string(picture->mime);
  return image;
}

// Drawings are keyed by where their record body starts, so callers that reach the same record
// share one parsed result.
std::shared_ptr<const PptDrawing> ppt_cached_drawing(PptDocument& document,
                                                     const OfficeRecord& record) {
  auto& cached = document.drawings[record.body_start];
  if (!cached)
    cached =
        std::make_shared<const PptDrawing>(ppt_drawing(document.stream, record, &document.records));
  return cached;
}

std::shared_ptr<const PptDrawing> ppt_slide_drawing(PptDocument& document,
                                                    const OfficeRecord& record) {
  // A drawing asked for once is parsed and not kept. A second request parses it again and stores
  // it, and from the third on the stored one is returned. A drawing already cached, for instance
  // through a master, is used at once.
  if (document.slide_drawings_seen.insert(record.body_start).second &&
      !document.drawings.contains(record.body_start))
    return std::make_shared<const PptDrawing>(
        ppt_drawing(document.stream, record, &document.records));
  return ppt_cached_drawing(document, record);
}

const PptMaster* ppt_master(PptDocument& document, std::uint32_t persist_id) {
  const auto container = master_container(document, persist_id);
  if (!container)
    return nullptr;
  // The key is the container's position, not the persist id, so two ids that lead to the same
  // record share one master.
  auto [slot, added] = document.masters.try_emplace(container->body_start);
  if (added) {
    MasterParts parts = master_parts(document.stream, *container);
    PptMaster master;
    // A master without a drawing gets an empty one, so the pointer is not null when the
    // placeholder index reads its shapes.
    master.drawing = parts.drawing ? ppt_cached_drawing(document, *parts.drawing)
                                   : std::make_shared<const PptDrawing>();
    master.scheme = parts.scheme;
    master.placeholders = ppt_placeholder_index(master.drawing->shapes);
    // Inheritance fills the gaps in parts.styles in place, so it has to run before those styles
    // are moved into the master.
    inherit_styles(document, persist_id, parts, 0, parts.styles);
    master.styles = std::move(parts.styles);
    slot->second = std::move(master);
  }
  // The pointer refers to the entry in document.masters, so the document keeps ownership.
  return slot->second ? &*slot->second : nullptr;
}

} // namespace vemra::render
