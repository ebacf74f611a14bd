// Reading file rows, the browse listing and the lookups by id.
#include "index/file_rows.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "index/browse_statement.h"

namespace vemra::index {
namespace {

// The names of kFileColumns, for the text of a column that cannot be read.
constexpr std::array<std::string_view, kFileColumnCount> kColumnNames = {
    "id",   "path",  "size",    "kind",  "created", "modified",
    "hash", "state", "extract", "title", "pages"};

// Reads one typed column of a file row, failing on a value of the wrong storage class.
class ColumnReader {
public:
  ColumnReader(const Statement& stmt, int first) : stmt_(stmt), first_(first) {}

  bool ok() const { return error_.empty(); }
  AppError error() const { return AppError::database(error_); }

  std::int64_t integer(int field) {
    if (!expect(field, SQLITE_INTEGER))
      return 0;
    return stmt_.column_int64(first_ + field);
  }
  std::optional<std::int64_t> opt_integer(int field) {
    if (is_null(field))
      return std::nullopt;
    return integer(field);
  }
  std::string text(int field) {
    if (!expect(field, SQLITE_TEXT))
      return {};
    return stmt_.column_text(first_ + field);
  }
  std::optional<std::string> opt_text(int field) {
    if (is_null(field))
      return std::nullopt;
    return text(field);
  }
  std::optional<std::uint32_t> opt_u32(int field) {
    const auto value = opt_integer(field);
    if (!value)
      return std::nullopt;
    if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
      std::string what = "holds ";
      what += std::to_string(*value);
      what += ", out of range";
      fail(field, what);
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
  }

private:
  bool is_null(int field) const {
    return sqlite3_column_type(stmt_.raw(), first_ + field) == SQLITE_NULL;
  }
  bool expect(int field, int type) {
    if (!ok())
      return false;
    const int got = sqlite3_column_type(stmt_.raw(), first_ + field);
    if (got == type)
      return true;
    fail(field, got == SQLITE_NULL ? "is NULL" : "has the wrong type");
    return false;
  }
  void fail(int field, const std::string& what) {
    if (!ok())
      return;
    error_ = "column ";
    error_ += kColumnNames[static_cast<std::size_t>(field)];
    error_ += " (index ";
    error_ += std::to_string(first_ + field);
    error_ += ") ";
    error_ += what;
  }

  const Statement& stmt_;
  int first_;
  std::string error_;
};

// The hashes of a list of rows as a JSON array text (hex digits, escaped all the same).
std::string json_string_array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out += ',';
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\')
        out += '\\';
      if (static_cast<unsigned char>(c) >= 0x20)
        out += c;
    }
    out += '"';
  }
  out += ']';
  return out;
}

bool takes_part_in_copies(const FileRow& row) {
  return row.hash.has_value() && row.size != 0 && row.state != Availability::Missing;
}

} // namespace

vemra::expected<FileRow, AppError> file_row_from_sql(const Statement& stmt, int first) {
  ColumnReader col(stmt, first);
  FileRow row;
  row.id = col.integer(0);
  row.path = col.text(1);
  row.size = col.integer(2);
  row.kind = kind_from_name(col.text(3));
  row.created = col.opt_integer(4);
  row.modified = col.integer(5);
  row.hash = col.opt_text(6);
  row.state = availability_from_name(col.text(7));
  if (auto word = col.opt_text(8))
    row.extract = extract_status_from_name(*word);
  row.title = col.opt_text(9);
  row.pages = col.opt_u32(10);
  if (!col.ok())
    return vemra::unexpected(col.error());
  return row;
}

