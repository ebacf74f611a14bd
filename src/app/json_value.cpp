#include "app/json_value.h"

#include <nlohmann/json.hpp>

namespace vemra::app {

namespace {

// Builds the value from the parser's events.
class StrictBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
  JsonValue root;
  std::string error;

  bool null() override { return add(JsonValue{}); }
  bool boolean(bool v) override {
    JsonValue j;
    j.type = JsonValue::Type::Bool;
    j.boolean = v;
    return add(std::move(j));
  }
  bool number_integer(number_integer_t v) override {
    JsonValue j;
    if (v < 0) {
      j.type = JsonValue::Type::Int;
      j.int_value = v;
    } else {
      j.type = JsonValue::Type::Uint;
      j.uint_value = static_cast<std::uint64_t>(v);
    }
    return add(std::move(j));
  }
  bool number_unsigned(number_unsigned_t v) override {
    JsonValue j;
    j.type = JsonValue::Type::Uint;
    j.uint_value = v;
    return add(std::move(j));
  }
  bool number_float(number_float_t v, const string_t& s) override {
    JsonValue j;
    j.type = JsonValue::Type::Float;
    j.float_value = v;
    j.text = s;
    return add(std::move(j));
  }
  bool string(string_t& v) override {
    JsonValue j;
    j.type = JsonValue::Type::String;
    j.text = std::move(v);
    return add(std::move(j));
  }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override {
    JsonValue j;
    j.type = JsonValue::Type::Object;
    return open(std::move(j));
  }
  bool key(string_t& v) override {
    pending_key_ = std::move(v);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    JsonValue j;
    j.type = JsonValue::Type::Array;
    return open(std::move(j));
  }
  bool end_array() override { return close(); }
  // The parser's own message (its exception's name, a byte position, the last bytes read) is
  // no sentence for a user; where the text stops being JSON does not matter to them.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail(std::string(kNotJsonReason));
  }

private:
  bool fail(std::string message) {
    if (error.empty())
      error = std::move(message);
    return false;
  }

  // Puts a finished value where it belongs: the root, an array's end or the pending key.
  JsonValue* place(JsonValue value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    JsonValue& parent = *stack_.back();
    if (parent.type == JsonValue::Type::Array) {
      parent.items.push_back(std::move(value));
      return &parent.items.back();
    }
    parent.members.push_back(JsonMember{std::move(pending_key_), std::move(value)});
    return &parent.members.back().value;
  }
  bool add(JsonValue value) {
    place(std::move(value));
    return true;
  }
  bool open(JsonValue value) {
    if (stack_.size() >= kMaxJsonDepth)
      return fail("the arguments are nested too deeply");
    stack_.push_back(place(std::move(value)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  // Pointers stay valid: a container is only appended to while it is the innermost open one,
  // and the parents' vectors do not change while a child is open.
  std::vector<JsonValue*> stack_;
  std::string pending_key_;
};

} // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
  const JsonValue* found = nullptr;
  for (const auto& [name, value] : members) {
    if (name == key)
      found = &value;
  }
  return found;
}

vemra::expected<JsonValue, std::string> parse_json_value(std::string_view text) {
  StrictBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text, &builder);
  } catch (const std::exception&) {
    return vemra::unexpected(std::string(kNotJsonReason));
  }
  if (!ok)
    return vemra::unexpected(builder.error.empty() ? std::string(kNotJsonReason) : builder.error);
  return std::move(builder.root);
}

std::string describe_json(const JsonValue& value) {
  switch (value.type) {
  case JsonValue::Type::Null:
    return "null";
  case JsonValue::Type::Bool:
    return value.boolean ? "boolean `true`" : "boolean `false`";
  case JsonValue::Type::Int:
    return "integer `" + std::to_string(value.int_value) + "`";
  case JsonValue::Type::Uint:
    return "integer `" + std::to_string(value.uint_value) + "`";
  case JsonValue::Type::Float:
    return "floating point `" + value.text + "`";
  case JsonValue::Type::String:
    return "string " + nlohmann::json(value.text)
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  case JsonValue::Type::Array:
    return "a sequence";
  case JsonValue::Type::Object:
    return "a map";
  }
  return "a value";
}

} // namespace vemra::app
