// Drawings of Word 97-2003 documents: floating shapes anchored at a character of the text
// (character 8, described by the shape-anchor table and the OfficeArt drawing group) and inline
// pictures at a picture character (character 1, whose character properties point at a picture
// descriptor in the "/Data" stream or at an embedded object's printed EMF picture).
//
// How the Word 97 reader and its story builder use it:
//  - reading: `read_shape_anchors` on the table stream with pair 40 (fcPlcSpaMom, lcbPlcSpaMom);
//    `read_plc_positions` with element size 22 for the text-box stories (pair 56) and 0 for the
//    header stories; `read_drawing_group` (render/drawing/officeart.h) for pair 50;
//  - once per document, after those: one Word97Drawings over the anchors, the drawing group, the
//    "/Data" stream, the object prints and the picture limit; `set_textbox_blocks` once the
//    text-box stories are built (until then no shape shows a text box, so none holds another);
//  - character 8 at CP c: `shape_at(c)`; with a shape, close the open run, then a Frame joins the
//    paragraph's anchored frames and an Image its anchored pictures;
//  - character 1 at CP c: close the open run, then `picture_char(c, c is the story's first
//    character, the covering run's properties)`; its picture joins the anchored pictures, its
//    placeholder run the paragraph's runs;
//  - a mark-13 paragraph while the story has produced nothing yet (no block, and the table
//    builder empty): `place_first_frames(anchored frames, top margin of the page)`.
// The drawing group, the streams and the text-box blocks must outlive the Word97Drawings.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/byte_buffer.h"
#include "formats/byte_reader.h"
#include "formats/cfb.h"
#include "render/drawing/officeart.h"
#include "render/model/document.h"

namespace vemra::render {

// Anchors read from one shape-anchor table: real documents hold a few hundred.
inline constexpr std::size_t kMaxShapeAnchors = 5000;
// Shapes and inline pictures one document shows in all, across every story (header stories
// are built once per section and may repeat the same characters).
inline constexpr std::size_t kMaxDocumentShapes = 10'000;
// What one document may copy out of its text boxes in all: a text box shown by many anchors is
// one copy each, and these keep their sum to the size of one long flow (its block budget, and
// 4 194 304 characters of up to four bytes). Pictures inside share the text box's bytes: they
// count towards the picture total once.
inline constexpr std::uint64_t kMaxTextBoxCopyBlocks = 200'000;
inline constexpr std::uint64_t kMaxTextBoxCopyTextBytes = 16u << 20;

// The FSPA flags read here.
inline constexpr std::uint16_t kAnchorBelowText = 0x4000; // fBelowText

// One record of the shape-anchor table, with the CP it is anchored at. Lengths are twips.
struct ShapeAnchor {
  std::uint32_t cp = 0;
  std::int32_t spid = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::uint16_t flags = 0;   // fHdr, bx (bits 1-2), by (3-4), wr (5-8), ..., fBelowText (14)
  std::int32_t text_box = 0; // 1-based text-box story; 0 or less: none
};

// The anchors of the table at [fc, fc + lcb) of the table stream, in table order, at most
// kMaxShapeAnchors; damaged records are skipped. None when the table lies beyond the stream.
std::optional<std::vector<ShapeAnchor>> read_shape_anchors(formats::Bytes table, std::uint64_t fc,
                                                           std::uint64_t lcb);

// The CPs of a PLC whose data elements are `element_size` bytes; none for fewer than 4 bytes
// or CPs that go backwards.
std::optional<std::vector<std::uint32_t>> read_plc_positions(formats::Bytes plc,
                                                             std::uint64_t element_size);

// One embedded object's printed picture: its number and its EMF bytes (an "EPRINT" stream).
struct ObjectPrintView {
  std::uint32_t number = 0;
  formats::Bytes emf;
};

// The character properties of the run covering a picture character.
struct PictureCharProps {
  bool has_run = false;                          // a character run covers the character
  std::optional<std::uint32_t> picture_location; // sprmCPicLocation: a descriptor in "/Data"
  std::optional<std::uint32_t> object_location;  // sprmCObjLocation: an embedded object
  bool data = false;                             // sprmCFData: the character is not a picture
};

// What a picture character shows: a picture for the anchored pictures, the "[picture]" run for
// the paragraph's runs, or neither.
struct PictureCharResult {
  std::optional<Image> picture;
  std::optional<Run> placeholder;
};

// The drawings of one document: decoded pictures, text-box copies and the budgets are shared by
// every story of the document.
class Word97Drawings {
public:
  // `data_stream` may be bytes held whole: they are one run.
  Word97Drawings(std::vector<ShapeAnchor> anchors, const DrawingGroup& group,
                 formats::StreamPieces data_stream, std::vector<ObjectPrintView> object_prints,
                 std::uint64_t picture_limit);

