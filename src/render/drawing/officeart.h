// The OfficeArt picture layer that both binary Office renderers call: the record walkers over the
// drawing records of Word 97-2003 and PowerPoint 97-2003 files, the blip store of a drawing
// group, and the decoding of one stored picture ("blip") into bytes a browser shows.
// Everything works on views of streams the caller holds in memory; nothing reads a file and no
// operation reports an error: a failure is "no result" and the caller shows nothing for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_buffer.h"
#include "formats/byte_reader.h"
#include "formats/office_records.h"
#include "render/model/document.h"

namespace vemra::render {

// ----- limits

// The nesting depth the Word 97 reader gives every recursive walker: containers are entered
// from depths 0 to 7, so records inside nine containers are not searched. Real drawings nest
// three or four deep; the bound keeps a hostile file from growing the stack.
inline constexpr std::size_t kWordDrawingDepthLimit = 8;
// Records listed by one flat walk, and slots of one blip store (100 000 each): far beyond any
// real drawing, and the bound on what a hostile record list can make the reader keep.
inline constexpr std::size_t kMaxOfficeArtRecords = 100'000;
inline constexpr std::size_t kMaxBlipSlots = 100'000;
// Shape-to-picture pairs kept from one drawing group.
inline constexpr std::size_t kMaxShapeBlips = 100'000;
// The largest blip the Word 97 reader takes from its blip store (16 MiB), and the slack the
// store allows above a caller's limit for the blip record's own header fields.
inline constexpr std::uint64_t kWordBlipCopyLimit = 0x1000000;
inline constexpr std::uint64_t kBlipCopySlack = 100;
// The distinct picture bytes one document may add to its preview in all (64 MiB); a picture
// shown by many shapes shares one buffer and counts once.
inline constexpr std::uint64_t kMaxDocumentPictureBytes = 0x4000000;

// ----- record types and properties

inline constexpr std::uint16_t kDggContainer = 0xF000;
inline constexpr std::uint16_t kBStoreContainer = 0xF001;
inline constexpr std::uint16_t kDgContainer = 0xF002;
inline constexpr std::uint16_t kSpContainer = 0xF004;
inline constexpr std::uint16_t kBlipStoreEntry = 0xF007; // FBSE
inline constexpr std::uint16_t kShapeRecord = 0xF00A;    // FSP: the body starts with the spid
inline constexpr std::uint16_t kPropertyTable = 0xF00B;  // FOPT
inline constexpr std::uint16_t kBlipEmf = 0xF01A;
inline constexpr std::uint16_t kBlipWmf = 0xF01B;
inline constexpr std::uint16_t kBlipPict = 0xF01C;
inline constexpr std::uint16_t kBlipJpeg = 0xF01D;
inline constexpr std::uint16_t kBlipPng = 0xF01E;
inline constexpr std::uint16_t kBlipDib = 0xF01F;
inline constexpr std::uint16_t kBlipLast = 0xF02A; // the end of the range that counts as blips

inline constexpr std::uint16_t kPropBlipIndex = 0x104; // pib: 1-based index into the blip store
inline constexpr std::uint16_t kPropFillColor = 0x181; // colour reference r, g, b, flags

// ----- values

// A found blip record: its type, its recInstance (which tells how many UIDs precede the data),
// and a view of its body inside the searched buffer, cut at the buffer's end.
struct BlipRef {
  std::uint16_t type = 0;
  std::uint16_t instance = 0;
  formats::Bytes data;
};

// A picture a browser can show. `mime` is one of the static texts "image/svg+xml",
// "image/jpeg", "image/png" and "image/bmp". The bytes are owned and immutable, so every Image
// made from one decoded picture shares them instead of holding a copy.
struct DecodedPicture {
  std::string_view mime;
  ImageBytes data;

