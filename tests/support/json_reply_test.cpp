/*
 * Pins the bytes write_json_reply gives for nlohmann documents: no blanks between tokens, members
 * in the order the document itself holds them, null for NaN and the infinities, and U+FFFD where
 * text is not valid UTF-8. A table compares literal texts, a second test parses the text back and
 * compares values, and a third holds it against nlohmann's own dump(). The tests share no state,
 * so each can run alone.
 */
#include "json_reply.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace pelmor::support {
namespace {

using nlohmann::ordered_json;

TEST(JsonReply, WritesCompactRepliesInTheOrderBuilt) {
  struct Case {
    std::string name;
    ordered_json reply;
    std::string expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Expected texts with replaced bytes are ordinary literals, since a raw literal would keep \xEF
  // as four characters. A sequence cut short counts once: E2 82 at the end gives one U+FFFD, not
  // two.
  const std::vector<Case> cases = {
      {"key order kept", ordered_json{{"zeta", 1}, {"alpha", {{"b", true}, {"a", nullptr}}}, {"mid", "x"}},
       R"({"zeta":1,"alpha":{"b":true,"a":null},"mid":"x"})"},
      {"arrays and numbers", ordered_json{{"list", {1, 2.5, -3}}, {"empty", ordered_json::array()}},
       R"({"list":[1,2.5,-3],"empty":[]})"},
      {"non-finite numbers", ordered_json{{"nan", nan}, {"up", infinity}, {"down", -infinity}},
       R"({"nan":null,"up":null,"down":null})"},
      {"text stays UTF-8", ordered_json{{"path", "caf\xC3\xA9/\xF0\x9F\x98\x80"}},
       "{\"path\":\"caf\xC3\xA9/\xF0\x9F\x98\x80\"}"},
      {"escapes", ordered_json{{"s", "quote\" back\\ nl\n tab\t ctl\x01"}},
       R"({"s":"quote\" back\\ nl\n tab\t ctl\u0001"})"},
      {"invalid bytes in a value", ordered_json{{"subject", "bad\xFF byte"}}, "{\"subject\":\"bad\xEF\xBF\xBD byte\"}"},
      {"truncated sequence at the end", ordered_json{{"s", "end\xE2\x82"}}, "{\"s\":\"end\xEF\xBF\xBD\"}"},
      {"invalid bytes in a key", ordered_json{{"k\xC0y", 1}}, "{\"k\xEF\xBF\xBDy\":1}"},
      {"invalid bytes in an array", ordered_json{{"lines", {"ok", "\xFE"}}}, "{\"lines\":[\"ok\",\"\xEF\xBF\xBD\"]}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_json_reply(c.reply), c.expected) << c.name;
  }
}

TEST(JsonReply, ReplyReadsBackAsTheSameValue) {
  // ordered_json compares members in sequence, so this also fails if id, items and done come back
  // in another order.
  const ordered_json reply = {{"id", 7}, {"items", {{{"name", "a"}, {"size", 1.25}}}}, {"done", false}};
  EXPECT_EQ(ordered_json::parse(write_json_reply(reply)), reply);
}

// The bodies sent to peers and the files kept were written by nlohmann's dump() before: the same
// bytes for the same document, so that no peer and no reader of an old file sees a change.
TEST(JsonReply, WritesWhatDumpWroteForTheDocumentsSentAndKept) {
  using nlohmann::json;
  // Plain json sorts its keys, so both texts start with "input" although "model" is listed first
  // here.
  const json request_body = {
      {"model", "gpt-5"},
      {"stream", true},
      {"max_output_tokens", 4096},
      {"temperature", 0.2},
      {"input",
       {{{"role", "system"}, {"content", "Write \"one\" line.\n\tNo more\\."}},
        {{"role", "user"}, {"content", "diff --git a/caf\xC3\xA9 b/\xF0\x9F\x98\x80\x01\x1F\x7F </script>"}}}},
      {"metadata", json::object()},
      {"stop", json::array()},
      {"seed", -12},
      {"nothing", nullptr}};
  const json schema = json::parse(R"({"type":"object","properties":{"b":{"minimum":0,"maximum":1e-06},
                                      "a":{"enum":["x","y"]}},"required":["a"]})");
  const nlohmann::ordered_json journal = {{"destination", "/home/u/repo"},
                                          {"backup", "/home/u/.repo-backup"},
                                          {"result", "/home/u/.staged/r\xC3\xA9sult"},
                                          {"movingOut", {".git", "notes.txt"}}};
  const nlohmann::ordered_json exchange = {
      {"code", "c0d3"}, {"code_challenge_method", "S256"}, {"code_verifier", "v-_~."}};
  for (const json& document : {request_body, schema}) {
    // The arguments ask dump() for no indentation, raw non-ASCII, and U+FFFD for ill-formed bytes
    // instead of an exception. dump() spells a whole double with a trailing .0; no document here
    // holds one, so that spelling is not compared.
    EXPECT_EQ(write_json_reply(document), document.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  for (const nlohmann::ordered_json& document : {journal, exchange}) {
    EXPECT_EQ(write_json_reply(document), document.dump());
  }
}

}  // namespace
}  // namespace pelmor::support