  // The block lists of the text-box stories, in text-box order.
  void set_textbox_blocks(const std::vector<std::vector<Block>>* textbox_blocks) {
    textbox_blocks_ = textbox_blocks;
  }

  // The shape anchored at `cp` (a Frame or an Image), or nothing.
  std::optional<Block> shape_at(std::uint64_t cp);

  // The picture character at `cp`.
  PictureCharResult picture_char(std::uint64_t cp, bool first_of_story,
                                 const PictureCharProps& props);

  // Shapes and inline pictures shown so far, and the picture bytes they added.
  std::size_t shapes_shown() const { return shown_; }
  const PictureStore& pictures() const { return store_; }

private:
  enum class ShapeKind { None, TextBox, Picture, Fill };
  const ShapeAnchor* anchor_at(std::uint64_t cp) const;
  ShapeKind kind_of(const ShapeAnchor& anchor);
  std::optional<Image> admit_picture(const DecodedPicture& picture, float width, float height);
  std::optional<Image> object_picture(const PictureCharProps& props);
  struct CopyCost {
    std::uint64_t blocks = 0;
    std::uint64_t text_bytes = 0;
    std::vector<ImageBytes> pictures; // charged once each, shared with the text box
  };
  static CopyCost copy_cost(const std::vector<Block>& blocks);
  // Charges one copy of text box `index` to the budgets: false, and nothing charged, when it
  // does not fit.
  bool admit_textbox(std::size_t index);
  // The bytes [offset, offset + length) of "/Data": in place where they lie in one run of the
  // file in memory, else put together (or read) and kept; nothing past the stream's end.
  std::optional<formats::Bytes> data_bytes(std::uint64_t offset, std::uint64_t length);
  // "/Data" put together whole, once; false when it cannot be read whole.
  bool join_whole_data();
  // The length of what the descriptor at `offset` is read from: max(36, its lcb) bytes, cut at
  // the stream's end; nothing past the end.
  std::optional<std::uint64_t> descriptor_length(std::uint64_t offset);
  // The picture of the descriptor at `offset`, read in place where it lies in one run of the
  // file in memory, else from a scratch copy (read from the file's source, or put together from
  // two runs) that is kept only when the store holds a view of it.
  std::optional<SizedPicture> descriptor_picture(std::uint64_t offset);

  std::vector<ShapeAnchor> anchors_;
  std::vector<std::pair<std::uint32_t, std::size_t>> by_cp_; // (cp, anchor index), sorted
  PictureStore store_;
  formats::StreamPieces data_;
  // Parts of "/Data" put together because they span two runs or were read from the file's
  // source, kept here or by the picture store; past the stream's size in all, the whole stream
  // is put together once instead.
  std::deque<ByteBuffer> joined_;
  std::uint64_t joined_bytes_ = 0;
  std::shared_ptr<ByteBuffer> whole_data_;
  bool whole_data_failed_ = false;
  // Reused for descriptors that are not in place: a picture met before is only compared, so its
  // copy need not stay, and a reused buffer costs no fresh memory. A new picture's bytes stay
  // with the store and the picture, which view them there.
  std::shared_ptr<ByteBuffer> scratch_;
  std::vector<ObjectPrintView> prints_;
  std::map<std::size_t, std::shared_ptr<const DecodedPicture>> print_pictures_;
  const std::vector<std::vector<Block>>* textbox_blocks_ = nullptr;
  std::map<std::size_t, CopyCost> textbox_costs_;
  CopyCost copied_;
  std::size_t shown_ = 0;
};

// The first-paragraph rule: every absolute frame measured from its paragraph is measured from
// the page instead, moved down by the page's top margin (a story's first paragraph is taken to
// start there).
void place_first_frames(std::vector<Block>& frames, float top_margin);

// The italic "[picture]" run of a picture that cannot be shown.
Run picture_placeholder_run();

} // namespace vemra::render
