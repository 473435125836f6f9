/*
 * Covers the replies that describe history: rows, ref decorations, signature states, commit
 * details and the split of a body into text and trailers. Most tests compare the exact JSON from
 * write_json. The ordering test checks a vector sorted in place, and the trailer test runs each
 * body through split_commit_body and through git itself, holding both to one expected list. That
 * makes the git command a requirement of this suite.
 */
#include "git/records/history_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git_fixture.h"
#include "support/json_record.h"
#include "support/text_lines.h"

namespace pelmor::git {
namespace {

using support::write_json;

TEST(HistoryReplies, HistoryRowOfAnUnsignedUndecoratedCommit) {
  const CommitHistoryItem row{.hash = "0123456789abcdef0123456789abcdef01234567",
                              .short_hash = "0123456",
                              .author = "Ana",
                              .author_email = "ana@example.com",
                              .date = "2024-05-01T10:00:00+02:00",
                              .message = "Fix \"quotes\"",
                              .parent_hashes = {"aaaa", "bbbb"}};
  // Empty lists are written as [] and an unset key type as null, so a row has the same keys
  // whether or not the commit is signed or decorated.
  EXPECT_EQ(write_json(std::vector<CommitHistoryItem>{row}),
            R"([{"hash":"0123456789abcdef0123456789abcdef01234567","shortHash":"0123456","author":"Ana",)"
            R"("authorEmail":"ana@example.com","date":"2024-05-01T10:00:00+02:00","message":"Fix \"quotes\"",)"
            R"("parentHashes":["aaaa","bbbb"],"refDecorations":[],"signatureStatus":"none","keyType":null}])");
}

TEST(HistoryReplies, DecorationsListLocalThenRemoteThenTagsEachInByteOrder) {
  using K = CommitRefKind;
  // Ten entries go in and nine come out: the second local main is dropped as a duplicate. The tag
  // main stays, since name and kind together decide whether two entries are equal.
  std::vector<CommitRefDecoration> decorations = {
      {"v1.0", K::tag},          {"origin/main", K::remote_branch},
      {"zeta", K::local_branch}, {"main", K::local_branch},
      {"Main", K::local_branch}, {"\xC3\xA9t\xC3\xA9", K::local_branch},
      {"a-tag", K::tag},         {"main", K::local_branch},
      {"main", K::tag},          {"origin/HEAD", K::remote_branch},
  };
  order_ref_decorations(decorations);
  // Names compare by unsigned byte value within a kind: Main (0x4D) comes before main (0x6D), and
  // the name starting with 0xC3 comes after zeta (0x7A). A comparison of signed bytes would put
  // that name first.
  EXPECT_EQ(decorations, (std::vector<CommitRefDecoration>{
                             {"Main", K::local_branch},
                             {"main", K::local_branch},
                             {"zeta", K::local_branch},
                             {"\xC3\xA9t\xC3\xA9", K::local_branch},
                             {"origin/HEAD", K::remote_branch},
                             {"origin/main", K::remote_branch},
                             {"a-tag", K::tag},
                             {"main", K::tag},
                             {"v1.0", K::tag},
                         }));
  EXPECT_EQ(write_json(decorations.front()), R"({"name":"Main","kind":"localBranch"})");
  EXPECT_EQ(write_json(decorations.back()), R"({"name":"v1.0","kind":"tag"})");
}

TEST(HistoryReplies, CheckLettersGiveTheirStatus) {
  // A letter counts only as exactly one capital. The empty text, the small g and the doubled GG
  // all fall back to none, the same status that N gives.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"G", R"("verified")"},   {"U", R"("unknownTrust")"}, {"X", R"("expiredSignature")"},
      {"Y", R"("expiredKey")"}, {"R", R"("revokedKey")"},   {"E", R"("unknownKey")"},
      {"B", R"("bad")"},        {"N", R"("none")"},         {"", R"("none")"},
      {"g", R"("none")"},       {"GG", R"("none")"},
  };
  for (const auto& [letter, status] : cases) {
    EXPECT_EQ(write_json(signature_status_of_check_letter(letter)), status) << letter;
  }
}

