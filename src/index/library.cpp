// Opening the library: the connection, its two pragmas, the migrations and the undo journal, in
// this order.
#include "index/library.h"

#include "index/browse_caches.h"
#include "index/schema.h"
#include "index/undo_capture.h"

namespace vemra::index {

vemra::expected<std::shared_ptr<Library>, AppError>
open_library(const std::filesystem::path& path) {
  auto conn = Connection::open(path.string());
  if (!conn)
    return vemra::unexpected(std::move(conn).error());
  if (auto done = conn->exec("PRAGMA foreign_keys = 1"); !done) {
    return vemra::unexpected(std::move(done).error());
  }
  if (auto done = configure_temp_store(*conn); !done)
    return vemra::unexpected(std::move(done).error());
  // The mode SQLite reports back is ignored: a file system that refuses WAL keeps the old mode.
  if (auto done = conn->exec("PRAGMA journal_mode = WAL"); !done) {
    return vemra::unexpected(std::move(done).error());
  }
  if (auto done = migrate(*conn); !done)
    return vemra::unexpected(std::move(done).error());
  // Its error is already an AppError and goes back as it is.
  auto journal = install_undo(*conn);
  if (!journal)
    return vemra::unexpected(std::move(journal).error());
  auto caches = install_browse_caches(*conn);
  if (!caches)
    return vemra::unexpected(std::move(caches).error());
  return std::make_shared<Library>(std::move(*journal), std::move(*caches), std::move(*conn));
}

} // namespace vemra::index