  formats::Bytes bytes() const { return formats::Bytes(data.data(), data.size()); }
};

struct ShapeBlip {
  std::int32_t spid = 0;
  std::uint32_t pib = 0;
};

struct ShapeFill {
  std::uint32_t spid = 0;
  std::uint32_t fill = 0; // below 0x1000000: red in byte 0, green in byte 1, blue in byte 2
};

// The picture-related content of a drawing group. The blips are views into the two buffers
// given to read_drawing_group, which must outlive the group: a blip is never copied, so many
// store entries naming one region of the delay stream cost nothing.
struct DrawingGroup {
  std::vector<std::optional<formats::Bytes>> blips; // pib n is element n - 1; empty = unusable
  std::vector<ShapeBlip> shape_blips;               // in the order shape containers are met
  std::vector<ShapeFill> shape_fills;
};

// A picture with its display size in points.
struct SizedPicture {
  std::shared_ptr<const DecodedPicture> picture;
  float width = 1;
  float height = 1;
};

// ----- walkers

// The records lying one after another in `bytes` from offset 0, at most `max_records`: each
// whose 8-byte header fits, its body cut at the buffer's end (that record is then the last).
std::vector<formats::OfficeRecord> officeart_records(formats::Bytes bytes, std::size_t max_records);

// Depth-first search for the first blip record; FBSE bodies and containers are entered while
// the depth is below `depth_limit`. The result's view borrows from `bytes`.
std::optional<BlipRef> find_blip(formats::Bytes bytes, std::size_t depth_limit);
// The spid of the first shape record (FSP) found depth-first.
std::optional<std::uint32_t> find_shape_id(formats::Bytes bytes, std::size_t depth_limit);
// The value of property `id` (flags masked off) in the first property table that holds it.
std::optional<std::uint32_t> find_shape_prop(formats::Bytes bytes, std::uint16_t id,
                                             std::size_t depth_limit);
// The pib of a shape's records: its own property 0x104, else the pib the group pairs with its
// spid.
std::optional<std::uint32_t> shape_blip_index(formats::Bytes bytes, const DrawingGroup& group,
                                              std::size_t depth_limit);

// ----- pictures

// One blip as a picture, or nothing. `limit` is the caller's picture byte limit: raster data
// longer than it, or a compressed metafile inflating to more, gives nothing. EMF and WMF
// pictures become SVG; a DIB becomes a BMP file (nothing when its header sums do not fit 32
// bits); PICT, TIFF and the other kinds give nothing. With an `owner` that holds `data` unchanged
// while it lives, a JPEG or PNG picture views its bytes there instead of copying them.
std::optional<DecodedPicture> blip_to_image(std::uint16_t type, std::uint16_t instance,
                                            formats::Bytes data, std::uint64_t limit,
                                            const std::shared_ptr<const void>& owner = nullptr);

// The drawing group of a Word document: shape tables from the drawings after the DggContainer,
// blip store slots from the DggContainer's BStoreContainer. An entry whose blip lies in the delay
// stream views it there; a blip longer than copy_limit + 100 leaves its slot empty. Never fails:
// damaged data gives shorter lists.
DrawingGroup read_drawing_group(formats::Bytes dgg_info, formats::Bytes delay,
                                std::uint64_t copy_limit);

// The picture of store slot `pib` (1-based) at the given size, or nothing for pib 0, a pib
// beyond the store, an empty slot or a blip that does not decode.
std::optional<SizedPicture> blip_picture_by_index(const DrawingGroup& group, std::uint32_t pib,
                                                  float width, float height, std::uint64_t limit);

// A picture descriptor (PICF) of a Word "/Data" stream: where its picture data lies and the
// size it asks for, in points (each at least 1).
struct PicfLayout {
  formats::Bytes data;
  float width = 1;
  float height = 1;
};
// The descriptor at `offset`: nothing when its 36 bytes, or the start of its data, do not lie
// in the stream.
std::optional<PicfLayout> read_picf(formats::Bytes stream, std::uint64_t offset);
// The picture of the descriptor at `offset`: a blip inside its data, else the store picture its
// shape names.
std::optional<SizedPicture> picf_picture(formats::Bytes stream, std::uint64_t offset,
                                         std::uint64_t limit, const DrawingGroup& group);

// The display size of a picture descriptor's goal and scale fields, in points: goal × scale /
// 1000 / 20, at least 1 (1 when not a number).
float picf_extent(std::int16_t goal, std::uint16_t scale);

// ----- per-document picture store

// Blips compared byte for byte against one found by its key before the store gives up sharing
// it: equal keys of different content are rare in real files, and the bound keeps a hostile
// file of many look-alike blips from making every look-up compare against all the others.
inline constexpr std::size_t kMaxBlipKeyCompares = 8;

// The pictures of one document, decoded once and shared by every shape and picture character
// that names them, and the byte total the document has added to its preview. Equal blips (the
// same kind and bytes, wherever they are stored) become one picture, so a file that stores one
// picture many times holds it once. The group and the streams it views must outlive the store.
class PictureStore {
public:
  PictureStore(const DrawingGroup& group, std::uint64_t picture_limit, std::size_t depth_limit);

  const DrawingGroup& group() const { return *group_; }
  std::uint64_t picture_limit() const { return limit_; }
  std::size_t depth_limit() const { return depth_limit_; }

