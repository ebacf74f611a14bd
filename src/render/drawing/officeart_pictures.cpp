// One stored OfficeArt picture as bytes a browser shows, the picture descriptors of the Word
// "/Data" stream, and the per-document store that decodes each picture once.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fresh_pages.h"
#include "render/drawing/bitmap.h"
#include "render/drawing/metafile.h"
#include "render/drawing/officeart.h"

namespace vemra::render {

namespace {

using formats::ByteReader;
using formats::Bytes;

constexpr std::uint64_t kUidBytes = 16;
// Instances whose blips carry a second UID before the data.
constexpr std::uint16_t kEmfTwoUids = 0x3D5;
constexpr std::uint16_t kWmfTwoUids = 0x217;
constexpr std::uint16_t kJpegTwoUids = 0x46B;
constexpr std::uint16_t kJpegCmykTwoUids = 0x6E3;
constexpr std::uint16_t kPngTwoUids = 0x6E1;
constexpr std::uint16_t kDibTwoUids = 0x7A9;
// The metafile header after the UIDs: cbSize, rcBounds, ptSize, cbSave, compression, filter.
constexpr std::uint64_t kMetafileHeaderBytes = 34;
constexpr std::uint64_t kMetafileSavedAt = 28;
constexpr std::uint64_t kMetafileCompressionAt = 32;
constexpr std::uint8_t kMetafileDeflate = 0; // any other value: stored as it stands
// Raster blips: one tag byte after the UIDs.
constexpr std::uint64_t kRasterTagBytes = 1;

// The picture descriptor (PICF) fields.
constexpr std::uint64_t kPicfBytes = 36;
constexpr std::uint64_t kPicfHeaderAt = 4;
constexpr std::uint64_t kPicfModeAt = 6;
constexpr std::uint64_t kPicfGoalXAt = 28;
constexpr std::uint64_t kPicfGoalYAt = 30;
constexpr std::uint64_t kPicfScaleXAt = 32;
constexpr std::uint64_t kPicfScaleYAt = 34;
constexpr std::uint16_t kPicfShapeFile = 0x66; // a name precedes the picture data

constexpr std::string_view kSvgMime = "image/svg+xml";
constexpr std::string_view kJpegMime = "image/jpeg";
constexpr std::string_view kPngMime = "image/png";
constexpr std::string_view kBmpMime = "image/bmp";

// A zlib stream inflated whole, or nothing when it is damaged, ends early or inflates to more
// than `limit` bytes. The output grows as it is produced, never to the limit up front.
std::optional<std::vector<std::uint8_t>> inflate_limited(Bytes stored, std::uint64_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  constexpr std::size_t kStep = 64 * 1024;
  // zlib counts in 32 bits: the input goes in pieces.
  constexpr std::size_t kInputPiece = 1u << 30;
  std::size_t fed = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.avail_in == 0 && fed < stored.size()) {
      const std::size_t n = std::min(kInputPiece, stored.size() - fed);
      stream.next_in = const_cast<Bytef*>(stored.data() + fed);
      stream.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    // One byte beyond the limit is room enough to tell "too long" apart.
    const std::uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
    const std::uint64_t room = cap - std::min<std::uint64_t>(out.size(), cap);
    if (room == 0)
      break;
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, room));
    const std::size_t had = out.size();
    out.resize(had + step);
    stream.next_out = out.data() + had;
    stream.avail_out = static_cast<uInt>(step);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(had + (step - stream.avail_out));
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && fed >= stored.size())
      break; // the input ended before the stream did
    if (status == Z_BUF_ERROR)
      status = Z_OK;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END || out.size() > limit)
    return std::nullopt;
  return out;
}

