/*
 * Gathers folders from the user's known places and the cloud roots under the home folder, drops
 * those that overlap the library, and surveys the rest. folder_candidates collects and filters,
 * survey_candidates checks the overlap before it walks, and survey_blocking walks one chosen path
 * with no overlap check. The two commands at the end make their checks at once and return the walk
 * as a job that holds its own inputs.
 */
#include "app/folder_suggestions.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <dirent.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "app/async_commands.h"
#include "app/desktop_services.h"
#include "app/library_commands.h"
#include "base/app_error.h"
#include "index/folders.h"
#include "index/survey.h"
#include "platform/path_rules.h"
#include "platform/user_dirs.h"

namespace vemra::app {

namespace {

namespace fs = std::filesystem;

// Kept in lower case because they are searched for in lowered text. The iCloud folder's name below
// matches too, through "clouddocs".
constexpr std::string_view kCloudMarks[] = {"onedrive", "cloudstorage", "clouddocs", "dropbox",
                                            "google drive"};
constexpr std::string_view kICloudFolder = "com~apple~CloudDocs";

std::string lower_text(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(path_text(text));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// The last name of the path, as Rust-like path rules give it: none for a root, or a path that
// ends in "..".
std::optional<std::string> last_component(const std::string& path) {
  auto parts = platform::path_components(path);
  if (parts.empty() || parts.back() == "/" || parts.back() == "..")
    return std::nullopt;
  return parts.back();
}

// The entries of a folder in listing order; none when it cannot be listed, and an entry that
// cannot be read is skipped.
std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir)
    return out;
  const ListingReader read = [&]() -> ListingRead {
    // readdir returns null both at the end and on an error, and leaves errno unchanged at the end.
    // Without this reset, a value left by an earlier call would make the end look like a failed
    // read.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry)
      return {errno == 0 ? ListingRead::Kind::End : ListingRead::Kind::Failed, {}};
    return {ListingRead::Kind::Entry, entry->d_name};
  };
  for (std::string& name : listed_names(read)) {
    if (name != "." && name != "..")
      out.push_back(folder / name);
  }
  return out;
}

void add_cloud_roots(const fs::path& home, std::vector<FolderCandidate>& out) {
  std::vector<fs::path> roots;
  for (const fs::path& entry : entries_of(home)) {
    if (entry.filename().string().rfind("OneDrive", 0) == 0)
      roots.push_back(entry);
  }
  for (const fs::path& entry : entries_of(home / "Library" / "CloudStorage"))
    roots.push_back(entry);
  // Added without looking whether it exists: folder_candidates later drops every path that is not
  // a folder, including a plain file whose name starts with "OneDrive".
  roots.push_back(home / "Library" / "Mobile Documents" / std::string(kICloudFolder));
  for (const fs::path& root : roots) {
    std::string name = root.filename() == kICloudFolder ? std::string("iCloud Drive")
                                                        : path_text(root.filename().string());
    out.push_back({std::move(name), root.string()});
  }
}

bool is_folder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

} // namespace

std::vector<std::string> listed_names(const ListingReader& read) {
  std::vector<std::string> names;
  int failures = 0;
  for (;;) {
    ListingRead got = read();
    if (got.kind == ListingRead::Kind::End)
      return names;
    if (got.kind == ListingRead::Kind::Failed) {
      // Seven failures, one entry and seven more failures do not end the listing, since the entry
      // sets the count back to zero. The eighth failure in a row ends it and keeps the names read
      // so far.
      if (++failures >= kListingFailuresInARow)
        return names;
      continue;
    }
    failures = 0;
    names.push_back(std::move(got.name));
  }
}

bool looks_like_cloud_folder(const std::string& path) {
  const std::string lower = lower_text(path);
  for (std::string_view mark : kCloudMarks) {
    if (lower.find(mark) != std::string::npos)
      return true;
  }
  return false;
}

// Both orders are tried, so the arguments may be swapped. "/home/Ana/Docs" overlaps
// "/home/ana/docs/2024", but "/home/ana/docs" does not overlap "/home/ana/docs2", because whole
// components are compared. Folders that differ only in case count as the same one.
bool paths_overlap(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& path) {
    auto list = platform::path_components(path);
    for (std::string& part : list)
      part = lower_text(part);
    return list;
  };
  const auto pa = parts(a);
  const auto pb = parts(b);
  return platform::components_start_with(pa, pb) || platform::components_start_with(pb, pa);
}