TEST(HistoryReplies, VerificationWritesNullsForAnUnreportedHash) {
  // The second entry sets nothing but its hash, so it shows the defaults: status none, with signer
  // and fingerprint as null.
  const std::vector<CommitVerification> checks = {
      {.hash = "abc", .status = SignatureStatus::verified, .signer = "Ana", .fingerprint = "ABCD"},
      {.hash = "def"},
  };
  EXPECT_EQ(write_json(checks), R"([{"hash":"abc","status":"verified","signer":"Ana","fingerprint":"ABCD"},)"
                                R"({"hash":"def","status":"none","signer":null,"fingerprint":null}])");
  // No letter in the table above leads to this status, so its wire name is checked here.
  EXPECT_EQ(write_json(SignatureStatus::signed_commit), R"("signed")");
}

// The trailers git itself finds in a message of that subject and body.
std::vector<CommitTrailer> git_trailers(::pelmor::test::GitFixture& fixture, const std::string& body) {
  // The subject line keeps the body out of the title paragraph, where git looks for no trailers;
  // without it the body "Acked-by: Di" would give none. --no-divider keeps git from ending the
  // message at a line of three dashes, and --parse also joins continued values into one line.
  const auto output =
      fixture.run_git(fixture.root(), {"interpret-trailers", "--parse", "--no-divider"}, "Subject\n\n" + body + "\n");
  EXPECT_TRUE(output.succeeded()) << output.stderr_text();
  std::vector<CommitTrailer> trailers;
  for (std::string_view line : support::split_lines(output.stdout_bytes)) {
    // The first colon ends the key, because a value may hold colons itself. The output "A: B: c"
    // gives the key "A" and the value "B: c".
    const std::size_t colon = line.find(':');
    std::string_view value = line.substr(colon + 1);
    // Takes off just the one blank that git prints after the colon. A trailer without a value ends
    // up as an empty string either way.
    if (value.starts_with(' ')) value.remove_prefix(1);
    trailers.push_back({.key = std::string(line.substr(0, colon)), .value = std::string(value)});
  }
  return trailers;
}

TEST(HistoryReplies, BodySplitsIntoTextAndTheTrailersGitFinds) {
  struct Case {
    std::string name;
    std::string body;
    // What is left once the trailers are cut out, which need not be the start of the body. In the
    // conflict list case the trailer stands in the middle, and the text after it is kept.
    std::string text;
    std::vector<CommitTrailer> trailers;
  };
  // A last paragraph that mixes trailers with free text counts as trailers only if it holds one of
  // git's own, such as Signed-off-by, and at least a quarter of its lines are trailers. One in
  // four passes, and the free lines then vanish from the text too; one in five fails, and the
  // whole paragraph stays text. The case with Key and Fixes has two in four but none of git's own,
  // so it yields nothing.
  const std::vector<Case> cases = {
      {"text, blank, trailer",
       "Explain why.\n\nSigned-off-by: Ana <ana@example.com>",
       "Explain why.",
       {{"Signed-off-by", "Ana <ana@example.com>"}}},
      {"empty value", "Explain.\n\nSigned-off-by:", "Explain.", {{"Signed-off-by", ""}}},
      {"blank in the key is no trailer", "Explain.\n\nSigned off: Ana", "Explain.\n\nSigned off: Ana", {}},
      {"trailers keep their order, values trimmed",
       "\n\nFirst line\nsecond line\n\nReviewed-by:  Bo \nCo-authored-by: Cy <c@x>\n\n\n",
       "First line\nsecond line",
       {{"Reviewed-by", "Bo"}, {"Co-authored-by", "Cy <c@x>"}}},
      {"a paragraph of text and trailers has none",
       "Text\nKey: a\nnot one\nFixes: #12",
       "Text\nKey: a\nnot one\nFixes: #12",
       {}},
      {"only trailers", "Acked-by: Di\n", "", {{"Acked-by", "Di"}}},
      {"an indented line alone is no trailer",
       "Text\n\n  Link: https://example.com/x\r\n",
       "Text\n\n  Link: https://example.com/x",
       {}},
      {"key before the first colon", "Text\n\nA:B: c", "Text", {{"A", "B: c"}}},
      {"blanks between the key and its colon", "Text\n\nFixes : #3", "Text", {{"Fixes", "#3"}}},
      {"non-ASCII key", "Text\n\nR\xC3\xA9vis\xC3\xA9: Ana", "Text\n\nR\xC3\xA9vis\xC3\xA9: Ana", {}},
      {"a merge's shortlog",
       "* topic:\n  setup: read the configuration once\n  refs: fewer walks\n",
       "* topic:\n  setup: read the configuration once\n  refs: fewer walks",
       {}},
      {"a shortlog above a trailer",
       "* topic:\n  setup: once\n\nSigned-off-by: Ana <a@x>",
       "* topic:\n  setup: once",
       {{"Signed-off-by", "Ana <a@x>"}}},
      {"a continued value",
       "Text\n\nFixes: the first half\n  and the second\nAcked-by: Di",
       "Text",
       {{"Fixes", "the first half and the second"}, {"Acked-by", "Di"}}},
      {"a quarter of trailers with git's own",
       "Text\n\nSigned-off-by: Ana <a@x>\nfree text\nmore text\nand more",
       "Text",
       {{"Signed-off-by", "Ana <a@x>"}}},
      {"under a quarter with git's own",
       "Text\n\nSigned-off-by: Ana <a@x>\nfree text\nmore text\nand more\nstill more",
       "Text\n\nSigned-off-by: Ana <a@x>\nfree text\nmore text\nand more\nstill more",
       {}},
      {"comments passed over", "Text\n\nAcked-by: Di\n# a comment\n", "Text\n\n# a comment", {{"Acked-by", "Di"}}},
      {"an old merge's conflict list after the trailers",
       "Text\n\nSigned-off-by: Ana <a@x>\n\nConflicts:\n\ta.txt\n",
       "Text\n\nConflicts:\n\ta.txt",
       {{"Signed-off-by", "Ana <a@x>"}}},
      {"empty", "", "", {}},
      {"blank lines only", "\n \n\t\n", "", {}},
  };
  ::pelmor::test::GitFixture fixture;
  // One fixture serves all cases, since reading trailers from standard input leaves nothing behind
  // for the next one.
  for (const auto& c : cases) {
    const CommitBodyParts parts = split_commit_body(c.body);
    EXPECT_EQ(parts.text, c.text) << c.name;
    EXPECT_EQ(parts.trailers, c.trailers) << c.name;
    // Holds the expected list against the installed git as well. A failure marked (git) means that
    // the table and git disagree, whatever split_commit_body returned.
    EXPECT_EQ(git_trailers(fixture, c.body), c.trailers) << c.name << " (git)";
  }
}

