// Byte-level builders for PowerPoint 97-2003 streams: records and containers, slides, masters,
// drawings and shapes, text boxes, slide lists, and the user-edit chain with its persist
// directories, put into a compound file beside "/Current User" and "/Pictures". Each test shows
// the records it feeds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/cfb_builder.h"
#include "render/drawing/officeart_builder.h"

namespace vemra::test {

using Prop = std::pair<std::uint16_t, std::uint32_t>;
using Props = std::vector<Prop>;

// Version 0 in the header marks a record whose body is plain data, where ppt_container() writes
// 0xF. `instance` is part of the header, so it adds nothing to the body.
inline ByteVector ppt_atom(std::uint16_t type, const ByteVector& body, std::uint16_t instance = 0) {
  return art_record(0, instance, type, body);
}
inline ByteVector ppt_container(std::uint16_t type, const std::vector<ByteVector>& children,
                                std::uint16_t instance = 0) {
  // The children are joined first so that the header's length covers them all. They are copied in
  // the order given, which matters wherever a record refers to the one before it.
  ByteVector body;
  for (const auto& child : children)
    body.insert(body.end(), child.begin(), child.end());
  return art_record(0xF, instance, type, body);
}

// ----- text

inline ByteVector text_header(std::uint32_t type) {
  // The type goes with the next text atom only: a text without a header of its own is read as type
  // 4.
  return ppt_atom(0x0F9F, Fields().u32(type).bytes());
}
inline ByteVector text_chars(std::u16string_view text) {
  // Two bytes per UTF-16 unit, where text_bytes() stores one byte per character.
  return ppt_atom(0x0FA0, Fields().utf16(text).bytes());
}
inline ByteVector text_bytes(std::string_view text) {
  return ppt_atom(0x0FA8, Fields().raw(text).bytes());
}
inline ByteVector style_text(const ByteVector& body) {
  // The body is taken as it is, so a test can write runs that are short or cut off. The record
  // belongs to the text atom before it and is dropped when there is none.
  return ppt_atom(0x0FA1, body);
}
inline ByteVector text_ruler(const ByteVector& body) {
  return ppt_atom(0x0FA6, body);
}
inline ByteVector text_link(std::uint32_t first, std::uint32_t end) {
  // `end` is exclusive: over "0123456789" the range 3 to 7 covers "3456".
  return ppt_atom(0x0FDF, Fields().u32(first).u32(end).bytes());
}
inline ByteVector outline_ref(std::uint32_t index) {
  // Stands in a text box in place of a text, pointing at one of the texts that the slide list
  // keeps for the slide.
  return ppt_atom(0x0F9E, Fields().u32(index).bytes());
}

// ----- shapes

inline ByteVector fopt_of(const Props& props, const ByteVector& complex = {}) {
  // Each entry takes six bytes, a 16-bit id and a 32-bit value. The number of entries goes into
  // the header's instance, which has 12 bits, so a table can hold at most 4095.
  Fields f;
  for (const auto& [id, value] : props)
    f.u16(id).u32(value);
  // Data of complex properties follows the whole table, not the entry it belongs to. The entry's
  // value gives its length, and the caller has to set bit 0x8000 in the id.
  f.raw(complex);
  return art_record(3, static_cast<std::uint16_t>(props.size()), 0xF00B, f.bytes());
}
inline ByteVector fsp_of(std::uint16_t type, std::uint32_t flags, std::uint32_t spid = 1) {
  // The shape type travels in the header's instance, not in the body. The builders below leave
  // `spid` at 1, so their shapes all share that id.
  return art_record(2, type, 0xF00A, Fields().u32(spid).u32(flags).bytes());
}
// A ClientAnchor of 16 bytes (top, left, right, bottom in master units).
inline ByteVector client_anchor(std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom) {
  // The file order differs from the parameter order: client_anchor(1, 2, 3, 4) writes 2, 1, 3, 4.
  return ppt_atom(0xF010, Fields().i32(top).i32(left).i32(right).i32(bottom).bytes());
}
inline ByteVector child_anchor(std::int32_t left, std::int32_t top, std::int32_t right,
                               std::int32_t bottom) {
  // Left comes first here, unlike in client_anchor(). The values are coordinates inside the
  // rectangle of the enclosing group, not positions on the slide.
  return ppt_atom(0xF00F, Fields().i32(left).i32(top).i32(right).i32(bottom).bytes());
}
inline ByteVector placeholder_data(std::uint8_t placement) {
  // The inner body is 4 + 1 + 1 + 2 = 8 bytes, of which only the placement byte varies.
  return ppt_container(0xF011,
                       {ppt_atom(0x0BC3, Fields().u32(0).u8(placement).u8(0).u16(0).bytes())});
}
inline ByteVector text_box(const std::vector<ByteVector>& atoms) {
  return ppt_container(0xF00D, atoms);
}
// One SpContainer: its FSP, its properties and whatever else is given.
inline ByteVector sp(std::uint16_t type, const Props& props, const std::vector<ByteVector>& more,
                     std::uint32_t flags = 0xA00) {
  // The property table is written even when `props` is empty, so a plain shape still has an FOPT
  // record with no entries.
  std::vector<ByteVector> children{fsp_of(type, flags), fopt_of(props)};
  children.insert(children.end(), more.begin(), more.end());
  return ppt_container(0xF004, children);
}
// A group: its own shape (FSPGR rectangle and anchor), then the children.
inline ByteVector group(std::array<std::int32_t, 4> rect, const ByteVector& anchor,
                        const std::vector<ByteVector>& children) {
  // The first SpContainer describes the group itself. `rect` is the coordinate space of the
  // children and `anchor` is where that space lands, so a rectangle 1000 wide on an anchor 200
  // wide scales x by 0.2. Use child_anchor() for a group inside another group.
  std::vector<ByteVector> all{ppt_container(
      0xF004, {art_record(1, 0, 0xF009,
                          Fields().i32(rect[0]).i32(rect[1]).i32(rect[2]).i32(rect[3]).bytes()),
               fsp_of(0, 0x201), anchor})};
  all.insert(all.end(), children.begin(), children.end());
  return ppt_container(0xF003, all);
}
// A PPDrawing: one DgContainer with the patriarch group of the shapes and the background shape.
inline ByteVector drawing(const std::vector<ByteVector>& shapes,
                          std::optional<ByteVector> background = std::nullopt) {
  // The patriarch gets a rectangle of zeros and no anchor, so it defines no scaling for the shapes
  // in it.
  std::vector<ByteVector> top{ppt_container(
      0xF004, {art_record(1, 0, 0xF009, Fields().zeros(16).bytes()), fsp_of(0, 0x005)})};
  top.insert(top.end(), shapes.begin(), shapes.end());
  std::vector<ByteVector> dg{ppt_container(0xF003, top)};
  // The background is a sibling of the patriarch group, which keeps it out of the slide's list of
  // shapes.
  if (background)
    dg.push_back(*background);
  return ppt_container(0x040C, {ppt_container(0xF002, dg)});
}

// ----- slides and lists

inline ByteVector slide_atom(std::uint32_t master_id, std::uint16_t flags) {
  // `master_id` is the slide id from the master's list entry, such as PptDeck::kFirstMasterId, and
  // not its persist id. The body is 12 + 4 + 4 + 2 + 2 = 24 bytes.
  return ppt_atom(0x03EF, Fields().zeros(12).u32(master_id).zeros(4).u16(flags).u16(0).bytes());
}
inline ByteVector color_scheme(const std::vector<std::array<std::uint8_t, 3>>& colors) {
  // Four bytes per colour, red first and a zero last. The number of colours is not checked, so a
  // test can give a short scheme.
  Fields f;
  for (const auto& c : colors)
    f.u8(c[0]).u8(c[1]).u8(c[2]).u8(0);
  return ppt_atom(0x07F0, f.bytes(), 1);
}
inline ByteVector slide(const std::vector<ByteVector>& children) {
  return ppt_container(0x03EE, children);
}
inline ByteVector main_master(const std::vector<ByteVector>& children) {
  return ppt_container(0x03F8, children);
}
inline ByteVector persist_atom(std::uint32_t persist_id, std::uint32_t slide_id) {
  // The slide id sits at byte 12 of a 20-byte body, after 8 bytes of zeros. A reader finds the
  // slide's offset by looking `persist_id` up in the persist directory.
  return ppt_atom(0x03F3, Fields().u32(persist_id).zeros(8).u32(slide_id).zeros(4).bytes());
}
inline ByteVector slide_list(std::uint16_t instance, const std::vector<ByteVector>& children) {
  // The instance tells the lists apart: PptDeck writes 1 for the masters and 0 for the slides.
  return ppt_container(0x0FF0, children, instance);
}
inline ByteVector document_atom(std::uint32_t width, std::uint32_t height) {
  // Sizes are in master units, 8 to a point: 5760 by 4320 is a slide of 720 by 540 points.
  return ppt_atom(0x03E9, Fields().u32(width).u32(height).zeros(32).bytes());
}
inline ByteVector font_collection(const std::vector<std::u16string>& names) {
  std::vector<ByteVector> atoms;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Fields f;
    // The name field has a fixed 64 bytes, so a name may have at most 32 UTF-16 units. The padding
    // is computed unsigned and would wrap for a longer one. A name of exactly 32 units has no
    // terminator inside the field.
    f.utf16(names[i]).zeros(64 - 2 * names[i].size()).zeros(4);
    atoms.push_back(art_record(0, static_cast<std::uint16_t>(i), 0x0FB7, f.bytes()));
  }
  return ppt_container(0x03F2, {ppt_container(0x07D5, atoms)});
}
// A PPDrawingGroup: default properties and the blip store entries.
inline ByteVector drawing_group(const Props& defaults, const std::vector<ByteVector>& store) {
  // The store's header carries the number of entries in its instance, while its body is the
  // entries end to end.
  ByteVector entries;
  for (const auto& e : store)
    entries.insert(entries.end(), e.begin(), e.end());
  return ppt_container(
      0x040B, {ppt_container(0xF000, {art_record(0, 0, 0xF006, Fields().zeros(16).bytes()),
                                      art_record(0xF, static_cast<std::uint16_t>(store.size()),
                                                 0xF001, entries),
                                      fopt_of(defaults)})});
}

