/*
 * Checks how requests on the working copy, commits and the external diff tool decode from JSON,
 * including the full wording of failures. Most tests go through `request` and `detail`, which wrap
 * a record under the key `request` for a made-up command. Two tests call `decode_argument`
 * directly, because they need a payload without that key or an argument under another key.
 */
#include "git/records/working_copy_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request_detail.h"

namespace pelmor::git {
namespace {

using support::decode_argument;
using test::detail;
using test::request;
using test::RequestCase;

TEST(WorkingCopyRequests, GetRepoStatusWithoutItsRequestIsRefusedNamingCommandAndKey) {
  const std::string missing =
      "invalid args `request` for command `get_repo_status`: command get_repo_status missing required key request";
  // None of these payloads has the exact key `request`: one is empty, one is the record without
  // its wrapper and one has a capital letter. The helper `request` adds the key itself, so it
  // could not produce them.
  for (const char* payload : {"{}", R"({"repoPath":"/r"})", R"({"Request":{"repoPath":"/r"}})"}) {
    const auto read = decode_argument<RepoRequest>(nlohmann::json::parse(payload), "get_repo_status", "request");
    ASSERT_FALSE(read) << payload;
    EXPECT_EQ(read.error(), missing) << payload;
  }
  // A key that is present with null is another failure than an absent key: the null is read as the
  // record and refused for its type.
  EXPECT_EQ(request<RepoRequest>("null", "get_repo_status").error(),
            "invalid args `request` for command `get_repo_status`: invalid type: null, expected struct RepoRequest");
}

TEST(WorkingCopyRequests, RepoRequestTakesOnePathAsObjectOrArray) {
  // Only the exact spelling `repoPath` counts, so the capitalised and the snake case keys are
  // ignored like any unknown key and the field is reported missing. This record has one field,
  // hence the singular "1 element" in the length failure.
  const std::vector<RequestCase> cases = {
      {"null", "invalid type: null, expected struct RepoRequest"},
      {R"("/r")", R"(invalid type: string "/r", expected struct RepoRequest)"},
      {"{}", "missing field `repoPath`"},
      {R"({"repoPath":5})", "invalid type: integer `5`, expected a string"},
      {R"({"repoPath":null})", "invalid type: null, expected a string"},
      {R"({"RepoPath":"/r"})", "missing field `repoPath`"},
      {R"({"repo_path":"/r"})", "missing field `repoPath`"},
      {R"({"repoPath":"/r","extra":{"any":[1,null]}})", "accepted"},
      {R"(["/r"])", "accepted"},
      {"[]", "invalid length 0, expected struct RepoRequest with 1 element"},
      {R"(["a","b"])", "invalid length 2, expected fewer elements in array"},
      {"[5]", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<RepoRequest>(c.json), c.expected) << c.json;
  // A path outside ASCII comes through unchanged.
  EXPECT_EQ(request<RepoRequest>(R"(["/home/me/répo"])")->repo_path, "/home/me/répo");
  EXPECT_EQ(request<RepoRequest>(R"({"repoPath":"/r","extra":1})")->repo_path, "/r");
}

TEST(WorkingCopyRequests, FileAndDiffRequestsReportTheKeyThatSortsFirstAndTheirOwnNames) {
  // The JSON library keeps an object's keys sorted, not in the order they were written. That is
  // why the 2 is reported although the 1 comes first in the text.
  const std::vector<RequestCase> files = {
      // "filePath" sorts before "repoPath".
      {R"({"repoPath":1,"filePath":2})", "invalid type: integer `2`, expected a string"},
      {R"({"repoPath":"/r"})", "missing field `filePath`"},
      {R"(["/r"])", "invalid length 1, expected struct FileRequest with 2 elements"},
      {R"(["/r","a.txt"])", "accepted"},
  };
  for (const auto& c : files) EXPECT_EQ(detail<FileRequest>(c.json), c.expected) << c.json;

  // `staged` has no default, and neither null nor the text "true" is taken for a boolean.
  const std::vector<RequestCase> diffs = {
      {R"({"repoPath":"/r","filePath":"f"})", "missing field `staged`"},
      {R"({"repoPath":"/r","filePath":"f","staged":"true"})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"repoPath":"/r","filePath":"f","staged":null})", "invalid type: null, expected a boolean"},
      {R"(["/r","f",false])", "accepted"},
  };
  // Both records have the same keys, so one table serves both. None of its failures names the
  // record; the length failures do, and they are checked one by one below.
  for (const auto& c : diffs) {
    EXPECT_EQ(detail<DiffRequest>(c.json), c.expected) << c.json;
    EXPECT_EQ(detail<NumstatRequest>(c.json), c.expected) << c.json;
  }
  EXPECT_EQ(detail<DiffRequest>(R"(["/r","f"])"), "invalid length 2, expected struct DiffRequest with 3 elements");
  EXPECT_EQ(detail<NumstatRequest>(R"(["/r","f"])"),
            "invalid length 2, expected struct NumstatRequest with 3 elements");
  // The keys are written in the reverse of the array order to show that an object is read by name.
  const auto diff = request<DiffRequest>(R"({"staged":true,"filePath":"src/a b.c","repoPath":"/r"})");
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff->repo_path, "/r");
  EXPECT_EQ(diff->file_path, "src/a b.c");
  EXPECT_TRUE(diff->staged);
}

TEST(WorkingCopyRequests, HunkIndexIsANonNegativeWholeNumber) {
  const std::string object = R"({"repoPath":"/r","filePath":"f","hunkIndex":)";
  // 18446744073709551615 is the largest 64-bit unsigned value and has to be accepted in full. A
  // negative integer is an invalid value, while a fraction, a text or null is an invalid type. The
  // shared object text is left open, so each case adds the value and the closing brace.
  const std::vector<RequestCase> cases = {
      {object + "-1}", "invalid value: integer `-1`, expected usize"},
      {object + "1.5}", "invalid type: floating point `1.5`, expected usize"},
      {object + R"("1"})", R"(invalid type: string "1", expected usize)"},
      {object + "null}", "invalid type: null, expected usize"},
      {object + "18446744073709551615}", "accepted"},
      {R"(["/r","f"])", "invalid length 2, expected struct HunkStageRequest with 3 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<HunkStageRequest>(c.json), c.expected) << c.json;
  EXPECT_EQ(request<HunkStageRequest>(R"(["/r","f",2])")->hunk_index, 2u);
}

TEST(WorkingCopyRequests, StagedFilesAreAListOfTexts) {
  // A bad element is reported like any other text of the wrong type, with no word on its position
  // in the list. An empty list is accepted.
  const std::vector<RequestCase> cases = {
      {R"({"repoPath":"/r","files":"a"})", R"(invalid type: string "a", expected a sequence)"},
      {R"({"repoPath":"/r","files":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"repoPath":"/r","files":[]})", "accepted"},
      {R"(["/r"])", "invalid length 1, expected struct StageFilesRequest with 2 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<StageFilesRequest>(c.json), c.expected) << c.json;
  // Order and duplicates are kept, so code that needs distinct files has to remove the repeats
  // itself.
  EXPECT_EQ(request<StageFilesRequest>(R"(["/r",["b","a","b"]])")->files, (std::vector<std::string>{"b", "a", "b"}));
}

TEST(WorkingCopyRequests, CommitRequestAmendIsOptionalAndSkipHooksDefaultsToFalse) {
  // Missing keys are named in the order of the record, not sorted: the empty object reports
  // `repoPath` although "message" sorts before it. Type errors follow the sorted keys instead, so
  // a bad "amend" is reported ahead of a bad "message". `skipHooks` may be absent but not null, in
  // the object as in the array.
  const std::vector<RequestCase> failures = {
      {"{}", "missing field `repoPath`"},
      {R"({"message":"m"})", "missing field `repoPath`"},
      {R"({"repoPath":"/r"})", "missing field `message`"},
      {R"({"repoPath":"/r","message":"m","skipHooks":null})", "invalid type: null, expected a boolean"},
      // "amend" sorts before "message".
      {R"({"repoPath":"/r","message":1,"amend":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"(["/r","m"])", "invalid length 2, expected struct CommitRequest with 4 elements"},
      {R"(["/r","m",null,null])", "invalid type: null, expected a boolean"},
      {R"(["/r","m",null,true,1])", "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : failures) EXPECT_EQ(detail<CommitRequest>(c.json), c.expected) << c.json;

  // What an accepted payload must decode to. `amend` is optional so that "not given" stays apart
  // from an explicit false.
  struct Accepted {
    std::string json;
    std::optional<bool> amend;
    bool skip_hooks;
  };
  // An array has to reach `amend`, the third element, but may end before `skipHooks`, which is
  // then false. For `amend`, null and absence both give an empty value.
  const std::vector<Accepted> accepted = {
      {R"({"repoPath":"/r","message":"m"})", std::nullopt, false},
      {R"({"repoPath":"/r","message":"m","amend":null})", std::nullopt, false},
      {R"({"repoPath":"/r","message":"m","amend":false,"skipHooks":true})", false, true},
      {R"(["/r","m",null])", std::nullopt, false},
      {R"(["/r","m",true])", true, false},
      {R"(["/r","m",null,true])", std::nullopt, true},
  };
  for (const auto& c : accepted) {
    const auto commit = request<CommitRequest>(c.json);
    // The streamed text is evaluated only when the assertion fails, so `error()` is not called on
    // a successful read.
    ASSERT_TRUE(commit) << c.json << ": " << commit.error();
    EXPECT_EQ(commit->repo_path, "/r") << c.json;
    EXPECT_EQ(commit->message, "m") << c.json;
    EXPECT_EQ(commit->amend, c.amend) << c.json;
    EXPECT_EQ(commit->skip_hooks, c.skip_hooks) << c.json;
  }
}

TEST(WorkingCopyRequests, CommitRecordsShareOneLayoutUnderTheirOwnNames) {
  EXPECT_EQ(detail<CommitFilesRequest>(R"(["/r"])"),
            "invalid length 1, expected struct CommitFilesRequest with 2 elements");
  EXPECT_EQ(detail<CommitDetailsRequest>(R"(["/r"])"),
            "invalid length 1, expected struct CommitDetailsRequest with 2 elements");
  // The type failure, too, names the record that was asked for and not another one of the same
  // layout.
  EXPECT_EQ(detail<CommitDetailsRequest>("7"), "invalid type: integer `7`, expected struct CommitDetailsRequest");
  EXPECT_EQ(request<CommitFilesRequest>(R"({"repoPath":"/r","commitHash":"abc"})")->commit_hash, "abc");

  // The commit comes before the file.
  const auto external = request<ExternalDiffRequest>(R"(["/r","abc123","docs/a.md"])");
  ASSERT_TRUE(external);
  // Commit and file are both texts, so a reversed order would still decode. These two checks are
  // what pins the positions.
  EXPECT_EQ(external->commit_hash, "abc123");
  EXPECT_EQ(external->file_path, "docs/a.md");
  EXPECT_EQ(detail<ExternalDiffRequest>(R"(["/r","abc123"])"),
            "invalid length 2, expected struct ExternalDiffRequest with 3 elements");
}

TEST(WorkingCopyRequests, ExternalDiffToolTakesItsWireNameAsTextOrSingleKeyObject) {
  // Gives the wire name of the tool that was read or else the whole failure, so one table can hold
  // both outcomes. Failures keep their prefix here because `detail` is not involved, and it names
  // the command and the key `tool`.
  const auto tool = [](std::string_view payload) -> std::string {
    const auto read = decode_argument<ExternalDiffTool>(nlohmann::json::parse(payload), "set_global_diff_tool", "tool");
    return read ? support::write_json(*read) : read.error();
  };
  const std::string prefix = "invalid args `tool` for command `set_global_diff_tool`: ";
  const std::string unknown = "expected one of `Other`, `Meld`, `Kompare`, `WinMerge`, `VsCode`, `VsCodium`";
  // A name may be plain text or the single key of an object whose value is null. An object with no
  // key or two keys is refused, and so is any value other than null, such as true. Names are
  // case-sensitive. A `toolPath` next to the tool is not looked at, but on its own it leaves the
  // required key missing.
  const std::vector<RequestCase> cases = {
      {R"({"tool":"Meld"})", R"("Meld")"},
      {R"({"tool":{"Meld":null}})", R"("Meld")"},
      {R"({"tool":"VsCode","toolPath":null})", R"("VsCode")"},
      {R"({"tool":{"VsCode":null}})", R"("VsCode")"},
      {R"({"tool":"meld"})", prefix + "unknown variant `meld`, " + unknown},
      {R"({"tool":"vscode"})", prefix + "unknown variant `vscode`, " + unknown},
      {R"({"tool":{}})", prefix + "invalid value: map, expected map with a single key"},
      {R"({"tool":{"Meld":null,"Other":null}})", prefix + "invalid value: map, expected map with a single key"},
      {R"({"tool":{"Meld":true}})", prefix + "invalid type: boolean `true`, expected unit"},
      {R"({"tool":3})", prefix + "invalid type: integer `3`, expected string or map"},
      {R"({"toolPath":"/bin/meld"})", prefix + "command set_global_diff_tool missing required key tool"},
  };
  for (const auto& c : cases) EXPECT_EQ(tool(c.json), c.expected) << c.json;

  // As a reply: the wire name alone, and it reads back as the same variant.
  using enum ExternalDiffTool;
  // The C++ names and the wire names differ in case and underscores, as in `vs_code` and "VsCode",
  // so each pair is spelled out.
  const std::vector<std::pair<ExternalDiffTool, std::string>> names = {
      {other, R"("Other")"},        {meld, R"("Meld")"},      {kompare, R"("Kompare")"},
      {win_merge, R"("WinMerge")"}, {vs_code, R"("VsCode")"}, {vs_codium, R"("VsCodium")"}};
  for (const auto& [variant, written] : names) {
    EXPECT_EQ(support::write_json(variant), written);
    // `written` includes its JSON quotes, so it parses as a JSON text and goes through the same
    // reading as a received name.
    EXPECT_EQ(support::read_json<ExternalDiffTool>(nlohmann::json::parse(written)), variant) << written;
  }
}

}  // namespace
}  // namespace pelmor::git
