// Times the page writer on a sheet of 100,000 cells (the cell budget) with mixed number formats
// and on 200 slides of 30 shapes, and counts format_number calls per second:
//   render_sheets_bench sheet|slides|formats
// Prints "name value" pairs for run.sh.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/html/html.h"
#include "render/model/sheet_grid.h"
#include "render/sheets/format/number_format.h"

namespace {

using namespace vemra::render;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One code for each of the 20 columns that sheet() fills; it indexes this array by column, so the
// array must not become shorter than that loop.
const char* const kFormats[] = {"General",       "0",        "0.00",       "#,##0",
                                "#,##0.00",      "0%",       "0.00%",      "0.00E+00",
                                "#.##",          "00000",    "yyyy-mm-dd", "d mmmm yyyy",
                                "h:mm AM/PM",    "hh:mm:ss", "dddd",       "#,##0.00;(#,##0.00)",
                                "\"$\"#,##0.00", "[Red]0.0", "0.0E+0",     "mm:ss.00"};

double value_of(std::size_t i) {
  return static_cast<double>(i % 50000) * 1.37 + 0.25;
}

int sheet() {
  const auto start = Clock::now();
  Document doc;
  Sheet sheet;
  sheet.name = "Bench";
  std::uint64_t budget = 100000;
  // The row loop has no bound of its own: it ends when set_cell refuses a cell, so the budget
  // decides the sheet's size.
  for (std::uint64_t r = 0;; ++r) {
    bool stored = false;
    for (std::uint64_t c = 0; c < 20; ++c) {
      SheetCell cell;
      // The index runs on across rows while the format stays with the column: row 2, column 3
      // takes index 43, so 59.16 is formatted with "#,##0".
      cell.text = format_number(value_of(r * 20 + c), kFormats[c], false);
      cell.bold = c == 0;
      stored = set_cell(sheet, r, c, std::move(cell), budget);
      if (!stored) {
        break;
      }
    }
    // The inner break leaves only the column loop; this one passes the refusal on to the row loop.
    if (!stored) {
      break;
    }
  }
  sheet.merges = {{0, 0, 2, 2}, {10, 3, 5, 4}};
  sheet.total_rows = 1048576;
  doc.content = Sheets{std::move(sheet)};
  // The fill time includes formatting every cell and building the model, while the write time
  // below covers to_html alone.
  const double fill_ms = ms_since(start);
  const auto write_start = Clock::now();
  const std::string page = to_html(doc, {});
  std::printf("fill_ms %.2f write_ms %.2f output_bytes %zu\n", fill_ms, ms_since(write_start),
              page.size());
  return 0;
}

int slides() {
  Document doc;
  Slides all;
  for (int s = 0; s < 200; ++s) {
    Slide slide;
    slide.width = 720;
    slide.height = 405;
    for (int k = 0; k < 30; ++k) {
      Shape shape;
      shape.x = static_cast<float>(k * 20);
      shape.y = static_cast<float>(k * 10);
      shape.width = 100;
      shape.height = 50;
      // The red part peaks at 29 * 8 = 232; from 32 shapes on it would pass 255 and wrap in the
      // 8-bit cast.
      shape.fill = Rgb{static_cast<std::uint8_t>(k * 8), 100, 200};
      // The geometry repeats every 5 shapes and the rotation below every 3, so 15 shapes meet each
      // pairing once and a slide's 30 meet it twice.
      switch (k % 5) {
      case 0:
        shape.geometry = ShapeRect{};
        break;
      case 1:
        shape.geometry = ShapeEllipse{};
        break;
      case 2:
        shape.geometry = ShapeRoundRect{0.2f};
        break;
      case 3:
        shape.geometry = ShapeLine{};
        shape.arrow_end = true;
        break;
      default:
        shape.geometry = ShapePath{"M0 0L10 5L0 10Z", 10, 10};
        break;
      }
      Paragraph p;
      Run run;
      run.text = "Shape text " + std::to_string(k);
      p.runs.push_back(run);
      shape.content = ShapeText{p};
      shape.rotation = static_cast<float>(k % 3 * 15);
      slide.shapes.push_back(std::move(shape));
    }
    all.push_back(std::move(slide));
  }
  doc.content = std::move(all);
  std::size_t bytes = 0;
  // The clock starts after the model is built, so only page writing is timed.
  const auto start = Clock::now();
  // Each call writes the page of one slide; the bound must match the number of slides built above.
  for (std::size_t unit = 0; unit < 200; ++unit) {
    HtmlOptions options;
    options.unit = unit;
    bytes += to_html(doc, options).size();
  }
  std::printf("write_ms %.2f output_bytes %zu\n", ms_since(start), bytes);
  return 0;
}

// Cycles through the codes, which must not be empty because the index is taken modulo their count.
// 2,000,000 calls in 500 ms give 4,000,000 per second.
double calls_per_second(const std::vector<const char*>& codes, std::size_t calls) {
  std::size_t sink = 0;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < calls; ++i) {
    // Adding up the lengths, and testing the sum after the clock stops, gives the results a use,
    // so the compiler has no ground to drop the calls.
    sink += format_number(value_of(i), codes[i % codes.size()], false).size();
  }
  const double seconds = ms_since(start) / 1000;
  if (sink == 0) {
    std::printf("empty\n");
  }
  return static_cast<double>(calls) / seconds;
}

int formats() {
  const std::vector<const char*> all(std::begin(kFormats), std::end(kFormats));
  // Each measurement has its own clock, as C++ leaves open the order in which the arguments are
  // evaluated. With 20 codes in the mix, each gets 100,000 of the 2,000,000 calls.
  std::printf("mix20_calls_per_s %.0f general_calls_per_s %.0f fixed_calls_per_s %.0f\n",
              calls_per_second(all, 2000000), calls_per_second({"General"}, 2000000),
              calls_per_second({"0.00", "#,##0", "#,##0.00", "0"}, 2000000));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // Without an argument the mode is an empty string, which matches no name and ends in the usage
  // message with exit code 2.
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "sheet") == 0) {
    return sheet();
  }
  if (std::strcmp(mode, "slides") == 0) {
    return slides();
  }
  if (std::strcmp(mode, "formats") == 0) {
    return formats();
  }
  std::fprintf(stderr, "usage: render_sheets_bench sheet|slides|formats\n");
  return 2;
}
