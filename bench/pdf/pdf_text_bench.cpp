// Reads PDF files one after another on one thread and reports pages per second and peak memory;
// with --text it prints each file's text instead. Used by bench/pdf/run.sh beside pdftotext.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/document.h"

// The option may stand anywhere among the paths, as all arguments are sorted out before the first
// file is read. A file that yields an error adds to errors alone, not to the page, failed-page or
// byte totals.
int main(int argc, char** argv) {
  bool print_text = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--text") {
      print_text = true;
    } else {
      files.push_back(arg);
    }
  }
  std::uint64_t pages = 0, failed = 0, errors = 0, bytes_out = 0;
  // The clock covers loading each file as well as extracting its text, so slow storage lowers the
  // reported rate.
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // The whole file is in memory before extraction starts, so its bytes count towards the peak
    // too.
    s << in.rdbuf();
    const std::string data = s.str();
    const auto result = vemra::pdf::extract_pdf_text(data, vemra::pdf::PdfLimits{});
    if (!result) {
      ++errors;
      if (print_text) {
        // Any error other than Encrypted is printed as damaged.
        std::printf("== %s: %s\n", path.c_str(),
                    result.error() == vemra::pdf::PdfError::Encrypted ? "encrypted" : "damaged");
      }
      continue;
    }
    pages += result->page_count;
    failed += result->failed_pages;
    bytes_out += result->text.size();
    if (print_text) {
      std::printf("== %s: %u pages, %u failed, title %s\n%s\n", path.c_str(), result->page_count,
                  result->failed_pages, result->title ? result->title->c_str() : "(none)",
                  result->text.c_str());
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Taken after the loop because ru_maxrss is the process's high-water mark: it reflects the most
  // demanding moment of the run, not a sum over files.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (!print_text) {
    // The rate counts failed files' time but none of their pages: 300 pages in 2 seconds give
    // 150.0. The zero check avoids a division by zero.
    std::printf("files %zu pages %llu failed %llu errors %llu text_bytes %llu seconds %.3f "
                "pages_per_second %.1f peak_rss_kib %ld\n",
                files.size(), static_cast<unsigned long long>(pages),
                static_cast<unsigned long long>(failed), static_cast<unsigned long long>(errors),
                static_cast<unsigned long long>(bytes_out), seconds,
                seconds > 0 ? static_cast<double>(pages) / seconds : 0.0, usage.ru_maxrss);
  }
  return 0;
}
