// The JSON forms of the library's own records and enumerations, as the front end receives them:
// keys in declaration order, every key present, null for an absent value, enumerations by their
// case names. A path that is not UTF-8 fails the whole answer with "path contains invalid UTF-8
// characters".
#pragma once

#include "app/json_writer.h"
#include "index/date_tree.h"
#include "index/duplicates.h"
#include "index/file_rows.h"
#include "index/folder_tree.h"
#include "index/kinds.h"
#include "index/search.h"
#include "index/tags.h"
#include "index/undo.h"

namespace vemra::app {

template <> struct JsonForm<index::DocKind> {
  static void write(JsonWriter& w, index::DocKind v) { w.string(index::json_name(v)); }
};
template <> struct JsonForm<index::Availability> {
  static void write(JsonWriter& w, index::Availability v) { w.string(index::json_name(v)); }
};
template <> struct JsonForm<index::ExtractStatus> {
  static void write(JsonWriter& w, index::ExtractStatus v) { w.string(index::json_name(v)); }
};

#define VEMRA_JSON_FORM(Type)                                                                      \
  template <> struct JsonForm<Type> { static void write(JsonWriter& w, const Type& v); }

VEMRA_JSON_FORM(index::FileRow);
VEMRA_JSON_FORM(index::SearchHit);
VEMRA_JSON_FORM(index::TagCount);
VEMRA_JSON_FORM(index::UndoState);
VEMRA_JSON_FORM(index::UndoResult);
VEMRA_JSON_FORM(index::DateDay);
VEMRA_JSON_FORM(index::DateMonth);
VEMRA_JSON_FORM(index::DateYear);
VEMRA_JSON_FORM(index::FolderNode);
VEMRA_JSON_FORM(index::FolderRoot);
VEMRA_JSON_FORM(index::DupGroup);

#undef VEMRA_JSON_FORM

} // namespace vemra::app
