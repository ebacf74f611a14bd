// The Han and Kana splitting tokenizer over unicode61.
#include "index/han_kana_tokenizer.h"

#include <unicode/uscript.h>

#include <new>
#include <string_view>

namespace vemra::index {
namespace {

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

struct HanKanaTokenizer {
  fts5_tokenizer inner{};
  Fts5Tokenizer* inner_instance = nullptr;
};

// One character as unicode61 reads it: a lead byte and every continuation byte after it, an
// impossible value read as U+FFFD. Reading the same way keeps the pieces of a token where
// unicode61 itself would cut them.
char32_t read_char(std::string_view text, std::size_t& at) {
  char32_t c = static_cast<unsigned char>(text[at++]);
  if (c < 0xC0)
    return c;
  c = c < 0xE0   ? c & 0x1F
      : c < 0xF0 ? c & 0x0F
      : c < 0xF8 ? c & 0x07
      : c < 0xFC ? c & 0x03
      : c < 0xFE ? c & 0x01
                 : 0;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
    c = (c << 6) + (static_cast<unsigned char>(text[at++]) & 0x3F);
  if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
    return 0xFFFD;
  return c;
}

// Han, Hiragana or Katakana, by the characters' script extensions: the iteration mark and the
// prolonged sound mark, which the scripts share, are split too.
bool splits(char32_t c) {
  // Below U+2E80 (CJK Radicals Supplement) no character belongs to these scripts.
  if (c < 0x2E80)
    return false;
  const auto code = static_cast<UChar32>(c);
  return uscript_hasScript(code, USCRIPT_HAN) || uscript_hasScript(code, USCRIPT_HIRAGANA) ||
         uscript_hasScript(code, USCRIPT_KATAKANA);
}

// A text holds a character to split only where it holds the lead byte of a character from U+2000
// on (the scripts split begin at U+2E80).
bool may_split(std::string_view token) {
  for (char ch : token) {
    if (static_cast<unsigned char>(ch) >= 0xE2)
      return true;
  }
  return false;
}

// What one call of xTokenize passes to the callbacks.
struct Run {
  HanKanaTokenizer* self;
  void* context;
  TokenCallback emit;
  const char* text;
  int flags;
  int shift = 0; // where the piece being read again starts in the text
};

int emit_shifted(void* context, int token_flags, const char* token, int size, int start, int end) {
  auto* run = static_cast<Run*>(context);
  return run->emit(run->context, token_flags, token, size, start + run->shift, end + run->shift);
}

// Reads the piece [start, end) of the text with unicode61 alone, its tokens at their offsets in
// the whole text.
int read_piece(Run& run, int start, int end) {
  Run piece = run;
  piece.shift = start;
  return run.self->inner.xTokenize(run.self->inner_instance, &piece, run.flags, run.text + start,
                                   end - start, &emit_shifted);
}

int split_token(void* context, int token_flags, const char* token, int size, int start, int end) {
  auto* run = static_cast<Run*>(context);
  const std::string_view source(run->text + start, static_cast<std::size_t>(end - start));
  if (!may_split(source))
    return run->emit(run->context, token_flags, token, size, start, end);
  bool found = false;
  for (std::size_t at = 0; at < source.size() && !found;)
    found = splits(read_char(source, at));
  if (!found)
    return run->emit(run->context, token_flags, token, size, start, end);
  // Each character to split is read alone; the characters between them are read as one piece.
  std::size_t other = 0; // where the piece of other characters began
  for (std::size_t at = 0; at < source.size();) {
    const std::size_t begin = at;
    if (!splits(read_char(source, at)))
      continue;
    const int offset = start + static_cast<int>(begin);
    int rc = SQLITE_OK;
    if (other < begin)
      rc = read_piece(*run, start + static_cast<int>(other), offset);
    if (rc == SQLITE_OK)
      rc = read_piece(*run, offset, start + static_cast<int>(at));
    if (rc != SQLITE_OK)
      return rc;
    other = at;
  }
  if (other < source.size())
    return read_piece(*run, start + static_cast<int>(other), end);
  return SQLITE_OK;
}

int create(void* user, const char** args, int count, Fts5Tokenizer** out) {
  auto* api = static_cast<fts5_api*>(user);
  void* inner_user = nullptr;
  fts5_tokenizer inner{};
  int rc = api->xFindTokenizer(api, "unicode61", &inner_user, &inner);
  if (rc != SQLITE_OK)
    return rc;
  auto* self = new (std::nothrow) HanKanaTokenizer;
  if (self == nullptr)
    return SQLITE_NOMEM;
  self->inner = inner;
  // The options are unicode61's own: it checks them and refuses what it does not know.
  rc = inner.xCreate(inner_user, args, count, &self->inner_instance);
  if (rc != SQLITE_OK) {
    delete self;
    return rc;
  }
  *out = reinterpret_cast<Fts5Tokenizer*>(self);
  return SQLITE_OK;
}

void destroy(Fts5Tokenizer* tokenizer) {
  auto* self = reinterpret_cast<HanKanaTokenizer*>(tokenizer);
  self->inner.xDelete(self->inner_instance);
  delete self;
}

int tokenize(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int size,
             TokenCallback emit) {
  auto* self = reinterpret_cast<HanKanaTokenizer*>(tokenizer);
  // Most texts hold no character to split: unicode61 reads them straight to the caller, which
  // spares a call per token when the snippets of a page are made.
  if (size <= 0 || !may_split(std::string_view(text, static_cast<std::size_t>(size))))
    return self->inner.xTokenize(self->inner_instance, context, flags, text, size, emit);
  Run run{self, context, emit, text, flags};
  return self->inner.xTokenize(self->inner_instance, &run, flags, text, size, &split_token);
}

} // namespace

DbResult<fts5_api*> fts5_api_of(Connection& conn) {
  auto stmt = conn.prepare("SELECT fts5(?1)");
  if (!stmt)
    return vemra::unexpected(std::move(stmt).error());
  fts5_api* api = nullptr;
  const int rc = sqlite3_bind_pointer(stmt->raw(), 1, &api, "fts5_api_ptr", nullptr);
  if (rc != SQLITE_OK)
    return vemra::unexpected(sqlite_error(conn.raw(), rc));
  if (auto stepped = stmt->step(); !stepped)
    return vemra::unexpected(std::move(stepped).error());
  if (!api)
    return vemra::unexpected(AppError::database("FTS5 is not available"));
  return api;
}

DbResult<void> install_han_kana_tokenizer(Connection& conn) {
  auto api = fts5_api_of(conn);
  if (!api)
    return vemra::unexpected(std::move(api).error());
  fts5_tokenizer methods{&create, &destroy, &tokenize};
  const int rc = (*api)->xCreateTokenizer(*api, kHanKanaTokenizer, *api, &methods, nullptr);
  if (rc != SQLITE_OK)
    return vemra::unexpected(sqlite_error(conn.raw(), rc));
  return {};
}

} // namespace vemra::index