// ----- the stream and its edits

struct PptStream {
  // Grows only at its end, so the offsets handed out by append() stay valid.
  ByteVector bytes;

  std::uint32_t append(const ByteVector& record) {
    // Taken before the insertion: the result is where the record's header begins, which is what
    // persist entries and edit atoms hold.
    const auto at = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), record.begin(), record.end());
    return at;
  }
  // A persist directory of (id, offset) entries and the UserEditAtom naming it; the edit's
  // offset.
  std::uint32_t edit(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries,
                     std::uint32_t document_ref, std::uint32_t last_edit) {
    Fields dir;
    // Each entry is written as a run of its own: the count 1 sits above bit 20 and the id below
    // it, so id 3 becomes 0x00100003. Ids need not be consecutive but must stay below 2^20.
    for (const auto& [id, offset] : entries)
      dir.u32(id | (1u << 20)).u32(offset);
    // The directory has to go in first, because the edit atom stores its offset. `last_edit` is
    // the offset of the previous edit, with 0 ending the chain.
    const std::uint32_t pd = append(ppt_atom(0x1772, dir.bytes()));
    return append(ppt_atom(0x0FF5, Fields()
                                       .u32(0)
                                       .u16(0)
                                       .u8(0)
                                       .u8(3)
                                       .u32(last_edit)
                                       .u32(pd)
                                       .u32(document_ref)
                                       .u32(100)
                                       .u16(1)
                                       .u16(0)
                                       .bytes()));
  }
};