std::optional<DecodedPicture> metafile_picture(std::uint16_t type, std::uint16_t instance,
                                               Bytes data, std::uint64_t limit) {
  const bool emf = type == kBlipEmf;
  const std::uint64_t uids = instance == (emf ? kEmfTwoUids : kWmfTwoUids) ? 2 : 1;
  const std::uint64_t header_at = uids * kUidBytes;
  const std::uint64_t start = header_at + kMetafileHeaderBytes;
  const ByteReader reader(data);
  if (data.size() < start)
    return std::nullopt;
  const std::uint64_t saved =
      std::min<std::uint64_t>(*reader.u32(header_at + kMetafileSavedAt), data.size());
  const auto stored = reader.bytes(start, saved);
  if (!stored)
    return std::nullopt;
  std::optional<std::vector<std::uint8_t>> inflated;
  Bytes metafile = *stored;
  if (*reader.u8(header_at + kMetafileCompressionAt) == kMetafileDeflate) {
    inflated = inflate_limited(*stored, limit);
    if (!inflated)
      return std::nullopt;
    metafile = *inflated;
  }
  auto svg = emf ? emf_to_svg(metafile) : wmf_to_svg(metafile);
  if (!svg)
    return std::nullopt;
  return DecodedPicture{kSvgMime, std::vector<std::uint8_t>(svg->begin(), svg->end())};
}

// A raster picture's bytes in a buffer of their own. A large one is fresh memory filled whole:
// its pages are taken at once instead of faulting one by one as they are copied.
std::vector<std::uint8_t> picture_copy(Bytes bytes) {
  std::vector<std::uint8_t> copy;
  copy.reserve(bytes.size());
  prepare_fresh_pages(copy.data(), copy.capacity());
  copy.assign(bytes.begin(), bytes.end());
  return copy;
}

// The bytes after the UIDs and the tag byte of a raster blip, or nothing.
std::optional<Bytes> raster_bytes(Bytes data, bool two_uids, std::uint64_t limit) {
  const std::uint64_t uid_bytes = (two_uids ? 2 : 1) * kUidBytes;
  if (data.size() <= uid_bytes || data.size() > limit)
    return std::nullopt;
  return data.subspan(static_cast<std::size_t>(uid_bytes + kRasterTagBytes));
}

} // namespace

std::optional<DecodedPicture> blip_to_image(std::uint16_t type, std::uint16_t instance, Bytes data,
                                            std::uint64_t limit,
                                            const std::shared_ptr<const void>& owner) {
  switch (type) {
  case kBlipEmf:
  case kBlipWmf:
    return metafile_picture(type, instance, data, limit);
  case kBlipJpeg:
  case kBlipPng: {
    const bool two = type == kBlipJpeg ? instance == kJpegTwoUids || instance == kJpegCmykTwoUids
                                       : instance == kPngTwoUids;
    const auto bytes = raster_bytes(data, two, limit);
    if (!bytes)
      return std::nullopt;
    const std::string_view mime = type == kBlipJpeg ? kJpegMime : kPngMime;
    if (owner)
      return DecodedPicture{mime, ImageBytes(owner, bytes->data(), bytes->size())};
    return DecodedPicture{mime, picture_copy(*bytes)};
  }
  case kBlipDib: {
    const auto bytes = raster_bytes(data, instance == kDibTwoUids, limit);
    if (!bytes)
      return std::nullopt;
    auto bmp = dib_to_bmp(*bytes);
    if (!bmp)
      return std::nullopt; // header sums beyond 32 bits: damage
    return DecodedPicture{kBmpMime, std::move(*bmp)};
  }
  default: // PICT, TIFF, CMYK JPEG and the rest of the blip range
    return std::nullopt;
  }
}

std::optional<SizedPicture> blip_picture_by_index(const DrawingGroup& group, std::uint32_t pib,
                                                  float width, float height, std::uint64_t limit) {
  if (pib == 0 || pib > group.blips.size() || !group.blips[pib - 1])
    return std::nullopt;
  const auto blip = find_blip(*group.blips[pib - 1], kWordDrawingDepthLimit);
  if (!blip)
    return std::nullopt;
  auto picture = blip_to_image(blip->type, blip->instance, blip->data, limit);
  if (!picture)
    return std::nullopt;
  return SizedPicture{std::make_shared<const DecodedPicture>(std::move(*picture)), width, height};
}

float picf_extent(std::int16_t goal, std::uint16_t scale) {
  const float points = static_cast<float>(goal) * static_cast<float>(scale) / 1000.0f / 20.0f;
  if (std::isnan(points) || points < 1.0f)
    return 1.0f;
  return points;
}

