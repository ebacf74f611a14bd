// The full-text tokenizer "unicode61_han_kana": FTS5's unicode61 with the options it is given,
// except that every Han, Hiragana and Katakana character is a token of its own with its own
// offsets. Chinese and Japanese are written without spaces, so unicode61 reads a whole run of
// them as one token and a word inside the run is never found; split per character, a quoted word
// is a phrase of its characters and is found anywhere, and only it is marked. Every other token
// is exactly the one unicode61 gives.
#pragma once

#include <sqlite3.h>

#include "index/sqlite.h"

namespace vemra::index {

// The name content_fts names it by.
inline constexpr const char* kHanKanaTokenizer = "unicode61_han_kana";

// The connection's FTS5 entry points.
DbResult<fts5_api*> fts5_api_of(Connection& conn);

// Registers the tokenizer on the connection. Every connection that reads or writes content_fts
// needs it: FTS5 refuses a table whose tokenizer is not registered.
DbResult<void> install_han_kana_tokenizer(Connection& conn);

} // namespace vemra::index
