// The records that cross to the front end and are made by the application itself, with the JSON
// form of each (keys in declaration order, all present). The forms of the library's own records
// are in index_json.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/json_writer.h"
#include "index/survey.h"

namespace vemra::app {

// One library folder as the folder list shows it.
struct LibraryFolder {
  std::int64_t id = 0;
  std::string path;
  bool fetch_cloud = false; // "fetchCloud"
  std::uint32_t files = 0;  // its documents that are not missing
  bool unavailable = false; // at least one of them cannot be reached
};

// One automatic category and how many documents are sorted into it.
struct CategoryCount {
  std::string id;   // the category key, "invoice"
  std::string name; // its label, "Invoice"
  std::uint32_t count = 0;
};

// Where one file lies in the cloud.
struct CloudStatus {
  std::int64_t id = 0;
  std::string provider;
  bool online_only = false; // "onlineOnly"
  bool can_free = false;    // "canFree"
};

// What freeing cloud space did.
struct FreeResult {
  std::uint32_t freed = 0;
  std::uint32_t skipped = 0;
  std::optional<std::string> problem;
};

// A folder offered for the library, with what a walk of it found.
struct FolderSuggestion {
  std::string path;
  std::string name;   // the name shown for it
  bool cloud = false; // it looks like a cloud folder
  index::Survey survey;
};

// The revision the program was built from.
struct BuildInfo {
  std::string commit; // short revision id; may be empty
  bool modified = false;
};

template <> struct JsonForm<Activity> { static void write(JsonWriter& w, const Activity& v); };
template <> struct JsonForm<LibraryFolder> {
  static void write(JsonWriter& w, const LibraryFolder& v);
};
template <> struct JsonForm<CategoryCount> {
  static void write(JsonWriter& w, const CategoryCount& v);
};
template <> struct JsonForm<CloudStatus> {
  static void write(JsonWriter& w, const CloudStatus& v);
};
template <> struct JsonForm<FreeResult> { static void write(JsonWriter& w, const FreeResult& v); };
template <> struct JsonForm<FolderSuggestion> {
  static void write(JsonWriter& w, const FolderSuggestion& v);
};
template <> struct JsonForm<BuildInfo> { static void write(JsonWriter& w, const BuildInfo& v); };

} // namespace vemra::app