std::optional<PicfLayout> read_picf(Bytes stream, std::uint64_t offset) {
  const ByteReader reader(stream);
  if (!reader.has(offset, kPicfBytes))
    return std::nullopt;
  const std::uint32_t lcb = *reader.u32(offset);
  std::uint64_t start = offset + *reader.u16(offset + kPicfHeaderAt);
  if (*reader.u16(offset + kPicfModeAt) == kPicfShapeFile) {
    const auto name_length = reader.u8(start);
    if (!name_length)
      return std::nullopt;
    start += 1 + *name_length;
  }
  const std::uint64_t end = std::min<std::uint64_t>(reader.size(), offset + lcb);
  if (start > end)
    return std::nullopt;
  PicfLayout layout;
  layout.data =
      stream.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  layout.width =
      picf_extent(*reader.i16(offset + kPicfGoalXAt), *reader.u16(offset + kPicfScaleXAt));
  layout.height =
      picf_extent(*reader.i16(offset + kPicfGoalYAt), *reader.u16(offset + kPicfScaleYAt));
  return layout;
}

std::optional<SizedPicture> picf_picture(Bytes stream, std::uint64_t offset, std::uint64_t limit,
                                         const DrawingGroup& group) {
  const auto layout = read_picf(stream, offset);
  if (!layout)
    return std::nullopt;
  if (const auto blip = find_blip(layout->data, kWordDrawingDepthLimit)) {
    auto picture = blip_to_image(blip->type, blip->instance, blip->data, limit);
    if (!picture)
      return std::nullopt;
    return SizedPicture{std::make_shared<const DecodedPicture>(std::move(*picture)), layout->width,
                        layout->height};
  }
  const auto pib = shape_blip_index(layout->data, group, kWordDrawingDepthLimit);
  if (!pib)
    return std::nullopt;
  return blip_picture_by_index(group, *pib, layout->width, layout->height, limit);
}

// ----- PictureStore

PictureStore::PictureStore(const DrawingGroup& group, std::uint64_t picture_limit,
                           std::size_t depth_limit)
    : group_(&group), limit_(picture_limit), depth_limit_(depth_limit),
      by_index_(group.blips.size()) {
  // The first pair of each spid decides, as a search from the front would.
  for (const auto& entry : group.shape_blips)
    pib_by_spid_.emplace(entry.spid, entry.pib);
  for (const auto& entry : group.shape_fills)
    fill_by_spid_.emplace(entry.spid, entry.fill);
}

std::shared_ptr<const DecodedPicture> PictureStore::decode(Bytes slot, bool charged) {
  const auto blip = find_blip(slot, depth_limit_);
  if (!blip)
    return nullptr;
  return find_or_decode(*blip, nullptr, charged);
}

std::shared_ptr<const DecodedPicture>
PictureStore::by_blip(const BlipRef& blip, const std::shared_ptr<const ByteBuffer>& owner) {
  return find_or_decode(blip, owner, false);
}

std::shared_ptr<const DecodedPicture>
PictureStore::find_or_decode(const BlipRef& blip, const std::shared_ptr<const ByteBuffer>& owner,
                             bool charged) {
  BlipKey key{blip.type, blip.instance, blip.data.size(), {}};
  std::copy_n(blip.data.begin(), std::min(key.uid.size(), blip.data.size()), key.uid.begin());
  auto& known = by_content_[key];
  for (std::size_t i = 0; i < std::min(known.size(), kMaxBlipKeyCompares); ++i) {
    const Bytes other = known[i].data;
    if (other.data() == blip.data.data() ||
        std::equal(other.begin(), other.end(), blip.data.begin()))
      return known[i].picture;
  }
  // A raster picture is its blip less at most the UIDs and the tag byte: one that cannot fit
  // what the total has left is refused before it is copied.
  const bool raster = blip.type == kBlipJpeg || blip.type == kBlipPng || blip.type == kBlipDib;
  if (charged && raster && blip.data.size() > kMaxDocumentPictureBytes - total_ + kBlipCopySlack) {
    known.push_back({blip.data, nullptr, nullptr});
    return nullptr;
  }
  const bool view = owner && blip.data.size() >= owner->size() / 2;
  auto picture = blip_to_image(blip.type, blip.instance, blip.data, limit_,
                               view ? owner : std::shared_ptr<const void>());
  std::shared_ptr<const DecodedPicture> shared;
  if (picture && (!charged || admit(picture->data))) {
    shared = std::make_shared<const DecodedPicture>(std::move(*picture));
    held_ += shared->data.size();
  }
  // Kept with its owner even when it gave no picture: later blips of its key are compared with
  // these bytes, so the buffer must not be reused or freed under them.
  known.push_back({blip.data, owner, shared});
  return shared;
}

