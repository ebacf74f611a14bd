// Our side of the text-preview benchmark: reads one file (plain text or Markdown) into the
// document model and writes its page, or writes the page of a generated document of 2,000
// paragraphs, 100 tables and 50 pictures. Prints the first read and write times in milliseconds
// (a fresh process), the median of REPEAT (default 5) further read-and-write rounds in the same
// process, and the page size in bytes; peak memory is measured around the process by run.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "render/html/html.h"
#include "render/text/text_reader.h"

namespace {

using namespace vemra::render;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Run text_run(std::string text) {
  Run run;
  run.text = std::move(text);
  return run;
}

// A word-processing document as a reader would build it: styled paragraphs, list items and
// headings, tables of 5 by 6 cells, and 50 distinct pictures of 20 to 60 KB.
Document generated_document() {
  std::mt19937 random(7);
  Document doc;
  doc.title = "Generated report";
  doc.page = PageGeometry{612, 792, 72, 72, 72, 72};
  Paragraph footer;
  footer.runs.push_back(text_run("Page \uE000 of \uE001"));
  footer.align = Align::Center;
  doc.page_setup.footer.push_back(footer);
  doc.page_setup.footer_distance = 36;
  auto& flow = std::get<Flow>(doc.content);
  const char* words[] = {"preview",   "library", "document", "search", "invoice", "the",
                         "quarterly", "numbers", "and",      "of",     "report",  "total"};
  for (int i = 0; i < 2000; ++i) {
    Paragraph p;
    for (int r = 0; r < 4; ++r) {
      std::string text;
      for (int w = 0; w < 12; ++w) {
        text += words[random() % std::size(words)];
        text += ' ';
      }
      Run run = text_run(text);
      run.font = r % 2 ? "Calibri" : "Times New Roman";
      run.size = 11;
      run.bold = r == 1;
      run.italic = r == 2;
      p.runs.push_back(std::move(run));
    }
    p.space_after = 6;
    if (i % 50 == 0) {
      p.heading = 1 + (i / 50) % 3;
    } else if (i % 7 == 0) {
      p.list = i % 2 ? ListKind::Bulleted : ListKind::Numbered;
      p.list_level = i % 3;
    }
    flow.push_back(std::move(p));
    if (i % 20 == 10) {
      Table table;
      table.borders = true;
      table.col_widths = {90, 90, 90, 90, 108};
      for (int row = 0; row < 6; ++row) {
        auto& cells = table.rows.emplace_back();
        for (int col = 0; col < 5; ++col) {
          TableCell cell;
          Paragraph text;
          text.runs.push_back(text_run("cell " + std::to_string(row) + "." + std::to_string(col)));
          cell.blocks.push_back(std::move(text));
          cells.push_back(std::move(cell));
        }
      }
      flow.push_back(std::move(table));
    }
    if (i % 40 == 20) {
      Image image;
      image.mime = "image/png";
      std::vector<std::uint8_t> bytes(20000 + random() % 40000);
      for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
      }
      image.data = std::move(bytes);
      image.alt = "picture " + std::to_string(i);
      image.width = 200;
      flow.push_back(std::move(image));
    }
    if (i % 100 == 99) {
      flow.push_back(PageBreak{});
    }
  }
  return doc;
}

} // namespace

int main(int argc, char** argv) {
  const bool model = argc >= 2 && std::strcmp(argv[1], "model") == 0;
  if (argc < 2 || (!model && argc < 3)) {
    std::fprintf(stderr, "usage: render_text_bench text|markdown FILE [REPEAT] | model [REPEAT]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int repeat = argc > (model ? 2 : 3) ? std::atoi(argv[model ? 2 : 3]) : 5;
  std::vector<std::uint8_t> bytes;
  if (!model) {
    std::ifstream in(argv[2], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  double read_ms = 0;
  double write_ms = 0;
  std::size_t page_bytes = 0;
  std::vector<double> warm;
  for (int round = 0; round <= repeat; ++round) {
    auto start = Clock::now();
    Document doc = model ? generated_document() : read_text(bytes, mode == "markdown");
    const double read = ms_since(start);
    start = Clock::now();
    const std::string page = to_html(doc, {});
    const double write = ms_since(start);
    page_bytes = page.size();
    if (round == 0) {
      read_ms = read;
      write_ms = write;
      if (repeat == 0) {
        // The reader thread releases the file's bytes once the reader returns.
        std::vector<std::uint8_t>().swap(bytes);
      }
    } else {
      warm.push_back(read + write);
    }
  }
  std::sort(warm.begin(), warm.end());
  std::printf("read_ms %.3f write_ms %.3f warm_total_ms %.3f output_bytes %zu\n", read_ms, write_ms,
              warm.empty() ? read_ms + write_ms : warm[warm.size() / 2], page_bytes);
  return 0;
}