// The current-user record naming the newest edit, with an empty user name.
inline ByteVector current_user(std::uint32_t edit_offset) {
  // `edit_offset` must be what PptStream::edit() returned. It is the reader's way into the chain
  // of edits.
  return ppt_atom(0x0FF6, Fields()
                              .u32(20)
                              .u32(0xE391C05F)
                              .u32(edit_offset)
                              .u16(0)
                              .u16(0x03F4)
                              .u8(3)
                              .u8(0)
                              .u16(0)
                              .u32(8)
                              .bytes());
}

// `shift` 12 (4096-byte sectors) for files of more than a few MiB.
inline ByteVector ppt_file(const ByteVector& stream, std::optional<ByteVector> user,
                           std::optional<ByteVector> pictures = std::nullopt,
                           std::uint32_t shift = 9) {
  using testing::CfbNode;
  // An absent optional leaves its stream out of the file altogether, while an empty vector still
  // creates a stream of no bytes.
  std::vector<CfbNode> nodes{CfbNode::stream(u"PowerPoint Document", stream)};
  if (user)
    nodes.push_back(CfbNode::stream(u"Current User", *user));
  if (pictures)
    nodes.push_back(CfbNode::stream(u"Pictures", *pictures));
  return testing::build_cfb(nodes, shift).bytes;
}

