// The seven migration steps of "vemra.db" and the loop that applies the missing ones.
#include "index/schema.h"

#include <array>

#include <cstdint>
#include <string>

namespace vemra::index {

namespace {

constexpr std::string_view kStep1 = R"sql(
CREATE TABLE folders (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  fetch_cloud INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE files (
  id INTEGER PRIMARY KEY,
  folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  path TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
  kind TEXT NOT NULL,
  created INTEGER,
  modified INTEGER NOT NULL,
  hash TEXT,
  state TEXT NOT NULL DEFAULT 'ok'
);
CREATE INDEX files_folder ON files(folder_id);
CREATE INDEX files_kind ON files(kind);
CREATE INDEX files_created ON files(created);
CREATE INDEX files_modified ON files(modified);
CREATE INDEX files_hash ON files(hash);
CREATE TABLE tags (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  auto INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE file_tags (
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY (file_id, tag_id)
);
)sql";

constexpr std::string_view kStep2 = R"sql(
ALTER TABLE files ADD COLUMN extract TEXT;
ALTER TABLE files ADD COLUMN title TEXT;
ALTER TABLE files ADD COLUMN pages INTEGER;
CREATE INDEX files_extract ON files(extract);
CREATE TABLE content (
  file_id INTEGER PRIMARY KEY REFERENCES files(id) ON DELETE CASCADE,
  text TEXT NOT NULL
);
)sql";

// The full-text table, filled with one row per existing file.
constexpr std::string_view kStep3 = R"sql(
CREATE VIRTUAL TABLE content_fts USING fts5(name, text, tags, tokenize = 'unicode61 remove_diacritics 2');
INSERT INTO content_fts (rowid, name, text, tags)
SELECT f.id, f.name, COALESCE(c.text, ''), COALESCE((SELECT group_concat(t.name, ' ') FROM file_tags ft JOIN tags t ON t.id = ft.tag_id WHERE ft.file_id = f.id), '')
FROM files f LEFT JOIN content c ON c.file_id = f.id;
)sql";

// Serves the grouping of identical copies.
constexpr std::string_view kStep4 = R"sql(
CREATE INDEX files_copies ON files(hash, modified, length(path), path) WHERE hash IS NOT NULL AND size > 0 AND state <> 'missing';
)sql";

// The tables of the automatic categories.
constexpr std::string_view kStep5 = R"sql(
ALTER TABLE files ADD COLUMN autotagged INTEGER NOT NULL DEFAULT 0;
CREATE TABLE auto_tags (
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  category TEXT NOT NULL,
  score REAL NOT NULL,
  PRIMARY KEY (file_id, category)
);
CREATE INDEX auto_tags_category ON auto_tags(category);
CREATE TABLE embeddings (
  hash TEXT NOT NULL,
  model TEXT NOT NULL,
  vec BLOB NOT NULL,
  PRIMARY KEY (hash, model)
);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

// Word documents whose earlier reading failed as damaged or unsupported are read again.
constexpr std::string_view kStep6 = R"sql(
UPDATE files SET extract = NULL, title = NULL, pages = NULL WHERE kind = 'word' AND extract IN ('corrupt', 'unsupported');
)sql";

// The full-text table again, with the tokenizer that gives each Han and Kana character a token of
// its own (so that words inside Chinese and Japanese text are found), rebuilt from the files, their
// content and tags exactly as every row's refresh writes it. The rebuild leaves the index in many
// segments of middle size, each of which a search for a rare word looks into: they are merged
// into one.
constexpr std::string_view kStep7 = R"sql(
DROP TABLE content_fts;
CREATE VIRTUAL TABLE content_fts USING fts5(name, text, tags, tokenize = 'unicode61_han_kana remove_diacritics 2');
INSERT INTO content_fts (rowid, name, text, tags)
SELECT f.id, f.name, COALESCE(c.text, ''), COALESCE((SELECT group_concat(t.name, ' ') FROM file_tags ft JOIN tags t ON t.id = ft.tag_id WHERE ft.file_id = f.id), '')
FROM files f LEFT JOIN content c ON c.file_id = f.id;
INSERT INTO content_fts (content_fts) VALUES ('optimize');
)sql";

