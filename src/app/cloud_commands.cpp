// The cloud-file and clipboard commands. Each turns its ids into paths with one short query on
// the task, then hands the file work to the pool for blocking work; none of them changes the
// library. The clipboard itself lives on the shell's main loop, where the job sends its request
// and waits for the clipboard to hold the file.
#include <functional>
#include <future>

#include "app/async_commands.h"
#include "app/desktop_services.h"
#include "app/ipc_records.h"
#include "index/cloud.h"
#include "index/file_rows.h"
#include "platform/clipboard.h"

namespace vemra::app {

namespace {

using PathList = std::vector<std::pair<std::int64_t, std::string>>;

// The failures of make_online_only that only mean there was nothing to free.
bool nothing_to_free(const std::string& message) {
  return message.find("already online only") != std::string::npos ||
         message.find("not in a cloud folder") != std::string::npos;
}

// The paths of the ids, or the query's error; [] asks nothing of the library.
vemra::expected<PathList, CmdError> paths_of(AppState& state,
                                             const std::vector<std::int64_t>& ids) {
  if (ids.empty())
    return PathList{};
  auto paths = index::paths_by_ids(*state.db, ids);
  if (!paths)
    return vemra::unexpected(CmdError::from(paths.error()));
  return std::move(*paths);
}

Handoff<std::vector<CloudStatus>> cloud_status(const shell::AppHandle& app, AppState& state,
                                               std::vector<std::int64_t>& ids) {
  auto paths = paths_of(state, ids);
  if (!paths)
    return Handoff<std::vector<CloudStatus>>::answered(vemra::unexpected(paths.error()));
  return {"Could not look at the files: ",
          [paths = std::move(*paths), services = desktop_services(app)]()
              -> vemra::expected<std::vector<CloudStatus>, CmdError> {
            std::vector<CloudStatus> out;
            const index::CloudServices cloud = services->cloud();
            for (const auto& [id, path] : paths) {
              if (auto info = index::cloud_info(path, cloud))
                out.push_back({id, info->provider, info->online_only, info->can_free});
            }
            return out;
          }};
}

Handoff<FreeResult> free_space(const shell::AppHandle& app, AppState& state,
                               std::vector<std::int64_t>& ids) {
  auto paths = paths_of(state, ids);
  if (!paths)
    return Handoff<FreeResult>::answered(vemra::unexpected(paths.error()));
  return {"Could not free the space: ",
          [paths = std::move(*paths),
           services = desktop_services(app)]() -> vemra::expected<FreeResult, CmdError> {
            FreeResult result;
            const index::CloudServices cloud = services->cloud();
            for (const auto& [id, path] : paths) {
              auto freed = index::make_online_only(path, cloud);
              if (freed) {
                ++result.freed;
                continue;
              }
              ++result.skipped;
              // Only the first failure worth showing is kept.
              if (!nothing_to_free(freed.error()) && !result.problem)
                result.problem = freed.error();
            }
            return result;
          }};
}

// Runs the clipboard request on the shell's main loop and waits for its outcome.
vemra::expected<void, std::string>
on_main_loop(const shell::AppHandle& app, std::function<vemra::expected<void, std::string>()> put) {
  constexpr const char* kGone = "the desktop session has ended";
  using Outcome = vemra::expected<void, std::string>;
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  if (!app.run_on_main_loop([promise, put = std::move(put)] { promise->set_value(put()); }))
    return vemra::unexpected(std::string(kGone));
  try {
    return future.get();
  } catch (const std::future_error&) {
    return vemra::unexpected(std::string(kGone)); // the loop ended before it got to the request
  }
}

// The clipboard commands: the document's path from the library on the task, the clipboard in the
// job, a failure named with the command's own prefix and the path.
Handoff<std::nullptr_t>
copy_to_clipboard(const shell::AppHandle& app, AppState& state, std::int64_t id,
                  std::string_view lost_prefix, std::string_view failure_prefix,
                  vemra::expected<void, std::string> (*put)(const std::string&)) {
  auto file = index::file_by_id(*state.db, id);
  if (!file)
    return Handoff<std::nullptr_t>::answered(vemra::unexpected(CmdError::from(file.error())));
  return {lost_prefix,
          [app, path = std::move(file->path), failure = std::string(failure_prefix),
           put]() -> vemra::expected<std::nullptr_t, CmdError> {
            auto done = on_main_loop(app, [put, path] { return put(path); });
            if (!done)
              return vemra::unexpected(CmdError{failure + path + ": " + done.error()});
            return nullptr;
          }};
}

Handoff<std::nullptr_t> copy_file(const shell::AppHandle& app, AppState& state, std::int64_t id) {
  return copy_to_clipboard(app, state, id, "Could not copy the file: ", "Could not copy ",
                           platform::put_file_on_clipboard);
}

Handoff<std::nullptr_t> copy_path(const shell::AppHandle& app, AppState& state, std::int64_t id) {
  return copy_to_clipboard(app, state, id,
                           "Could not copy the path: ", "Could not copy the path of ",
                           platform::put_path_on_clipboard);
}

} // namespace

void register_cloud_commands(CommandTable& t) {
  t.async("cloud_status", cloud_status, kApp, kState, key<std::vector<std::int64_t>>("ids"));
  t.async("free_space", free_space, kApp, kState, key<std::vector<std::int64_t>>("ids"));
  t.async("copy_file", copy_file, kApp, kState, key<std::int64_t>("id"));
  t.async("copy_path", copy_path, kApp, kState, key<std::int64_t>("id"));
}

} // namespace vemra::app
