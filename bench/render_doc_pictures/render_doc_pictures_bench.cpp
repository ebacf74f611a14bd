// Renders one .doc file to its preview page and times the parts: render_doc_pictures_bench FILE
// prints "read_ms X write_ms Y output_bytes B page_faults F", the whole reader (through
// render_file) and the page writer, and the fresh pages both touched; a reader that refuses the
// file prints read_ms -1. With --drawing it times the
// drawing layer alone instead, "drawing_ms Z pictures N": the streams, the drawing group, the
// shape anchors and their shapes, and the pictures of the descriptors in "/Data" (found before
// the clock starts), and the fresh pages it touched, "page_faults F". The two are separate runs so
// that the first's peak memory is the render's.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "formats/cfb.h"
#include "formats/word97_header.h"
#include "render/drawing/officeart.h"
#include "render/html/html.h"
#include "render/render.h"
#include "render/text/word97/word97_drawings.h"

namespace {

using namespace vemra;

constexpr std::uint32_t kPlcSpaMomPair = 40;
constexpr std::uint32_t kDggInfoPair = 50;

// The offsets of "/Data" that hold a picture descriptor header (68 bytes, a picture or
// shape-file mode) whose length stays inside the stream: where the picture characters of the
// inline pictures point (their character properties are the Word 97 reader's to read).
std::vector<std::uint64_t> descriptors_of(const std::vector<std::uint8_t>& file) {
  std::vector<std::uint64_t> offsets;
  auto cfb = formats::CompoundFile::open(file);
  if (!cfb)
    return offsets;
  const auto stream = cfb->stream_bytes("/Data");
  if (!stream)
    return offsets;
  const formats::Bytes data = stream->bytes();
  const formats::ByteReader reader(data);
  for (std::uint64_t offset = 0; offset + 8 <= data.size(); ++offset) {
    const std::uint32_t lcb = *reader.u32(offset);
    const std::uint16_t mode = *reader.u16(offset + 6);
    if (*reader.u16(offset + 4) != 68 || (mode != 0x64 && mode != 0x66) || lcb < 68 ||
        lcb > data.size() - offset)
      continue;
    offsets.push_back(offset);
    offset += lcb - 1;
  }
  return offsets;
}

// The drawing layer over the file, as the Word 97 reader runs it; the number of pictures shown.
std::size_t drawing_layer(const std::vector<std::uint8_t>& file,
                          const std::vector<std::uint64_t>& descriptor_offsets) {
  auto cfb = formats::CompoundFile::open(file);
  if (!cfb)
    return 0;
  const auto word_stream = cfb->stream_bytes("/WordDocument");
  if (!word_stream)
    return 0;
  const formats::Bytes word = word_stream->bytes();
  const formats::ByteReader reader(word);
  const auto fib = formats::read_word_fib(reader);
  const auto base = formats::word97_fc_lcb_base(reader);
  if (!fib || !base)
    return 0;
  const auto table_stream = cfb->stream_bytes(fib->which_table() ? "/1Table" : "/0Table");
  if (!table_stream)
    return 0;
  const formats::Bytes table = table_stream->bytes();
  // As the Word 97 reader does: "/Data" as the runs it lies in, only the pictures' parts read.
  auto data = cfb->stream_pieces("/Data");
  formats::StreamPieces data_stream = data ? std::move(*data) : formats::StreamPieces();
  render::DrawingGroup group;
  if (const auto pair = formats::word97_fc_lcb(reader, *base, kDggInfoPair); pair && pair->lcb) {
    if (const auto dgg = formats::ByteReader(table).bytes(pair->fc, pair->lcb))
      group = render::read_drawing_group(*dgg, word, render::kWordBlipCopyLimit);
  }
  std::vector<render::ShapeAnchor> anchors;
  if (const auto pair = formats::word97_fc_lcb(reader, *base, kPlcSpaMomPair); pair && pair->lcb)
    anchors = render::read_shape_anchors(table, pair->fc, pair->lcb).value_or(anchors);
  const render::RenderOptions options;
  std::vector<std::uint32_t> cps;
  for (const auto& anchor : anchors)
    cps.push_back(anchor.cp);
  render::Word97Drawings drawings(std::move(anchors), group, std::move(data_stream), {},
                                  options.max_picture_bytes);
  std::vector<render::Block> shown;
  for (std::uint32_t cp : cps) {
    if (auto shape = drawings.shape_at(cp))
      shown.push_back(std::move(*shape));
  }
  for (std::uint64_t offset : descriptor_offsets) {
    const auto result = drawings.picture_char(
        offset, true,
        render::PictureCharProps{true, static_cast<std::uint32_t>(offset), {}, false});
    if (result.picture)
      shown.emplace_back(std::move(*result.picture));
  }
  return shown.size();
}

} // namespace

int main(int argc, char** argv) {
  const bool drawing = argc == 3 && std::string_view(argv[1]) == "--drawing";
  if (argc != 2 && !drawing) {
    std::fprintf(stderr, "usage: render_doc_pictures_bench [--drawing] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  using Clock = std::chrono::steady_clock;
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  // Fresh pages cost much more than copying into them on a loaded or virtual machine: their
  // count is a figure that load does not change.
  const auto minor_faults = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  };
  if (!drawing) {
    // The render and its page alone, so the process's wall time and peak memory are theirs.
    double read_ms = -1, write_ms = 0;
    std::size_t output = 0;
    const long faults_before = minor_faults();
    const auto start = Clock::now();
    const auto doc = render::render_file(path, render::RenderOptions{});
    const auto read = Clock::now();
    if (doc) {
      read_ms = ms(read - start);
      const std::string page = render::to_html(*doc, {});
      write_ms = ms(Clock::now() - read);
      output = page.size();
    }
    // The reader thread's faults count too: they are the process's.
    std::printf("read_ms %.3f write_ms %.3f output_bytes %zu page_faults %ld\n", read_ms, write_ms,
                output, minor_faults() - faults_before);
    return 0;
  }
  // Read in one piece: a character-by-character read would cost more than the render.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto offsets = descriptors_of(bytes);
  const long faults_before = minor_faults();
  const auto drawing_start = Clock::now();
  const std::size_t pictures = drawing_layer(bytes, offsets);
  const double drawing_ms = ms(Clock::now() - drawing_start);
  const long faults = minor_faults() - faults_before;
  std::printf("drawing_ms %.3f pictures %zu page_faults %ld\n", drawing_ms, pictures, faults);
  return 0;
}