std::vector<FolderCandidate> folder_candidates() {
  std::vector<FolderCandidate> found;
  const std::pair<platform::UserFolder, const char*> known[] = {
      {platform::UserFolder::Documents, "Documents"},
      {platform::UserFolder::Desktop, "Desktop"},
      {platform::UserFolder::Downloads, "Downloads"},
  };
  for (const auto& [folder, name] : known) {
    if (auto path = platform::user_folder(folder))
      found.push_back({name, *path});
  }
  if (auto home = platform::home_folder())
    add_cloud_roots(*home, found);

  std::vector<FolderCandidate> out;
  for (FolderCandidate& candidate : found) {
    if (!is_folder(candidate.path))
      continue;
    // Compares with the last candidate kept, not with all of them. If Documents and Desktop both
    // name one folder, only the entry called Documents stays; an equal path further down the list
    // is kept.
    if (!out.empty() && fs::path(out.back().path) == fs::path(candidate.path))
      continue;
    out.push_back(std::move(candidate));
  }
  return out;
}

std::vector<FolderSuggestion> survey_candidates(const std::vector<FolderCandidate>& candidates,
                                                const std::vector<std::string>& library_folders,
                                                const platform::FileSystem& fs) {
  std::vector<FolderSuggestion> out;
  for (const FolderCandidate& candidate : candidates) {
    bool overlaps = false;
    for (const std::string& folder : library_folders)
      overlaps = overlaps || paths_overlap(folder, candidate.path);
    if (overlaps)
      continue;
    out.push_back({path_text(candidate.path), candidate.name,
                   looks_like_cloud_folder(candidate.path),
                   index::survey_folder(candidate.path, index::kSurveyEntryLimit, fs)});
  }
  return out;
}

// "/home/ana/Docs" gets the name "Docs", while "/" has no last component and is shown as "/". The
// walk takes the path as given, not its display text.
FolderSuggestion survey_blocking(const std::string& path, const platform::FileSystem& fs) {
  auto name = last_component(path);
  return {path, name ? path_text(*name) : path, looks_like_cloud_folder(path),
          index::survey_folder(path, index::kSurveyEntryLimit, fs)};
}

namespace {

// The library query and the candidate search run here, before the job is returned; only the
// surveys are left to the job. It captures the folder paths and a shared handle to the services by
// value and never touches the state, so it does not depend on the state reference staying valid.
Handoff<std::vector<FolderSuggestion>> suggest_folders(const shell::AppHandle& app,
                                                       AppState& state) {
  auto folders = index::all_folders(*state.db);
  if (!folders) {
    return Handoff<std::vector<FolderSuggestion>>::answered(
        vemra::unexpected(CmdError::from(folders.error())));
  }
  std::vector<std::string> paths;
  for (index::Folder& folder : *folders)
    paths.push_back(std::move(folder.path));
  return {"Vemra could not look for folders: ",
          [candidates = folder_candidates(), paths = std::move(paths),
           services = desktop_services(
               app)]() -> vemra::expected<std::vector<FolderSuggestion>, CmdError> {
            return survey_candidates(candidates, paths, *services->files);
          }};
}

// Works before the state is managed: it asks nothing of the library. A path that add_folder
// would refuse is refused here too, before any walk: a relative one would be walked from the
// process's working folder, one with a NUL only up to it.
Handoff<FolderSuggestion> survey(const shell::AppHandle& app, std::string& path) {
  if (auto checked = folder_path_components(path); !checked)
    return Handoff<FolderSuggestion>::answered(vemra::unexpected(std::move(checked).error()));
  return {"Vemra could not look in the folder: ",
          [path = std::move(path),
           services = desktop_services(app)]() -> vemra::expected<FolderSuggestion, CmdError> {
            return survey_blocking(path, *services->files);
          }};
}

} // namespace

void register_folder_suggestion_commands(CommandTable& t) {
  t.async("suggest_folders", suggest_folders, kApp, kState);
  t.async("survey", survey, kApp, key<std::string>("path"));
}

} // namespace vemra::app
