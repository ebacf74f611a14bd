// Opening the library: the connection, its two pragmas and the migrations, in this order.
#include "index/library.h"

#include "index/schema.h"

namespace vemra::index {

vemra::expected<std::shared_ptr<Library>, AppError>
open_library(const std::filesystem::path& path) {
  auto conn = Connection::open(path.string());
  if (!conn)
    return vemra::unexpected(std::move(conn).error());
  if (auto done = conn->exec("PRAGMA foreign_keys = 1"); !done) {
    return vemra::unexpected(std::move(done).error());
  }
  // The mode SQLite reports back is ignored: a file system that refuses WAL keeps the old mode.
  if (auto done = conn->exec("PRAGMA journal_mode = WAL"); !done) {
    return vemra::unexpected(std::move(done).error());
  }
  if (auto done = migrate(*conn); !done)
    return vemra::unexpected(std::move(done).error());
  std::shared_ptr<UndoJournal> journal;
  return std::make_shared<Library>(std::move(journal), std::move(*conn));
}

} // namespace vemra::index
