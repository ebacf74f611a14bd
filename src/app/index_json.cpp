/*
 * Writes the index's records as JSON objects, one form per record type, with the members in a
 * fixed order. Each form opens an object, writes its members and closes it, so the begin and end
 * calls must stay paired. Members that hold other records, such as a year's months and a month's
 * days, go through the same write_member call as plain values. The keys are the names the reader
 * of the JSON sees, so renaming a C++ field must not change them.
 */
#include "app/index_json.h"

namespace vemra::app {

namespace {

// A Linux path may hold bytes that are not valid UTF-8, so paths are written with kInvalidPath
// given to the writer instead of through write_member.
void write_path(JsonWriter& w, std::string_view key, const std::string& path) {
  w.key(key);
  w.string(path, JsonWriter::kInvalidPath);
}

} // namespace

void JsonForm<index::FileRow>::write(JsonWriter& w, const index::FileRow& v) {
  w.begin_object();
  write_member(w, "id", v.id);
  write_path(w, "path", v.path);
  write_member(w, "size", v.size);
  write_member(w, "kind", v.kind);
  write_member(w, "created", v.created);
  write_member(w, "modified", v.modified);
  write_member(w, "hash", v.hash);
  write_member(w, "state", v.state);
  write_member(w, "extract", v.extract);
  write_member(w, "title", v.title);
  write_member(w, "pages", v.pages);
  write_member(w, "copies", v.copies);
  w.end_object();
}

void JsonForm<index::SearchHit>::write(JsonWriter& w, const index::SearchHit& v) {
  w.begin_object();
  write_member(w, "file", v.file);
  write_member(w, "snippet", v.snippet);
  w.end_object();
}

void JsonForm<index::TagCount>::write(JsonWriter& w, const index::TagCount& v) {
  w.begin_object();
  write_member(w, "id", v.id);
  write_member(w, "name", v.name);
  write_member(w, "count", v.count);
  w.end_object();
}

void JsonForm<index::UndoState>::write(JsonWriter& w, const index::UndoState& v) {
  w.begin_object();
  write_member(w, "undo", v.undo);
  write_member(w, "redo", v.redo);
  w.end_object();
}

// Also the payload of the "undo-event" event. If one member cannot be written, emit_event drops
// the whole event.
void JsonForm<index::UndoResult>::write(JsonWriter& w, const index::UndoResult& v) {
  w.begin_object();
  write_member(w, "what", v.what);
  write_member(w, "label", v.label);
  write_member(w, "note", v.note);
  write_member(w, "tables", v.tables);
  write_member(w, "state", v.state);
  w.end_object();
}

void JsonForm<index::DateDay>::write(JsonWriter& w, const index::DateDay& v) {
  w.begin_object();
  write_member(w, "day", v.day);
  write_member(w, "count", v.count);
  w.end_object();
}

void JsonForm<index::DateMonth>::write(JsonWriter& w, const index::DateMonth& v) {
  w.begin_object();
  write_member(w, "month", v.month);
  write_member(w, "count", v.count);
  write_member(w, "days", v.days);
  w.end_object();
}

// The counts at the year, month and day levels are written as they stand; nothing here adds the
// lower ones up, so they must already agree.
void JsonForm<index::DateYear>::write(JsonWriter& w, const index::DateYear& v) {
  w.begin_object();
  write_member(w, "year", v.year);
  write_member(w, "count", v.count);
  write_member(w, "months", v.months);
  w.end_object();
}

void JsonForm<index::FolderNode>::write(JsonWriter& w, const index::FolderNode& v) {
  w.begin_object();
  write_member(w, "name", v.name);
  write_path(w, "path", v.path);
  write_member(w, "count", v.count);
  write_member(w, "children", v.children);
  w.end_object();
}

// Unlike a FolderNode, a root carries the folder's id and no name. The key is "folderId" although
// the field is folder_id.
void JsonForm<index::FolderRoot>::write(JsonWriter& w, const index::FolderRoot& v) {
  w.begin_object();
  write_member(w, "folderId", v.folder_id);
  write_path(w, "path", v.path);
  write_member(w, "count", v.count);
  write_member(w, "children", v.children);
  w.end_object();
}

void JsonForm<index::DupGroup>::write(JsonWriter& w, const index::DupGroup& v) {
  w.begin_object();
  write_member(w, "hash", v.hash);
  write_member(w, "files", v.files);
  write_member(w, "suggestedKeeper", v.suggested_keeper);
  w.end_object();
}

} // namespace vemra::app
