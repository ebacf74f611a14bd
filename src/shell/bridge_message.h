// The messages that the front end's bridge module sends to the shell, and the envelope of every
// answer. Both transports carry the same texts: the WebKit script message handler as the posted
// string, the HTTP shell as the body of POST /__vemra/message.
//
//   {"kind":"invoke","cmd":"list_tags","args":"{...}"}   args: the JSON text of the arguments
//   {"kind":"emit","event":"viewer-show","payload":"{...}"}
//   {"kind":"close"}  {"kind":"title","title":"..."}  {"kind":"folder","title":"..."}
//   {"kind":"version"}
//   {"kind":"menu","menu":"{...}"}  {"kind":"menu-update","items":"[...]"}
//   {"kind":"popup","menu":"{...}"}    the window's menu bar, its updates, a context menu
//                                      (menu_model.h); a popup answers the chosen id or null
//
// Answers: {"ok":<json>} resolves the call, {"err":<json>} rejects it with that value.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"

namespace vemra::shell {

struct BridgeMessage {
  enum class Kind { Invoke, Emit, Close, SetTitle, PickFolder, Version, Menu, MenuUpdate, Popup };

  Kind kind = Kind::Version;
  std::string command; // Invoke
  std::string args;    // Invoke: a JSON text ("{}" when left out)
  std::string event;   // Emit
  std::string payload; // Emit: a JSON text ("null" when left out)
  std::string title;   // SetTitle, PickFolder
  std::string menu;    // Menu, Popup: the description; MenuUpdate: the updates (JSON texts)
};

// Fails with a short reason for a text that is not such a message.
vemra::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text);

std::string answer_envelope(bool ok, std::string_view json);

} // namespace vemra::shell