TEST(HistoryReplies, DetailsMarkersFilesAndRecoveryWriteEveryKey) {
  // The tags are given as v2, v1 and must be written in that order, so the writer does not sort
  // them.
  const CommitDetails details{.hash = "h",
                              .author = "A",
                              .author_email = "a@x",
                              .author_date = "d1",
                              .committer = "C",
                              .committer_email = "c@x",
                              .committer_date = "d2",
                              .body = "Why.",
                              .parent_hashes = {"p"},
                              .tags = {"v2", "v1"},
                              .trailers = {{"Fixes", "#1"}}};
  EXPECT_EQ(write_json(details),
            R"({"hash":"h","author":"A","authorEmail":"a@x","authorDate":"d1","committer":"C",)"
            R"("committerEmail":"c@x","committerDate":"d2","body":"Why.","parentHashes":["p"],"tags":["v2","v1"],)"
            R"("trailers":[{"key":"Fixes","value":"#1"}]})");
  // Markers that are not set stay in the reply as null, unlike the error of a search event, whose
  // key is left out.
  EXPECT_EQ(write_json(CommitMarkers{.local_head = "h"}),
            R"({"localHead":"h","upstreamHead":null,"upstreamRef":null,"localHeadMessage":null})");
  EXPECT_EQ(write_json(CommitMarkers{.local_head = "h", .local_head_message = "Subject\n\nBody"}),
            R"({"localHead":"h","upstreamHead":null,"upstreamRef":null,"localHeadMessage":"Subject\n\nBody"})");
  EXPECT_EQ(write_json(std::vector<CommitFileItem>{{"a.txt", "added"}, {"b.txt", "deleted"}}),
            R"([{"path":"a.txt","status":"added"},{"path":"b.txt","status":"deleted"}])");
  // An empty optional is the bare value null, not an object with empty fields.
  EXPECT_EQ(write_json(std::optional<CommitMessageRecovery>{}), "null");
  // The outer braces fill the optional, the inner ones the record. The time needs more than 32
  // bits, so a narrower integer on the way would change it.
  EXPECT_EQ(write_json(std::optional<CommitMessageRecovery>{{.message = "WIP", .updated_at = 1714550400123}}),
            R"({"message":"WIP","updatedAt":1714550400123})");
}

}  // namespace
}  // namespace pelmor::git