// Indexes kept out of the numbered steps: the file stays at the version other builds know, and
// one that lacks them only reads more slowly. Each is made when its table is there.
struct LookupIndex {
  std::string_view name;
  std::string_view table;
  std::string_view sql;
  std::string_view analyze; // what ANALYZE reads for it where the file has statistics
};
constexpr std::array<LookupIndex, 2> kLookupIndexes = {{
    // Counting the files of each tag and finding a tag's files walk the links by tag; the
    // primary key orders them by file.
    {"file_tags_tag", "file_tags", "CREATE INDEX file_tags_tag ON file_tags(tag_id, file_id)",
     "file_tags"},
    // The folders' counts (asked for at every reload of the window, on the commands' own thread)
    // read this index alone instead of every file's row.
    {"files_folder_state", "files", "CREATE INDEX files_folder_state ON files(folder_id, state)",
     "files_folder_state"},
}};

// Whether the schema holds an object of that type and name.
DbResult<bool> schema_has(Connection& conn, std::string_view type, std::string_view name) {
  auto stmt = conn.prepare("SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  if (auto bound = stmt->bind_all(type, name); !bound)
    return vemra::unexpected(std::move(bound).error());
  return stmt->step();
}

DbResult<void> apply_step(Connection& conn, int step) {
  return in_transaction(conn, [&]() -> DbResult<void> {
    if (auto done = conn.exec(kMigrationSteps[static_cast<std::size_t>(step - 1)]); !done) {
      return done;
    }
    return conn.exec("PRAGMA user_version = " + std::to_string(step));
  });
}

} // namespace

const std::array<std::string_view, kSchemaVersion> kMigrationSteps = {
    kStep1, kStep2, kStep3, kStep4, kStep5, kStep6, kStep7};

DbResult<void> configure_temp_store(Connection& conn) {
  return conn.exec("PRAGMA temp_store = MEMORY");
}

DbResult<int> schema_version(Connection& conn) {
  auto stmt = conn.prepare("PRAGMA user_version");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  if (auto row = stmt->expect_row(); !row)
    return vemra::unexpected(std::move(row).error());
  std::int64_t version = stmt->column_int64(0);
  if (version < 0) {
    return vemra::unexpected(
        AppError::database("Integer " + std::to_string(version) + " is out of range at index 0"));
  }
  // user_version is a 32-bit value, so it always fits.
  return static_cast<int>(version);
}

DbResult<void> add_lookup_indexes(Connection& conn) {
  auto version = schema_version(conn);
  if (!version)
    return vemra::unexpected(std::move(version).error());
  if (*version != kSchemaVersion)
    return {};
  auto analyzed = schema_has(conn, "table", "sqlite_stat1");
  if (!analyzed)
    return vemra::unexpected(std::move(analyzed).error());
  for (const LookupIndex& index : kLookupIndexes) {
    auto table = schema_has(conn, "table", index.table);
    if (!table)
      return vemra::unexpected(std::move(table).error());
    auto present = schema_has(conn, "index", index.name);
    if (!present)
      return vemra::unexpected(std::move(present).error());
    if (!*table || *present)
      continue;
    auto made = in_transaction(conn, [&]() -> DbResult<void> {
      if (auto done = conn.exec(index.sql); !done)
        return done;
      // Statistics that miss one index make SQLite guess its worth, and for the filtered tag
      // counts it then picks a plan several times slower; a file without statistics is left
      // without.
      if (*analyzed)
        return conn.exec("ANALYZE " + std::string(index.analyze));
      return {};
    });
    if (!made)
      return made;
  }
  return {};
}

DbResult<void> migrate(Connection& conn) {
  auto version = schema_version(conn);
  if (!version)
    return vemra::unexpected(std::move(version).error());
  for (int step = *version + 1; step <= kSchemaVersion; ++step) {
    if (auto done = apply_step(conn, step); !done)
      return done;
  }
  return {};
}

} // namespace vemra::index