  // The decoded picture of store slot `pib`, decoded on first use; null when it cannot be shown.
  std::shared_ptr<const DecodedPicture> by_index(std::uint32_t pib);
  // The same, charged to the picture total as it is decoded: a raster blip larger than what the
  // total has left is refused before it is copied, and a picture the total refuses is not kept
  // (null, now and for every later use). A store used this way charges every picture it keeps,
  // so it holds no more than the total; slots viewing one range of bytes share one picture.
  std::shared_ptr<const DecodedPicture> admitted_by_index(std::uint32_t pib);
  // The picture of the descriptor at `offset` of the "/Data" stream, decoded on first use.
  std::optional<SizedPicture> by_descriptor(formats::Bytes data_stream, std::uint64_t offset);
  // The same for a caller that holds the stream in pieces: `region` is the stream from the
  // descriptor on (at least its first max(36, lcb) bytes, where the stream has them), inside
  // `owner` when one is given (see by_blip).
  std::optional<SizedPicture>
  by_descriptor_region(formats::Bytes region, std::uint64_t offset,
                       const std::shared_ptr<const ByteBuffer>& owner = nullptr);
  // The picture of a descriptor met before, or null when it was not.
  const std::optional<SizedPicture>* known_descriptor(std::uint64_t offset) const;
  // The picture of one found blip, shared with every equal blip decoded before. A new blip that
  // lies in `owner`, a buffer no one changes any more, is kept by the store through it, whether
  // or not it gives a picture, and its picture views it there when it is most of the buffer (so
  // a document never holds much more than its pictures); otherwise its picture is a copy.
  // Without an owner the caller keeps the blip's bytes.
  std::shared_ptr<const DecodedPicture>
  by_blip(const BlipRef& blip, const std::shared_ptr<const ByteBuffer>& owner = nullptr);

  // The first pib paired with `spid` in the group's shape table (an index built once).
  std::optional<std::uint32_t> pib_of_shape(std::int32_t spid) const;
  // The first fill colour the group gives `spid`.
  std::optional<std::uint32_t> fill_of_shape(std::uint32_t spid) const;

  // Charges the pictures' bytes to the document's picture total, each buffer once however many
  // times it is shown: false, and nothing charged, when the total would pass
  // kMaxDocumentPictureBytes (the pictures are then left out).
  bool admit(const ImageBytes& picture) { return admit(std::span(&picture, 1)); }
  bool admit(std::span<const ImageBytes> pictures);
  std::uint64_t total() const { return total_; }
  // The bytes of the decoded pictures the store keeps.
  std::uint64_t held_bytes() const { return held_; }

private:
  // What finds equal blips: kind, length and the first 16 bytes (the blip's own UID).
  struct BlipKey {
    std::uint16_t type = 0;
    std::uint16_t instance = 0;
    std::uint64_t size = 0;
    std::array<std::uint8_t, 16> uid{};
    auto operator<=>(const BlipKey&) const = default;
  };
  struct KnownBlip {
    formats::Bytes data;
    std::shared_ptr<const ByteBuffer> owner; // what holds `data`, when the store keeps it
    std::shared_ptr<const DecodedPicture> picture;
  };
  std::shared_ptr<const DecodedPicture> decode(formats::Bytes blip, bool charged);
  // by_index and admitted_by_index: the slot's picture, decoded (and charged) on first use.
  std::shared_ptr<const DecodedPicture> indexed(std::uint32_t pib, bool charged);
  std::shared_ptr<const DecodedPicture> find_or_decode(const BlipRef& blip,
                                                       const std::shared_ptr<const ByteBuffer>& owner,
                                                       bool charged);

  const DrawingGroup* group_;
  std::uint64_t limit_;
  std::size_t depth_limit_;
  std::vector<std::optional<std::shared_ptr<const DecodedPicture>>> by_index_;
  std::map<std::pair<const std::uint8_t*, std::size_t>, std::shared_ptr<const DecodedPicture>>
      by_view_;
  std::map<BlipKey, std::vector<KnownBlip>> by_content_;
  std::map<std::uint64_t, std::optional<SizedPicture>> by_descriptor_;
  std::map<std::int32_t, std::uint32_t> pib_by_spid_;
  std::map<std::uint32_t, std::uint32_t> fill_by_spid_;
  // Buffers charged already, held so that no address is reused while it is here.
  std::map<const std::uint8_t*, ImageBytes> admitted_;
  std::uint64_t total_ = 0;
  std::uint64_t held_ = 0;
};

} // namespace vemra::render