vemra::expected<std::vector<FileRow>, AppError> query_files(Library& library, const Query& query) {
  const Library::PageStep page_step(library);
  WhereClause where = where_clause(query, false, false);
  std::string sql = "SELECT ";
  sql += kFileColumns;
  // A library folder's files lie together in path order, so a path-ordered scan that tests each
  // file's folder can read most of the library before it reaches them; reading the folder's files
  // through its index and sorting them costs the same for every folder.
  sql += query.folder ? " FROM files INDEXED BY files_folder WHERE " : " FROM files WHERE ";
  sql += where.condition;
  sql += " ORDER BY ";
  sql += order_by_clause(query.sort, date_column(query.date_kind));
  sql += " LIMIT ? OFFSET ?";
  // SQLite reads a negative LIMIT as no limit.
  where.params.emplace_back(query.limit ? std::int64_t{*query.limit} : std::int64_t{-1});
  where.params.emplace_back(std::int64_t{query.offset});

  std::vector<FileRow> rows;
  // The page the user waits on: it reads beside the counts, never behind them.
  if (auto ran =
          run_browse_statement(library, sql, where.params, append_file_rows(rows), ReaderUse::Page);
      !ran) {
    return vemra::unexpected(std::move(ran).error());
  }
  if (query.collapse) {
    if (auto counted = copy_counts(library, rows); !counted) {
      return vemra::unexpected(std::move(counted).error());
    }
  }
  return rows;
}

vemra::expected<std::optional<FileRow>, AppError> find_file(Library& library, std::int64_t id) {
  Query query;
  query.id = id;
  auto rows = query_files(library, query);
  if (!rows)
    return vemra::unexpected(std::move(rows).error());
  if (rows->empty())
    return std::optional<FileRow>();
  return std::move(rows->front());
}

vemra::expected<FileRow, AppError> file_by_id(Library& library, std::int64_t id) {
  auto row = find_file(library, id);
  if (!row)
    return vemra::unexpected(std::move(row).error());
  // A document that went away (the watcher removed it after the listing) is no fault of the
  // library's: a refusal, not a database error.
  if (!*row)
    return vemra::unexpected(AppError::refused(std::string(kDocumentGoneText)));
  return std::move(**row);
}

vemra::expected<void, AppError> copy_counts(Library& library, std::vector<FileRow>& rows) {
  if (std::none_of(rows.begin(), rows.end(), takes_part_in_copies))
    return {};
  BrowseConnection browse(library, ReaderUse::Page);
  return copy_counts(browse.conn(), rows);
}

vemra::expected<void, AppError> copy_counts(Connection& conn, std::vector<FileRow>& rows) {
  std::vector<std::string> hashes;
  for (const FileRow& row : rows) {
    if (takes_part_in_copies(row))
      hashes.push_back(*row.hash);
  }
  if (hashes.empty())
    return {};

  std::map<std::string, std::uint32_t> counts;
  {
    auto stmt = conn.prepare_cached(
        "SELECT hash, COUNT(*) FROM files WHERE hash IN (SELECT value FROM json_each(?1)) AND "
        "size > 0 AND state <> 'missing' GROUP BY hash");
    if (!stmt)
      return vemra::unexpected(std::move(stmt).error());
    auto read = [&counts](const Statement& s) -> vemra::expected<void, AppError> {
      // A count never exceeds the rows of files, far below the 32-bit range.
      counts[s.column_text(0)] = static_cast<std::uint32_t>(s.column_int64(1));
      return {};
    };
    if (auto ran = run_statement(**stmt, {json_string_array(hashes)}, read); !ran)
      return ran;
  }
  for (FileRow& row : rows) {
    if (!row.hash)
      continue;
    if (auto it = counts.find(*row.hash); it != counts.end())
      row.copies = it->second;
  }
  return {};
}

vemra::expected<std::vector<std::pair<std::int64_t, std::string>>, AppError>
paths_by_ids(Library& library, const std::vector<std::int64_t>& ids) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  if (ids.empty())
    return out;
  auto conn = library.lock();
  // The ids as one set: a placeholder per id ran past SQLite's limit on a long list.
  auto stmt = conn->prepare_cached(
      "SELECT id, path FROM files WHERE id IN (SELECT value FROM json_each(?1))");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  auto walked = run_statement(**stmt, {json_id_array(ids)}, [&](Statement& row) {
    out.emplace_back(row.column_int64(0), row.column_text(1));
  });
  if (!walked)
    return vemra::unexpected(std::move(walked).error());
  return out;
}

} // namespace vemra::index
