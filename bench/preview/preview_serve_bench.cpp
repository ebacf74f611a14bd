// Starts the application on the loopback HTTP shell with a library of the given files (ids 1, 2,
// ... in order; ".pdf" files as PDFs, others as plain text with their text stored), prints the
// shell's port, and runs until its standard input closes. The files share one folder, which is
// the library's folder; their rows carry the files' real size and time and a hash, so that the
// scan at start-up finds nothing changed and reads nothing while the benchmark runs.
//
//   preview_serve_bench DATA_DIR FILE...
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/pdf_server.h"
#include "app/run.h"
#include "base/app_error.h"
#include "index/library.h"
#include "shell/http_shell.h"

namespace {

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

bool fill_library(const std::filesystem::path& data_dir, int count, char** files) {
  auto library = vemra::index::open_library(data_dir / "vemra.db");
  if (!library) {
    std::cerr << vemra::app_error_display(library.error()) << "\n";
    return false;
  }
  auto conn = (*library)->lock();
  const std::filesystem::path folder = std::filesystem::absolute(files[0]).parent_path();
  std::string sql = "INSERT INTO folders (id, path) VALUES (1, " + quoted(folder.string()) + ");";
  for (int i = 0; i < count; ++i) {
    const std::filesystem::path path = std::filesystem::absolute(files[i]);
    if (path.parent_path() != folder) {
      std::cerr << "every file must be in " << folder << "\n";
      return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      std::cerr << "cannot read " << path << "\n";
      return false;
    }
    const bool pdf = path.extension() == ".pdf";
    const std::string id = std::to_string(i + 1);
    sql += "INSERT INTO files (id, folder_id, path, name, size, kind, modified, hash, state, "
           "extract) VALUES (" +
           id + ", 1, " + quoted(path.string()) + ", " + quoted(path.filename().string()) + ", " +
           std::to_string(info.st_size) + ", '" + (pdf ? "pdf" : "text") + "', " +
           std::to_string(info.st_mtim.tv_sec) + ", '" + std::string(64, '0') + "', 'ok', 'ok');";
    if (!pdf) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      sql += "INSERT INTO content (file_id, text) VALUES (" + id + ", " + quoted(text.str()) + ");";
    }
  }
  auto done = conn->exec(sql);
  if (!done) {
    std::cerr << vemra::app_error_display(done.error()) << "\n";
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: preview_serve_bench DATA_DIR FILE...\n";
    return 2;
  }
  const std::filesystem::path data_dir = argv[1];
  std::filesystem::create_directories(data_dir);
  if (!fill_library(data_dir, argc - 2, argv + 2))
    return 1;
  ::setenv("VEMRA_DATA_DIR", data_dir.c_str(), 1);

  vemra::shell::HttpShell shell({});
  int exit_code = 0;
  std::thread app([&] { exit_code = vemra::app::run(shell); });
  const std::uint16_t port = shell.wait_until_listening();
  std::cout << "port " << port << std::endl;
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  shell.stop();
  app.join();
  return exit_code;
}
