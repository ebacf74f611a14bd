/*
 * Writes the application's own records as JSON objects, one form per record. A form opens an
 * object, writes its members in a fixed order and closes it; the writer places the commas, and a
 * member's type picks its form. No form returns an error: bad UTF-8 is noted inside the writer and
 * surfaces when the text is finished.
 */
#include "app/ipc_records.h"

namespace vemra::app {

void JsonForm<Activity>::write(JsonWriter& w, const Activity& v) {
  w.begin_object();
  write_member(w, "scanning", v.scanning);
  write_member(w, "readDone", v.read_done);
  write_member(w, "readTotal", v.read_total);
  write_member(w, "error", v.error);
  w.end_object();
}

void JsonForm<LibraryFolder>::write(JsonWriter& w, const LibraryFolder& v) {
  w.begin_object();
  write_member(w, "id", v.id);
  // write_member would put the path through the plain string form, whose failure message speaks of
  // "text"; writing key and value separately lets a bad path fail with kInvalidPath instead.
  w.key("path");
  w.string(v.path, JsonWriter::kInvalidPath);
  write_member(w, "fetchCloud", v.fetch_cloud);
  write_member(w, "files", v.files);
  write_member(w, "unavailable", v.unavailable);
  w.end_object();
}

void JsonForm<CategoryCount>::write(JsonWriter& w, const CategoryCount& v) {
  w.begin_object();
  write_member(w, "id", v.id);
  write_member(w, "name", v.name);
  write_member(w, "count", v.count);
  w.end_object();
}

void JsonForm<CloudStatus>::write(JsonWriter& w, const CloudStatus& v) {
  w.begin_object();
  write_member(w, "id", v.id);
  write_member(w, "provider", v.provider);
  write_member(w, "onlineOnly", v.online_only);
  write_member(w, "canFree", v.can_free);
  w.end_object();
}

void JsonForm<FreeResult>::write(JsonWriter& w, const FreeResult& v) {
  w.begin_object();
  write_member(w, "freed", v.freed);
  write_member(w, "skipped", v.skipped);
  // An empty optional gives "problem":null, so the key is present either way.
  write_member(w, "problem", v.problem);
  w.end_object();
}

void JsonForm<FolderSuggestion>::write(JsonWriter& w, const FolderSuggestion& v) {
  w.begin_object();
  w.key("path");
  w.string(v.path, JsonWriter::kInvalidPath);
  write_member(w, "name", v.name);
  write_member(w, "cloud", v.cloud);
  // The survey's keys follow in the same object, not nested.
  write_member(w, "documents", v.survey.documents);
  write_member(w, "onlineOnly", v.survey.online_only);
  write_member(w, "onlineOnlyBytes", v.survey.online_only_bytes);
  write_member(w, "capped", v.survey.capped);
  write_member(w, "unreadable", v.survey.unreadable);
  w.end_object();
}

void JsonForm<BuildInfo>::write(JsonWriter& w, const BuildInfo& v) {
  w.begin_object();
  write_member(w, "commit", v.commit);
  write_member(w, "modified", v.modified);
  w.end_object();
}

} // namespace vemra::app
