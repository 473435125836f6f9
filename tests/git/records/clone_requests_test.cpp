#include "git/records/clone_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "request_detail.h"

namespace pelmor::git {
namespace {

using test::detail;
using test::request;
using test::RequestCase;

TEST(CloneRequests, CloneRequestBranchIsOptionalAndMayBeLeftOffTheArray) {
  const std::vector<RequestCase> cases = {
      {R"({"repoUrl":"https://h/r.git","destination":"/d"})", "accepted"},
      {R"({"repoUrl":"u","destination":"/d","branch":null})", "accepted"},
      {R"({"repoUrl":"u","destination":"/d","branch":1})", "invalid type: integer `1`, expected a string"},
      {R"({"destination":"/d"})", "missing field `repoUrl`"},
      {R"(["u","/d"])", "accepted"},
      {R"(["u","/d",null])", "accepted"},
      {R"(["u"])", "invalid length 1, expected struct CloneRequest with 3 elements"},
      {"[]", "invalid length 0, expected struct CloneRequest with 3 elements"},
      {R"(["u","/d","main",1])", "invalid length 4, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<CloneRequest>(c.json), c.expected) << c.json;
  EXPECT_EQ(request<CloneRequest>(R"(["u","/d"])")->branch, std::nullopt);
  EXPECT_EQ(request<CloneRequest>(R"(["u","/d","dev"])")->branch, "dev");
}

TEST(CloneRequests, LocalCopyRequestTakesTheCopyModesByTheirExactWireNames) {
  const std::vector<RequestCase> cases = {
      {R"({"source":"/s","destination":"/d","copyMode":"filesOnly","destinationMode":{"dropOnTop":null}})", "accepted"},
      {R"({"source":"/s","destination":"/d","copyMode":"files-only","destinationMode":"dropOnTop"})",
       "unknown variant `files-only`, expected `completeRepository` or `filesOnly`"},
      {R"({"source":"/s","destination":"/d","copyMode":"filesOnly","destinationMode":"DropOnTop"})",
       "unknown variant `DropOnTop`, expected `deleteExisting` or `dropOnTop`"},
      {R"({"source":"/s","destination":"/d","copyMode":"filesOnly","destinationMode":0})",
       "invalid type: integer `0`, expected string or map"},
      {R"({"source":"/s","destination":"/d","copyMode":"filesOnly","destinationMode":"dropOnTop","startCopy":true})",
       "accepted"},
      // Of several missing keys, the first in declaration order.
      {R"({"destination":"/d","destinationMode":"dropOnTop"})", "missing field `source`"},
      {R"({"source":"/s","destinationMode":"dropOnTop"})", "missing field `destination`"},
      {R"(["/s","/d","completeRepository","deleteExisting"])", "accepted"},
      {R"(["/s","/d","completeRepository"])", "invalid length 3, expected struct LocalCopyRequest with 5 elements"},
      {R"(["/s","/d","completeRepository","deleteExisting",null,1])",
       "invalid length 6, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<LocalCopyRequest>(c.json), c.expected) << c.json;
  const auto copy = request<LocalCopyRequest>(R"(["/s","/d","filesOnly","deleteExisting","topic"])");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->copy_mode, LocalCopyMode::files_only);
  EXPECT_EQ(copy->destination_mode, LocalCopyDestinationMode::delete_existing);
  EXPECT_EQ(copy->branch, "topic");
}

// The options read back, written out again, or the failure's text.
std::string window_options(std::string_view json) {
  const auto read = support::read_json<CloneWindowStartupOptions>(nlohmann::json::parse(json));
  return read ? support::write_json(*read) : read.error();
}

TEST(CloneRequests, WindowOptionsReadTheirFormWhereverItStandsAndWriteTheirKeysInOrder) {
  const std::string copy_written =
      R"({"operationMode":"copy","options":{"source":"/s","destination":"/d","destinationMode":"deleteExisting","branch":"b","startCopy":true}})";
  const std::vector<RequestCase> cases = {
      {R"({"options":{"startCopy":true,"branch":"b","destinationMode":"deleteExisting","destination":"/d","source":"/s"},"operationMode":"copy"})",
       copy_written},
      {copy_written, copy_written},
      {R"(["copy",["/s","/d",null,"deleteExisting","b",true]])", copy_written},
      {R"({"operationMode":"copy","options":{"copyMode":"filesOnly","destinationMode":"dropOnTop","startCopy":false}})",
       R"({"operationMode":"copy","options":{"copyMode":"filesOnly","destinationMode":"dropOnTop"}})"},
      {R"({"operationMode":"copy","options":{"destinationMode":"dropOnTop","copyMode":null,"source":null}})",
       R"({"operationMode":"copy","options":{"destinationMode":"dropOnTop"}})"},
      {R"({"operationMode":"clone","options":{}})", R"({"operationMode":"clone","options":{}})"},
      {R"({"options":{"repoUrl":"git@h:r.git","startClone":true},"operationMode":"clone"})",
       R"({"operationMode":"clone","options":{"repoUrl":"git@h:r.git","startClone":true}})"},
      {R"(["clone",["u",null,null]])", R"({"operationMode":"clone","options":{"repoUrl":"u"}})"},
      // Refused.
      {R"({"operationMode":"copy","options":{"source":"/s"}})", "missing field `destinationMode`"},
      {R"({"options":{"source":"/s"},"operationMode":"copy"})", "missing field `destinationMode`"},
      {R"({"operationMode":"copy","options":{"destinationMode":"drop-on-top"}})",
       "unknown variant `drop-on-top`, expected `deleteExisting` or `dropOnTop`"},
      {R"({"operationMode":"copy","options":{"destinationMode":"dropOnTop","copyMode":{"filesOnly":1}}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"operationMode":"copy"})", "missing field `options`"},
      {R"({"options":{}})", "missing field `operationMode`"},
      {R"({"operationMode":"Clone","options":{}})", "unknown variant `Clone`, expected `clone` or `copy`"},
      {R"(["copy",["/s","/d",null,"dropOnTop"]])",
       "invalid length 4, expected struct LocalCopyStartupOptions with 6 elements"},
      {R"(["clone",["u",null]])", "invalid length 2, expected struct CloneStartupOptions with 4 elements"},
      {R"(["clone"])", "invalid length 1, expected enum CloneWindowStartupOptions with 2 elements"},
      {"null", "invalid type: null, expected enum CloneWindowStartupOptions"},
  };
  for (const auto& c : cases) EXPECT_EQ(window_options(c.json), c.expected) << c.json;

  const CloneWindowStartupOptions copy{
      LocalCopyStartupOptions{.source = "/s",
                              .destination = "/d",
                              .copy_mode = LocalCopyMode::complete_repository,
                              .destination_mode = LocalCopyDestinationMode::drop_on_top,
                              .branch = std::nullopt,
                              .start_copy = false}};
  const std::string written = support::write_json(copy);
  EXPECT_EQ(
      written,
      R"({"operationMode":"copy","options":{"source":"/s","destination":"/d","copyMode":"completeRepository","destinationMode":"dropOnTop"}})");
  EXPECT_LE(written.size(), support::JsonCodec<CloneWindowStartupOptions>::size_hint(copy));
  EXPECT_EQ(support::write_json(std::optional<CloneWindowStartupOptions>{}), "null");
}

TEST(CloneRequests, WindowOptionsArriveAsTheArgumentOfTheCloneWindowCommand) {
  const auto read = support::decode_argument<CloneWindowStartupOptions>(
      nlohmann::json::parse(R"({"options":{"options":{"destination":"/d"},"operationMode":"clone"}})"),
      "open_clone_window", "options");
  ASSERT_TRUE(read);
  const auto* clone = std::get_if<CloneStartupOptions>(&read->options);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->destination, "/d");
  EXPECT_EQ(clone->repo_url, std::nullopt);
  EXPECT_FALSE(clone->start_clone);

  const auto refused = support::decode_argument<CloneWindowStartupOptions>(
      nlohmann::json::parse(R"({"options":{"operationMode":"copy"}})"), "open_clone_window", "options");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid args `options` for command `open_clone_window`: missing field `options`");
}

}  // namespace
}  // namespace pelmor::git
