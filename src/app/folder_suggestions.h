// Folder suggestions: the folders worth proposing when the user sets up the library (the user's
// Documents, Desktop and Downloads folders and the cloud roots in the home folder), each with a
// quick survey, leaving out those that overlap a library folder; and the survey of one folder the
// user picked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/ipc_records.h"
#include "platform/file_system.h"

namespace vemra::app {

struct FolderCandidate {
  std::string name; // shown to the user
  std::string path;
};

// One read of a folder's listing: an entry's name, a read that failed, or the end.
struct ListingRead {
  enum class Kind { Entry, Failed, End };
  Kind kind = Kind::End;
  std::string name;
};
using ListingReader = std::function<ListingRead()>;

// Failed reads in a row after which a listing counts as over: a directory whose reads keep
// failing would otherwise be read for ever.
inline constexpr int kListingFailuresInARow = 8;

// The names a listing gives, in its order: a read that fails is skipped (only that entry is
// lost), and the listing goes on after it.
std::vector<std::string> listed_names(const ListingReader& read);

// The candidates in order: Documents, Desktop, Downloads (each where the platform names one),
// then the cloud roots in the home folder (its entries named "OneDrive...", the entries of
// "Library/CloudStorage", and "Library/Mobile Documents/com~apple~CloudDocs"); only those that are
// folders now, and none equal to the one right before it.
std::vector<FolderCandidate> folder_candidates();

// One suggestion per candidate that overlaps no library folder, in candidate order, each with
// its survey.
std::vector<FolderSuggestion> survey_candidates(const std::vector<FolderCandidate>& candidates,
                                                const std::vector<std::string>& library_folders,
                                                const platform::FileSystem& fs);

// The suggestion of one folder as the user named it: its last component as the name (the path
// text itself when it has none). Never fails.
FolderSuggestion survey_blocking(const std::string& path, const platform::FileSystem& fs);

// The path's text in lower case holds "onedrive", "cloudstorage", "clouddocs", "dropbox" or
// "google drive".
bool looks_like_cloud_folder(const std::string& path);

// One path is the other or lies inside it, components compared in Unicode lower case.
bool paths_overlap(const std::string& a, const std::string& b);

} // namespace vemra::app
