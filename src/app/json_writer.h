// The JSON writer of every command answer and event payload: compact text, keys in the record's
// declaration order, every key present, null for an absent optional value, enumerations as their
// case names. A record's form is a JsonForm<T> specialisation (ipc_records.h); lists, optionals,
// pairs and plain values are written here.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/expected.h"

namespace vemra::app {

class JsonWriter {
public:
  void null() { value_text("null"); }
  void boolean(bool v) { value_text(v ? "true" : "false"); }
  void integer(std::int64_t v) { number(v); }
  void unsigned_integer(std::uint64_t v) { number(v); }
  // Escapes the text; text that is not valid UTF-8 makes the whole answer fail with `error`.
  void string(std::string_view v, std::string_view error = kInvalidUtf8);
  // A JSON text written as it stands (already written by this writer's rules).
  void raw(std::string_view json) { value_text(json); }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The key of the next value inside an object.
  void key(std::string_view name);

  // The text, or the first failure's message.
  vemra::expected<std::string, std::string> finish() &&;

  static constexpr std::string_view kInvalidUtf8 = "text contains invalid UTF-8 characters";
  // The failure of an answer holding a file path that is not UTF-8.
  static constexpr std::string_view kInvalidPath = "path contains invalid UTF-8 characters";

private:
  // A comma goes before every value or key that follows another inside the same container.
  void separate() {
    if (need_comma_)
      out_ += ',';
  }
  // Digits straight into the text: a page of rows writes thousands of numbers.
  template <class N> void number(N v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    value_text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  void value_text(std::string_view text) {
    separate();
    out_ += text;
    need_comma_ = true;
  }
  void open(char bracket) {
    separate();
    out_ += bracket;
    need_comma_ = false;
  }
  void close(char bracket) {
    out_ += bracket;
    need_comma_ = true;
  }

  std::string out_;
  bool need_comma_ = false;
  std::optional<std::string> error_;
};

// The JSON form of a record: specialise with `static void write(JsonWriter&, const T&)`.
template <class T> struct JsonForm;

template <class T> void write_json(JsonWriter& w, const T& value);

template <class T> struct JsonForm<std::optional<T>> {
  static void write(JsonWriter& w, const std::optional<T>& v) {
    if (v) {
      write_json(w, *v);
    } else {
      w.null();
    }
  }
};

template <class T> struct JsonForm<std::vector<T>> {
  static void write(JsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& item : v)
      write_json(w, item);
    w.end_array();
  }
};

// Pairs are written as two-element arrays (the count lists).
template <class A, class B> struct JsonForm<std::pair<A, B>> {
  static void write(JsonWriter& w, const std::pair<A, B>& v) {
    w.begin_array();
    write_json(w, v.first);
    write_json(w, v.second);
    w.end_array();
  }
};

template <> struct JsonForm<std::string> {
  static void write(JsonWriter& w, const std::string& v) { w.string(v); }
};

template <> struct JsonForm<std::nullptr_t> {
  static void write(JsonWriter& w, std::nullptr_t) { w.null(); }
};

template <> struct JsonForm<bool> {
  static void write(JsonWriter& w, bool v) { w.boolean(v); }
};

template <class T> void write_json(JsonWriter& w, const T& value) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if constexpr (std::is_signed_v<T>) {
      w.integer(value);
    } else {
      w.unsigned_integer(value);
    }
  } else {
    JsonForm<T>::write(w, value);
  }
}

// A key and its value, the usual step of a record's form.
template <class T> void write_member(JsonWriter& w, std::string_view key, const T& value) {
  w.key(key);
  write_json(w, value);
}

// The whole JSON text of one value.
template <class T> vemra::expected<std::string, std::string> to_json(const T& value) {
  JsonWriter w;
  write_json(w, value);
  return std::move(w).finish();
}

} // namespace vemra::app
