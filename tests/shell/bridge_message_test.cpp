/*
 * Checks both directions of the bridge between a page and the shell: text from a page becomes a
 * BridgeMessage or an error, and an outcome becomes the envelope sent back. The parsing tables
 * compare complete messages for accepted text and only the refusal for the rest. Arguments,
 * payloads and answers travel as JSON text, which the message keeps as strings.
 */
#include "shell/bridge_message.h"

#include <gtest/gtest.h>

namespace vemra::shell {
namespace {

using Kind = BridgeMessage::Kind;

TEST(BridgeMessage, ReadsEveryKind) {
  struct Case {
    const char* name;
    const char* text;
    Kind kind;
    std::string command, args, event, payload, title;
  };
  // Absent args read as "{}" and an absent payload as "null", so both fields hold valid JSON text
  // either way. Fields that belong to other kinds must stay empty.
  const Case cases[] = {
      {"invoke", R"({"kind":"invoke","cmd":"tags_of","args":"{\"id\":3}"})", Kind::Invoke,
       "tags_of", R"({"id":3})", "", "", ""},
      {"invoke without args", R"({"kind":"invoke","cmd":"list_tags"})", Kind::Invoke, "list_tags",
       "{}", "", "", ""},
      {"emit", R"({"kind":"emit","event":"viewer-show","payload":"[1,2]"})", Kind::Emit, "", "",
       "viewer-show", "[1,2]", ""},
      {"emit without payload", R"({"kind":"emit","event":"viewer-ready"})", Kind::Emit, "", "",
       "viewer-ready", "null", ""},
      {"close", R"({"kind":"close"})", Kind::Close, "", "", "", "", ""},
      {"title", R"({"kind":"title","title":"Vemra viewer"})", Kind::SetTitle, "", "", "", "",
       "Vemra viewer"},
      {"folder", R"({"kind":"folder","title":"Choose a folder"})", Kind::PickFolder, "", "", "", "",
       "Choose a folder"},
      {"version", R"({"kind":"version"})", Kind::Version, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = parse_bridge_message(c.text);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->kind, c.kind);
    EXPECT_EQ(m->command, c.command);
    EXPECT_EQ(m->args, c.args);
    EXPECT_EQ(m->event, c.event);
    EXPECT_EQ(m->payload, c.payload);
    EXPECT_EQ(m->title, c.title);
  }
}

TEST(BridgeMessage, RefusesWhatIsNotAMessage) {
  // The payload is itself JSON text, so "{not json" is refused although the object around it
  // parses.
  const char* cases[] = {
      "not json",
      "[1]",
      R"({"cmd":"x"})",
      R"({"kind":"launch"})",
      R"({"kind":"invoke","cmd":5})",
      R"({"kind":"emit","event":"x","payload":"{not json"})",
      R"({"kind":"emit","payload":"1"})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_bridge_message(text));
  }
}

TEST(BridgeMessage, AnswersInAnEnvelope) {
  // The second argument is spliced in as it stands, so an error string must bring its own quotes.
  EXPECT_EQ(answer_envelope(true, R"({"a":1})"), R"({"ok":{"a":1}})");
  EXPECT_EQ(answer_envelope(false, R"("command x not found")"), R"({"err":"command x not found"})");
}

} // namespace
} // namespace vemra::shell
