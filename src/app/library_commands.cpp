/*
 * Answers the folder, tag, copy and undo commands and enters them in the command table. Handlers
 * call the index library on the database in AppState and turn its errors into CmdError; many do
 * nothing more. Adding a folder takes more steps: the path is checked and resolved into
 * components, matched against the stored folders so that one folder keeps one spelling, and then
 * stored. A scan and a watcher follow, both addressed by the folder's id.
 */
#include "app/library_commands.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/folder_watchers.h"
#include "app/index_json.h"
#include "app/pdf_server.h"
#include "app/scan_run.h"
#include "app/undo_bridge.h"
#include "index/duplicates.h"
#include "index/folders.h"
#include "index/tags.h"
#include "index/undo.h"
#include "platform/path_rules.h"

namespace vemra::app {

namespace {

// A library failure as the command's error: the error's display text.
template <class T> vemra::expected<T, CmdError> answer_of(vemra::expected<T, AppError> result) {
  if (!result)
    return vemra::unexpected(CmdError::from(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// Commands with nothing to tell answer nullptr, which the writer turns into JSON null; an error
// passes on as in answer_of.
vemra::expected<std::nullptr_t, CmdError> null_answer(vemra::expected<void, AppError> r) {
  if (!r)
    return vemra::unexpected(CmdError::from(r.error()));
  return nullptr;
}

// Equal lengths turn the prefix test into equality: /data/Docs/sub and /data/Docs share their
// beginning but differ in size, so they do not match.
bool same_components(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() == b.size() && platform::components_start_with(a, b);
}

// ---- documents ----

vemra::expected<std::vector<index::FileRow>, CmdError> file_copies(AppState& state,
                                                                   std::int64_t id) {
  return answer_of(index::copies_of(*state.db, id));
}

// ---- development only ----

vemra::expected<std::nullptr_t, CmdError> debug_only(AppState&) {
  return vemra::unexpected(CmdError{std::string(kDebugOnlyText)});
}

// ---- tags ----

vemra::expected<std::vector<index::TagCount>, CmdError> list_tags(AppState& state) {
  return answer_of(index::tag_list(*state.db));
}

vemra::expected<std::vector<index::TagCount>, CmdError> tags_of(AppState& state, std::int64_t id) {
  return answer_of(index::tags_of_file(*state.db, id));
}

vemra::expected<std::int64_t, CmdError> create_tag(AppState& state, const std::string& name) {
  return answer_of(index::tag_create(*state.db, name));
}

vemra::expected<std::nullptr_t, CmdError> rename_tag(AppState& state, std::int64_t id,
                                                     const std::string& name) {
  return null_answer(index::tag_rename(*state.db, id, name));
}

vemra::expected<std::nullptr_t, CmdError> delete_tag(AppState& state, std::int64_t id) {
  return null_answer(index::tag_delete(*state.db, id));
}

vemra::expected<std::nullptr_t, CmdError>
untag_files(AppState& state, const std::vector<std::int64_t>& ids, std::int64_t tag) {
  return null_answer(index::tag_detach(*state.db, ids, tag));
}

// ---- undo ----

index::UndoState undo_state(AppState& state) {
  return index::current_undo_state(*state.db->journal);
}

// An empty optional is a success too and is written as null, unlike a failed undo, which is a
// CmdError.
vemra::expected<std::optional<index::UndoResult>, CmdError> undo(AppState& state) {
  return answer_of(index::undo_last(*state.db));
}

vemra::expected<std::optional<index::UndoResult>, CmdError> redo(AppState& state) {
  return answer_of(index::redo_last(*state.db));
}

} // namespace

// ---- folders ----

vemra::expected<std::vector<LibraryFolder>, CmdError> list_folders(AppState& state) {
  // Counts and folders come from two separate calls and are joined by folder id below; if either
  // fails, no partial list goes out.
  auto counts = index::folder_counts(*state.db);
  if (!counts)
    return vemra::unexpected(CmdError::from(counts.error()));
  auto folders = index::all_folders(*state.db);
  if (!folders)
    return vemra::unexpected(CmdError::from(folders.error()));
  std::vector<LibraryFolder> out;
  out.reserve(folders->size());
  for (index::Folder& folder : *folders) {
    // Zero files and not unavailable is what a folder without an entry among the counts keeps.
    LibraryFolder listed{folder.id, std::move(folder.path), folder.fetch_cloud, 0, false};
    auto count = std::find_if(counts->begin(), counts->end(), [&](const index::FolderCount& c) {
      return c.folder_id == folder.id;
    });
    if (count != counts->end()) {
      listed.files = count->files;
      listed.unavailable = count->unavailable;
    }
    out.push_back(std::move(listed));
  }
  return out;
}

vemra::expected<std::vector<std::string>, CmdError> folder_path_components(std::string_view path) {
  if (path.empty())
    return vemra::unexpected(CmdError{std::string(kEmptyFolderPathText)});
  // The file system would read the path only up to its NUL: another folder than the one named.
  if (path.find('\0') != std::string_view::npos)
    return vemra::unexpected(CmdError{std::string(kNulInFolderPathText)});
  // The length is checked before resolving, so a path that is too long is refused even if its ".."
  // parts would shorten it. A path of exactly kMaxPathBytes passes.
  if (path.size() > platform::kMaxPathBytes)
    return vemra::unexpected(CmdError{std::string(kLongFolderPathText)});
  // An absolute path resolves to components that begin with "/", so /data/Docs/sub/.. gives /,
  // data, Docs; a result without that root is refused as relative.
  std::vector<std::string> components = platform::resolved_path_components(path);
  if (components.empty() || components.front() != "/") {
    // Relative to what? The command thread's working folder means nothing to the user.
    return vemra::unexpected(CmdError{std::string(kRelativeFolderPathPrefix) + path_text(path) +
                                      std::string(kRelativeFolderPathSuffix)});
  }
  return components;
}

vemra::expected<std::string, CmdError> folder_spelling(index::Library& library,
                                                       std::string_view path) {
  auto resolved = folder_path_components(path);
  if (!resolved)
    return vemra::unexpected(std::move(resolved).error());
  const std::vector<std::string>& components = *resolved;
  auto folders = index::all_folders(library);
  if (!folders)
    return vemra::unexpected(CmdError::from(folders.error()));
  for (const index::Folder& folder : *folders) {
    // The stored path is resolved as well, so a trailing slash or dots on either side make no
    // difference. The stored text is returned unchanged, so that add_folder stores under the
    // spelling already in use.
    if (same_components(platform::resolved_path_components(folder.path), components))
      return folder.path;
  }
  // The root is components[0] and already in the text, so the loop starts at 1 and puts a slash
  // before each part but the first: /, data, Docs gives /data/Docs, and the root alone stays /.
  std::string spelled = "/";
  for (std::size_t i = 1; i < components.size(); ++i) {
    if (i > 1)
      spelled += '/';
    spelled += components[i];
  }
  return spelled;
}

vemra::expected<std::int64_t, CmdError> add_folder(const shell::AppHandle& app, AppState& state,
                                                   const std::string& path, bool fetch_cloud) {
  auto spelled = folder_spelling(*state.db, path);
  if (!spelled)
    return vemra::unexpected(std::move(spelled).error());
  auto id = index::insert_folder(*state.db, *spelled, fetch_cloud);
  if (!id)
    return vemra::unexpected(CmdError::from(id.error()));
  // Scan and watcher come after the row is stored, since both go by its id. The answer tells that
  // the folder is stored and nothing about the scan.
  start_scan(state, app, ScanScope::one_folder(*id));
  watch_folder(state, app, *id);
  return *id;
}

vemra::expected<std::nullptr_t, CmdError>
set_fetch_cloud(const shell::AppHandle& app, AppState& state, std::int64_t id, bool fetch) {
  auto folder = index::find_folder(*state.db, id);
  if (!folder)
    return vemra::unexpected(CmdError::from(folder.error()));
  // The outer layer holds a library error, the inner one is empty when the folder was not found;
  // the path below may be read only after both checks.
  if (!*folder)
    return vemra::unexpected(CmdError{std::string(index::kFolderGoneText)});
  // insert_folder takes a path, not an id, so the path just looked up is handed back unchanged
  // together with the new setting.
  if (auto stored = index::insert_folder(*state.db, (*folder)->path, fetch); !stored)
    return vemra::unexpected(CmdError::from(stored.error()));
  start_scan(state, app, ScanScope::one_folder(id));
  watch_folder(state, app, id);
  return nullptr;
}

vemra::expected<std::nullptr_t, CmdError> remove_folder(AppState& state, std::int64_t id) {
  // The watcher goes first, so that no rescan brings the folder's files back; the watcher lock
  // and the library's are never held together. It goes again after the delete: a watch_folder
  // of the folder monitor may have stored one in between, and it found the row still there.
  remove_watcher(state, id);
  auto deleted = index::delete_folder(*state.db, id);
  remove_watcher(state, id);
  return null_answer(std::move(deleted));
}

// Each entry pairs a command name with its handler and says where the arguments come from, in the
// order of the handler's parameters. The key strings are the names the front end sends and may
// differ from the C++ ones, as fetchCloud and fetch_cloud do, so changing one means changing the
// caller too.
void register_library_commands(CommandTable& t) {
  using Id = std::int64_t;
  using Ids = std::vector<std::int64_t>;
  t.sync("list_folders", list_folders, kState);
  t.sync("add_folder", add_folder, kApp, kState, key<std::string>("path"), key<bool>("fetchCloud"));
  t.sync("set_fetch_cloud", set_fetch_cloud, kApp, kState, key<Id>("id"), key<bool>("fetch"));
  t.sync("remove_folder", remove_folder, kState, key<Id>("id"));
  t.sync("file_copies", file_copies, kState, key<Id>("id"));
  t.sync("pdf_url", pdf_url, kApp, key<Id>("id"));
  t.sync("data_folder_path", debug_only, kState);
  t.sync("open_data_folder", debug_only, kState);
  t.sync("list_tags", list_tags, kState);
  t.sync("tags_of", tags_of, kState, key<Id>("id"));
  t.sync("create_tag", create_tag, kState, key<std::string>("name"));
  t.sync("rename_tag", rename_tag, kState, key<Id>("id"), key<std::string>("name"));
  t.sync("delete_tag", delete_tag, kState, key<Id>("id"));
  t.sync("tag_files_as", tag_files_as, kState, key<Ids>("ids"), key<std::string>("name"));
  t.sync("untag_files", untag_files, kState, key<Ids>("ids"), key<Id>("tag"));
  t.sync("undo_state", undo_state, kState);
  t.sync("undo", undo, kState);
  t.sync("redo", redo, kState);
}

} // namespace vemra::app
