// The library commands: the browse listing, its counts and trees, the search, and the duplicate
// groups with their removal. Each hands its one library operation to the pool for blocking work
// through run_library_task; the query goes as it came, and the operation leaves out its own facet.
#include "app/async_commands.h"
#include "app/desktop_services.h"
#include "app/index_json.h"
#include "app/query_reader.h"
#include "index/date_tree.h"
#include "index/duplicates.h"
#include "index/facets.h"
#include "index/file_rows.h"
#include "index/folder_tree.h"
#include "index/search.h"

namespace vemra::app {

namespace {

using index::Library;
using index::Query;

auto list_files(AppState& state, Query& q) {
  return run_library_task(state,
                          [q = std::move(q)](Library& l) { return index::query_files(l, q); });
}

auto type_counts(AppState& state, Query& q) {
  return run_library_task(state,
                          [q = std::move(q)](Library& l) { return index::kind_counts(l, q); });
}

auto tag_counts(AppState& state, Query& q) {
  return run_library_task(state,
                          [q = std::move(q)](Library& l) { return index::tag_file_counts(l, q); });
}

auto auto_counts(AppState& state, Query& q) {
  return run_library_task(state,
                          [q = std::move(q)](Library& l) { return index::category_counts(l, q); });
}

auto date_tree(AppState& state, Query& q) {
  return run_library_task(state,
                          [q = std::move(q)](Library& l) { return index::build_date_tree(l, q); });
}

auto folder_tree(AppState& state, Query& q) {
  return run_library_task(
      state, [q = std::move(q)](Library& l) { return index::build_folder_tree(l, q); });
}

// The page is the `limit` argument after the query's own offset; the query's limit is the
// listing's and plays no part here.
auto search_files(AppState& state, Query& q, std::uint32_t limit) {
  return run_library_task(state, [q = std::move(q), limit](Library& l) {
    return index::search_documents(l, q, limit);
  });
}

auto duplicate_groups(AppState& state) {
  return run_library_task(state, [](Library& l) { return index::find_duplicates(l); });
}

auto remove_duplicates(const shell::AppHandle& app, AppState& state,
                       std::vector<std::int64_t>& ids) {
  return run_library_task(
      state, [ids = std::move(ids), services = desktop_services(app)](Library& l) {
        return index::delete_duplicates_with(l, ids, services->remover, *services->identity);
      });
}

// The library is reset only by a debug tool that this build does not have.
vemra::expected<std::nullptr_t, CmdError> reset_library(AppState&) {
  return vemra::unexpected(CmdError{"This is only available in debug builds."});
}

} // namespace

void register_browse_commands(CommandTable& t) {
  t.async("list_files", list_files, kState, key<Query>("q"));
  t.async("type_counts", type_counts, kState, key<Query>("q"));
  t.async("date_tree", date_tree, kState, key<Query>("q"));
  t.async("folder_tree", folder_tree, kState, key<Query>("q"));
  t.async("tag_counts", tag_counts, kState, key<Query>("q"));
  t.async("auto_counts", auto_counts, kState, key<Query>("q"));
  t.async("search_files", search_files, kState, key<Query>("q"), key<std::uint32_t>("limit"));
  t.async("duplicate_groups", duplicate_groups, kState);
  t.async("remove_duplicates", remove_duplicates, kApp, kState,
          key<std::vector<std::int64_t>>("ids"));
  t.async("reset_library", reset_library, kState);
}

} // namespace vemra::app
