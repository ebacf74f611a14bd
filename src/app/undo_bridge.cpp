#include "app/undo_bridge.h"

#include "app/app_state.h"
#include "app/events.h"
#include "app/index_json.h"
#include "base/utf8.h"
#include "index/tags.h"
#include "index/undo.h"

namespace vemra::app {

namespace {

// Whether the code point is Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t code_point(std::string_view s, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  switch (length) {
  case 1:
    return byte(0);
  case 2:
    return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  case 3:
    return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  default:
    return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
           (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

std::string_view trim_white_space(std::string_view s) {
  // From the front: walk whole characters. From the back: every white-space character here is
  // at most three bytes, so try each length.
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t length = utf8_sequence_length(s, start);
    if (length == 0 || !is_white_space(code_point(s, start, length)))
      break;
    start += length;
  }
  std::size_t end = s.size();
  while (end > start) {
    std::size_t found = 0;
    for (std::size_t length = 1; length <= 3 && length <= end - start; ++length) {
      if (utf8_sequence_length(s, end - length) == length &&
          is_white_space(code_point(s, end - length, length))) {
        found = length;
        break;
      }
    }
    if (found == 0)
      break;
    end -= found;
  }
  return s.substr(start, end - start);
}

} // namespace

void install_undo_listener(index::Library& library, const shell::AppHandle& app) {
  index::set_listener(*library.journal,
                      [app](const index::UndoResult& result) { emit_undo_event(app, result); });
}

void emit_undo_event(const shell::AppHandle& app, const index::UndoResult& result) {
  try {
    emit_event(app, event::kUndoEvent, result);
  } catch (...) {
    // Runs inside the journal's report: a lost event must not undo the step.
  }
}

std::string tagging_label(std::size_t documents, std::string_view name) {
  return "Tagged " + index::document_count_phrase(documents) + " as " +
         std::string(trim_white_space(name));
}

vemra::expected<std::int64_t, CmdError>
tag_files_as(AppState& state, const std::vector<std::int64_t>& ids, const std::string& name) {
  index::Library& library = *state.db;
  // tag_create and tag_attach see the action already open on this thread and join it.
  auto tagged =
      index::record_action(library, tagging_label(ids.size(), name), false,
                           [&]() -> vemra::expected<std::int64_t, AppError> {
                             auto tag = index::tag_create(library, name);
                             if (!tag)
                               return tag;
                             if (auto attached = index::tag_attach(library, ids, *tag); !attached)
                               return vemra::unexpected(std::move(attached).error());
                             return tag;
                           });
  if (!tagged)
    return vemra::unexpected(CmdError::from(tagged.error()));
  return *tagged;
}

} // namespace vemra::app