// A whole presentation: the document container (its own extra children first, then the master
// list and the slide list), the masters (persist ids 2, 3, ...; slide ids 0x80000000 + i) and
// the slides (persist ids after the masters; slide ids 256 + i), one edit naming all.
struct PptDeck {
  std::vector<ByteVector> document_children;
  std::vector<ByteVector> masters;
  std::vector<ByteVector> slides;
  // May be shorter than `slides`: the slides past its end get an entry without texts.
  std::vector<std::vector<ByteVector>> slide_texts; // outline texts of each slide entry
  std::optional<ByteVector> pictures;
  std::uint32_t sector_shift = 9;

  // The high bit keeps master ids apart from slide ids, which count up from 256.
  static constexpr std::uint32_t kFirstMasterId = 0x80000000;

  ByteVector stream(std::uint32_t* edit_offset = nullptr) const {
    // With one master and two slides the persist ids are 1 for the document, 2 for the master, 3
    // and 4 for the slides, whose slide ids are 256 and 257. The ids in the lists and those in the
    // directory are computed separately and must stay in step.
    PptStream s;
    std::vector<ByteVector> master_entries;
    for (std::size_t i = 0; i < masters.size(); ++i)
      master_entries.push_back(persist_atom(static_cast<std::uint32_t>(2 + i),
                                            kFirstMasterId + static_cast<std::uint32_t>(i)));
    std::vector<ByteVector> slide_entries;
    for (std::size_t i = 0; i < slides.size(); ++i) {
      slide_entries.push_back(persist_atom(static_cast<std::uint32_t>(2 + masters.size() + i),
                                           256 + static_cast<std::uint32_t>(i)));
      // The texts have to follow their own persist atom directly, since a text in the list belongs
      // to the last entry before it.
      if (i < slide_texts.size())
        slide_entries.insert(slide_entries.end(), slide_texts[i].begin(), slide_texts[i].end());
    }
    std::vector<ByteVector> doc = document_children;
    doc.push_back(slide_list(1, master_entries));
    doc.push_back(slide_list(0, slide_entries));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    // append() gives each offset as the record goes in, so the directory can only be written after
    // the document, the masters and the slides.
    entries.emplace_back(1, s.append(ppt_container(0x03E8, doc)));
    for (std::size_t i = 0; i < masters.size(); ++i)
      entries.emplace_back(static_cast<std::uint32_t>(2 + i), s.append(masters[i]));
    for (std::size_t i = 0; i < slides.size(); ++i)
      entries.emplace_back(static_cast<std::uint32_t>(2 + masters.size() + i), s.append(slides[i]));
    // The 1 names the document container by its persist id, and the 0 says that no earlier edit
    // exists.
    const std::uint32_t edit = s.edit(entries, 1, 0);
    if (edit_offset)
      *edit_offset = edit;
    return s.bytes;
  }

  ByteVector file() const {
    std::uint32_t edit = 0;
    // The edit's offset and the bytes come from one call, so the current-user record matches the
    // stream it is stored with.
    const ByteVector bytes = stream(&edit);
    return ppt_file(bytes, current_user(edit), pictures, sector_shift);
  }
};

} // namespace vemra::test
