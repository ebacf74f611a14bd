// Scan batch writes: the scanner collects its changes to the `files` table while it walks,
// without the connection lock, and writes them here one batch per transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "index/kinds.h"
#include "index/library.h"

namespace vemra::index {

// One change of a scan batch.
struct ScanChange {
  // A new or changed file, keyed by its path. Writing it clears everything derived from the old
  // content (text, title, pages, categories), so that the file is read and categorized again;
  // its id and tags stay when the path is already stored.
  struct Upsert {
    std::int64_t folder_id = 0;
    std::string path;
    std::string name;
    std::int64_t size = 0;
    DocKind kind = DocKind::Other;
    std::optional<std::int64_t> created;
    std::int64_t modified = 0;
    // None when the file was not hashed (an online-only file that is not fetched).
    std::optional<std::string> hash;
    Availability state = Availability::Ok;
  };
  // The state of one file by id; an id without a row changes nothing.
  struct SetState {
    std::int64_t id = 0;
    Availability state = Availability::Ok;
  };

  std::variant<Upsert, SetState> change;
};

// Writes `batch` in list order in one transaction: all of it, or on the first failure none of it
// (the failure is returned). An empty batch returns at once without touching the database.
vemra::expected<void, AppError> apply_scan_batch(Library& library, std::vector<ScanChange> batch);

} // namespace vemra::index
