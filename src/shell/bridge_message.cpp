/*
 * Turns a posted JSON text into a typed BridgeMessage and wraps answers for the way back. The
 * parser reads the kind first, then only the members that this kind uses, and leaves the other
 * fields at their defaults. Nested JSON, such as arguments and menus, stays an unparsed string
 * here; the payload of an emit is the one that is also checked for syntax.
 */
#include "shell/bridge_message.h"

#include <nlohmann/json.hpp>

namespace vemra::shell {

namespace {

// The string member `key`, or `fallback` when it is absent; false for a member of another type.
bool string_member(const nlohmann::json& object, const char* key, std::string& out,
                   std::string_view fallback) {
  auto it = object.find(key);
  // An explicit null counts as absent and takes the fallback too.
  if (it == object.end() || it->is_null()) {
    out = fallback;
    return true;
  }
  if (!it->is_string())
    return false;
  out = it->get<std::string>();
  return true;
}

} // namespace

vemra::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text) {
  // The last argument turns exceptions off: a syntax error gives a discarded value, which the next
  // test catches.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object())
    return vemra::unexpected(std::string("the message is not a JSON object"));
  std::string kind;
  if (!string_member(message, "kind", kind, ""))
    return vemra::unexpected(std::string("the message has no kind"));
  BridgeMessage out;
  bool ok = true;
  if (kind == "invoke") {
    out.kind = BridgeMessage::Kind::Invoke;
    ok = string_member(message, "cmd", out.command, "") &&
         string_member(message, "args", out.args, "{}");
  } else if (kind == "emit") {
    out.kind = BridgeMessage::Kind::Emit;
    ok = string_member(message, "event", out.event, "") &&
         string_member(message, "payload", out.payload, "null");
    // Every window parses the payload: only a JSON text may go out.
    if (ok && !nlohmann::json::accept(out.payload))
      return vemra::unexpected(std::string("the event payload is not JSON"));
    // The test of ok keeps an event of the wrong type, which also leaves the name empty, for the
    // type error below.
    if (ok && out.event.empty())
      return vemra::unexpected(std::string("the event has no name"));
  } else if (kind == "close") {
    out.kind = BridgeMessage::Kind::Close;
  } else if (kind == "title") {
    out.kind = BridgeMessage::Kind::SetTitle;
    ok = string_member(message, "title", out.title, "");
  } else if (kind == "folder") {
    out.kind = BridgeMessage::Kind::PickFolder;
    ok = string_member(message, "title", out.title, "");
  } else if (kind == "menu" || kind == "popup") {
    out.kind = kind == "menu" ? BridgeMessage::Kind::Menu : BridgeMessage::Kind::Popup;
    ok = string_member(message, "menu", out.menu, "");
  } else if (kind == "menu-update") {
    out.kind = BridgeMessage::Kind::MenuUpdate;
    // The updates share the menu field with the descriptions, so a reader must look at the kind
    // first.
    ok = string_member(message, "items", out.menu, "[]");
  } else if (kind == "version") {
    out.kind = BridgeMessage::Kind::Version;
  } else {
    // An absent or null kind also ends here, as the empty text.
    return vemra::unexpected("unknown message kind " + kind);
  }
  if (!ok)
    return vemra::unexpected(std::string("a member of the message has the wrong type"));
  return out;
}

// The json text goes in as it is, without quoting or checking, so the caller must pass complete
// JSON: false with the text "gone", quotes included, gives {"err":"gone"}.
std::string answer_envelope(bool ok, std::string_view json) {
  std::string out = ok ? "{\"ok\":" : "{\"err\":";
  out += json;
  out += '}';
  return out;
}

} // namespace vemra::shell