std::shared_ptr<const DecodedPicture> PictureStore::by_index(std::uint32_t pib) {
  return indexed(pib, false);
}

std::shared_ptr<const DecodedPicture> PictureStore::admitted_by_index(std::uint32_t pib) {
  return indexed(pib, true);
}

std::shared_ptr<const DecodedPicture> PictureStore::indexed(std::uint32_t pib, bool charged) {
  if (pib == 0 || pib > by_index_.size())
    return nullptr;
  auto& cached = by_index_[pib - 1];
  if (!cached) {
    const auto& slot = group_->blips[pib - 1];
    if (!slot) {
      cached = nullptr;
    } else {
      auto [shared, added] = by_view_.try_emplace({slot->data(), slot->size()}, nullptr);
      if (added)
        shared->second = decode(*slot, charged);
      cached = shared->second;
    }
  }
  return *cached;
}

std::optional<SizedPicture> PictureStore::by_descriptor(Bytes data_stream, std::uint64_t offset) {
  if (const auto* known = known_descriptor(offset))
    return *known;
  if (offset > data_stream.size()) {
    by_descriptor_.emplace(offset, std::nullopt);
    return std::nullopt;
  }
  return by_descriptor_region(data_stream.subspan(static_cast<std::size_t>(offset)), offset);
}

const std::optional<SizedPicture>* PictureStore::known_descriptor(std::uint64_t offset) const {
  const auto found = by_descriptor_.find(offset);
  return found == by_descriptor_.end() ? nullptr : &found->second;
}

std::optional<SizedPicture>
PictureStore::by_descriptor_region(Bytes region, std::uint64_t offset,
                                   const std::shared_ptr<const ByteBuffer>& owner) {
  if (const auto* known = known_descriptor(offset))
    return *known;
  std::optional<SizedPicture> result;
  if (const auto layout = read_picf(region, 0)) {
    if (const auto blip = find_blip(layout->data, depth_limit_)) {
      if (auto picture = by_blip(*blip, owner))
        result = SizedPicture{std::move(picture), layout->width, layout->height};
    } else {
      std::optional<std::uint32_t> pib =
          find_shape_prop(layout->data, kPropBlipIndex, depth_limit_);
      if (!pib) {
        if (const auto spid = find_shape_id(layout->data, depth_limit_))
          pib = pib_of_shape(static_cast<std::int32_t>(*spid));
      }
      if (pib) {
        if (auto picture = by_index(*pib))
          result = SizedPicture{std::move(picture), layout->width, layout->height};
      }
    }
  }
  by_descriptor_.emplace(offset, result);
  return result;
}

std::optional<std::uint32_t> PictureStore::pib_of_shape(std::int32_t spid) const {
  const auto found = pib_by_spid_.find(spid);
  if (found == pib_by_spid_.end())
    return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> PictureStore::fill_of_shape(std::uint32_t spid) const {
  const auto found = fill_by_spid_.find(spid);
  if (found == fill_by_spid_.end())
    return std::nullopt;
  return found->second;
}

bool PictureStore::admit(std::span<const ImageBytes> pictures) {
  // Each new buffer once, also when the list names it twice.
  std::vector<const ImageBytes*> fresh;
  std::uint64_t bytes = 0;
  for (const ImageBytes& picture : pictures) {
    if (picture.empty() || admitted_.contains(picture.data()) ||
        std::any_of(fresh.begin(), fresh.end(),
                    [&](const ImageBytes* seen) { return seen->shares(picture); }))
      continue;
    fresh.push_back(&picture);
    bytes += picture.size();
  }
  if (bytes > kMaxDocumentPictureBytes - total_)
    return false;
  total_ += bytes;
  for (const ImageBytes* picture : fresh)
    admitted_.emplace(picture->data(), *picture);
  return true;
}

} // namespace vemra::render
