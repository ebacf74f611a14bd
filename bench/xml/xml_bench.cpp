// Throughput of the XML pull tokenizer on a generated worksheet part (VEMRA_BENCH_MB, default
// 256 MB): in memory, streamed from memory in 64 KiB chunks, and streamed out of a deflated ZIP
// part (inflating included), and streamed from a generator (time includes making the rows).
// Reported as bytes per second of XML; the streamed readers hold only their buffer, whatever the
// part's size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/byte_source.h"
#include "formats/xml_reader.h"
#include "formats/zip.h"
#include "formats/zip_builder.h"

namespace {

using namespace vemra::formats;

std::size_t wanted_bytes() {
  const char* mb = std::getenv("VEMRA_BENCH_MB");
  return static_cast<std::size_t>(mb ? std::atoi(mb) : 256) << 20;
}

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1:J999999\"/><sheetData>";
constexpr std::string_view kTail = "</sheetData></worksheet>";

// One row of ten cells as a spreadsheet application writes them: shared strings, numbers, styles.
void append_row(std::string& s, std::size_t row) {
  const std::string r = std::to_string(row);
  s += "<row r=\"" + r + "\" spans=\"1:10\">";
  for (char col = 'A'; col <= 'J'; ++col) {
    s += "<c r=\"";
    s += col;
    s += r;
    if (col % 2) {
      s += "\" t=\"s\"><v>" + std::to_string((row * 7 + col) % 5000) + "</v></c>";
    } else {
      s += "\" s=\"3\"><v>" + std::to_string(row) + ".25</v></c>";
    }
  }
  s += "</row>";
}

const std::string& worksheet() {
  static const std::string xml = [] {
    std::string s(kHead);
    const std::size_t want = wanted_bytes();
    s.reserve(want + 4096);
    for (std::size_t row = 1; s.size() < want; ++row)
      append_row(s, row);
    s += kTail;
    return s;
  }();
  return xml;
}

// The same worksheet made row by row as it is read, so that nothing holds the document: run this
// benchmark alone to see the streamed reader's own peak memory.
class GeneratedWorksheet final : public ByteSource {
public:
  vemra::expected<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override {
    while (pending_.size() - at_ < buffer.size() && !done_) {
      pending_.erase(0, at_);
      at_ = 0;
      if (row_ == 0)
        pending_ += kHead;
      if (made_ >= wanted_bytes()) {
        pending_ += kTail;
        done_ = true;
        break;
      }
      const std::size_t before = pending_.size();
      append_row(pending_, ++row_);
      made_ += pending_.size() - before;
    }
    const std::size_t n = std::min(buffer.size(), pending_.size() - at_);
    std::memcpy(buffer.data(), pending_.data() + at_, n);
    at_ += n;
    total_ += n;
    return n;
  }
  std::size_t total() const { return total_; }

private:
  std::string pending_;
  std::size_t at_ = 0, row_ = 0, made_ = 0, total_ = 0;
  bool done_ = false;
};

std::size_t drain(XmlReader& reader) {
  std::size_t events = 0;
  while (true) {
    const XmlEvent& e = reader.next();
    if (e.kind == XmlEventKind::EndOfDocument)
      return events;
    if (e.kind == XmlEventKind::Error)
      std::abort();
    ++events;
  }
}

void InMemory(benchmark::State& state) {
  const std::string& xml = worksheet();
  for (auto _ : state) {
    XmlReader reader(xml);
    benchmark::DoNotOptimize(drain(reader));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

void StreamedChunks(benchmark::State& state) {
  const std::string& xml = worksheet();
  for (auto _ : state) {
    MemorySource source(as_bytes(xml));
    XmlReader reader(source);
    benchmark::DoNotOptimize(drain(reader));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

void StreamedFromZip(benchmark::State& state) {
  const std::string& xml = worksheet();
  static const std::vector<std::uint8_t> zip =
      vemra::testing::build_zip({{"xl/worksheets/sheet1.xml", xml, true, std::nullopt, false, 1}});
  auto archive = ZipArchive::open_memory(zip);
  if (!archive)
    std::abort();
  for (auto _ : state) {
    auto stream = archive->open_stream(*archive->find("xl/worksheets/sheet1.xml"), kNoLimit);
    if (!stream)
      std::abort();
    XmlReader reader(*stream);
    benchmark::DoNotOptimize(drain(reader));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
  state.counters["zip_MB"] = static_cast<double>(zip.size()) / (1 << 20);
}

void StreamedGenerated(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    GeneratedWorksheet source;
    XmlReader reader(source);
    benchmark::DoNotOptimize(drain(reader));
    bytes += source.total();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(InMemory)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(StreamedChunks)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(StreamedFromZip)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(StreamedGenerated)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
