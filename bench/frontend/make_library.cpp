// Writes the browse benchmark's library (100,000 files, fixed seed) as <folder>/vemra.db, the data
// folder of the test server, and prints the planted words for the front-end benchmark as JSON.
// The front end also opens a folder tree of 1,000 folders, so the files are then spread over
// 125 sub-folders of each of the eight library folders (done once; a stamp says it is done).
#include <cstdio>
#include <filesystem>

#include "../browse/browse_library.h"
#include "base/app_error.h"
#include "index/sqlite.h"

namespace {

// 8 library folders x 125 sub-folders: the 1,000 folders of the folder tree's measure.
constexpr int kSubfoldersPerFolder = 125;
constexpr const char* kFoldersStamp = "125 boxes";

vemra::expected<void, vemra::AppError> spread_over_folders(const std::filesystem::path& db) {
  auto conn = vemra::index::Connection::open(db.string());
  if (!conn)
    return vemra::unexpected(conn.error());
  auto stamp = conn->prepare("SELECT value FROM settings WHERE key = 'frontend_folders'");
  if (!stamp)
    return vemra::unexpected(stamp.error());
  if (stamp->expect_row() && stamp->column_text(0) == kFoldersStamp)
    return {};
  auto tx = vemra::index::Transaction::begin(*conn);
  if (!tx)
    return vemra::unexpected(tx.error());
  // Each name carries its file id, so the new paths stay unique.
  auto moved = conn->prepare(
      "UPDATE files SET path = (SELECT f.path FROM folders f WHERE f.id = files.folder_id) || "
      "'/Box ' || printf('%03d', files.id % ?1) || '/' || files.name");
  if (!moved)
    return vemra::unexpected(moved.error());
  if (auto b = moved->bind_all(kSubfoldersPerFolder); !b)
    return b;
  if (auto r = moved->run(); !r)
    return r;
  auto mark =
      conn->prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('frontend_folders', ?1)");
  if (!mark)
    return vemra::unexpected(mark.error());
  if (auto b = mark->bind_all(kFoldersStamp); !b)
    return b;
  if (auto r = mark->run(); !r)
    return r;
  return tx->commit();
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frontend_library <data folder>\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  const std::filesystem::path db = std::filesystem::path(argv[1]) / "vemra.db";
  auto made = vemra::bench::ensure_library(db, {});
  if (!made) {
    std::fprintf(stderr, "%s\n", vemra::app_error_display(made.error()).c_str());
    return 1;
  }
  if (auto spread = spread_over_folders(db); !spread) {
    std::fprintf(stderr, "%s\n", vemra::app_error_display(spread.error()).c_str());
    return 1;
  }
  const auto words = vemra::bench::planted_words();
  std::printf("{\"rare\":\"%s\",\"common\":\"%s\",\"namePart\":\"%s\"}\n", words.rare.c_str(),
              words.common.c_str(), words.name_part.c_str());
  return 0;
}
