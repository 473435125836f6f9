/*
 * Covers a commit search from the git command to the finished row. search_command builds a log
 * whose output is NUL-separated fields, SearchRecordReader cuts that stream into records, and each
 * record is matched against the query. A match becomes a history row that lacks its short hash,
 * date, parents and subject until add_match_details fills them in from a second log. The order of
 * the fields in the two formats and in the parsers must therefore change together.
 */
#include "git/commit_search/search_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "git/commit_search/search_command.h"

namespace pelmor::git::commit_search {
namespace {

using namespace std::string_literals;

// Capitals stand in the address and in ÉCOLE, so a match with a lower-case query requires folding
// the record's text as well as the query's.
SearchRecord sample_record() {
  return {.hash = "abc1234def5678abc1234def5678abc1234def56",
          .author_name = "Zoë Ångström",
          .author_email = "zoe@Example.org",
          .body = "Fix the Parser\n\nIt read ÉCOLE wrongly.\n"};
}

TEST(SearchRecord, MatchesHashAuthorAndMessageInAnyLetterCase) {
  struct Case {
    std::string query;
    bool matches;
  };
  // ABC1 is at the start of the hash and DEF5678 begins at its eighth digit, so matching is by
  // substring and not by prefix.
  const std::vector<Case> cases = {
      {"  ABC1 ", true},           // the hash, blanks around the query dropped
      {"DEF5678", true},           // inside the full hash
      {"zoË", true},               // the author, letters outside ASCII in the other case
      {"ångström", true},          // ...
      {"EXAMPLE.ORG", true},       // the e-mail address
      {"parser", true},            // the subject, through the message
      {"école", true},             // the body
      {"\u00a0read\u3000", true},  // Unicode blanks around the query
      {"2024-01-02", false},       // the date alone does not count
      {"11111111", false},         // nor a parent
  };
  const SearchRecord record = sample_record();
  for (const auto& c : cases) EXPECT_EQ(record.matches(SearchQuery(c.query)), c.matches) << c.query;
}

TEST(SearchRecord, BecomesAHistoryRowCompletedByTheSecondLog) {
  // The second row has only a hash, the one value by which the details can find their row.
  std::vector<CommitHistoryItem> rows = {sample_record().into_history_item(),
                                         SearchRecord{.hash = std::string(40, '3')}.into_history_item()};
  EXPECT_EQ(rows[0].author, "Zoë Ångström");
  // In another order than the rows, with a commit the rows do not have and a subject that is
  // not well-formed.
  const std::string output = std::string(40, '3') + "\0"s + "3333333\0d3\0\0Root\xE9\0"s + std::string(40, '9') +
                             "\0"s + "9999999\0d9\0\0Other\0"s + "abc1234def5678abc1234def5678abc1234def56\0"s +
                             "abc1234\0"s + "2024-01-02T03:04:05+00:00\0"s + std::string(40, '1') + " " +
                             std::string(40, '2') + "\0Fix the Parser\0"s;
  // Each commit is five fields, each ended by a NUL: hash, short hash, date, parents, subject. A
  // root commit has an empty parents field, seen as two NULs in a row after d3.
  ASSERT_TRUE(add_match_details(output, rows));
  const CommitHistoryItem& item = rows[0];
  EXPECT_EQ(item.short_hash, "abc1234");
  EXPECT_EQ(item.date, "2024-01-02T03:04:05+00:00");
  EXPECT_EQ(item.message, "Fix the Parser");
  EXPECT_EQ(item.parent_hashes, (std::vector<std::string>{std::string(40, '1'), std::string(40, '2')}));
  EXPECT_TRUE(item.ref_decorations.empty());
  EXPECT_EQ(item.signature_status, SignatureStatus::none);
  EXPECT_EQ(item.key_type, std::nullopt);
  EXPECT_EQ(rows[1].message, "Root\uFFFD");
  EXPECT_TRUE(rows[1].parent_hashes.empty());

  // One row without details fails the whole call, so a half-filled row is not passed off as
  // complete.
  std::vector<CommitHistoryItem> missing = {SearchRecord{.hash = std::string(40, '7')}.into_history_item()};
  EXPECT_FALSE(add_match_details(output, missing)) << "a row git did not show";
}

// Reads that hand over the output `piece` bytes at a time, then fail or end.
OutputRead reads_of(std::string output, std::size_t piece, std::optional<std::string> error = std::nullopt) {
  // The lambda's call operator is const, so the position lives behind a pointer. Copies share it
  // too: a source that has been read through once stays at its end.
  auto offset = std::make_shared<std::size_t>(0);
  return [output, piece, error, offset](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
    // The error comes only on the read after the last byte, so everything before it has already
    // been handed over.
    if (*offset == output.size()) {
      if (error) return std::unexpected(*error);
      return 0;
    }
    // The smallest of the three limits: 10 bytes in pieces of 7 arrive as 7 and then 3, given a
    // buffer with room for them.
    const std::size_t count = std::min({piece, buffer.size(), output.size() - *offset});
    output.copy(buffer.data(), count, *offset);
    *offset += count;
    return count;
  };
}

// Holds records and failure side by side, because records read before a failure still count.
struct ReadOutcome {
  std::vector<SearchRecord> records;
  std::optional<CommitSearchFailure> failure;
};

ReadOutcome read_all(OutputRead read) {
  SearchRecordReader reader(std::move(read));
  ReadOutcome outcome;
  // One record is reused for each call to next, so a field that the reader did not clear would
  // show up in the following record.
  SearchRecord record;
  for (;;) {
    // Three results are possible: an error, false at a proper end of the output, and true when the
    // record has been filled.
    auto next = reader.next(record);
    if (!next) {
      outcome.failure = next.error();
      return outcome;
    }
    if (!*next) return outcome;
    outcome.records.push_back(record);
  }
}

// The s suffix keeps the NULs inside the string; built from a plain character pointer, it would
// end after h1.
const std::string two_records =
    "h1\0Ann\0a@x\0First\n\nbody\n\0"
    "h2\0Bob\0b@x\0Second\n\0"s;

TEST(SearchRecordReader, ReadsRecordsHoweverTheOutputArrives) {
  // Pieces of 1 put a break at each field boundary, pieces of 7 split First after Fir, and the
  // largest size offers both records in one read.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
    const ReadOutcome outcome = read_all(reads_of(two_records, piece));
    EXPECT_FALSE(outcome.failure) << piece;
    ASSERT_EQ(outcome.records.size(), 2U) << piece;
    EXPECT_EQ(outcome.records[0].body, "First\n\nbody\n");
    EXPECT_EQ(outcome.records[0].author_name, "Ann");
    EXPECT_EQ(outcome.records[1].author_email, "b@x");
    EXPECT_EQ(outcome.records[1].body, "Second\n") << "a record's fields never keep the one before's";
  }
}

TEST(SearchRecordReader, LongRecordsCrossTheBuffer) {
  const std::string body(20000, 'b');
  // The piece is larger than the 20007 bytes of output, so the reader's own buffer decides where
  // the body is split.
  const ReadOutcome outcome = read_all(reads_of("h\0a\0e\0"s + body + "\0"s, 100000));
  ASSERT_EQ(outcome.records.size(), 1U);
  EXPECT_EQ(outcome.records[0].body, body);
}

TEST(SearchRecordReader, IllFormedBytesBecomeReplacementCharacters) {
  // In UTF-8 the byte E9 announces two more bytes, but the NUL follows. It must become one
  // replacement character without swallowing the NUL, or the fields after it would shift.
  const ReadOutcome outcome = read_all(reads_of("h\0Ren\xE9\0e\0b\0"s, 3));
  ASSERT_EQ(outcome.records.size(), 1U);
  EXPECT_EQ(outcome.records[0].author_name, "Ren\uFFFD");
}

TEST(SearchRecordReader, OutputCutShortOrUnreadableFails) {
  struct Case {
    std::string name;
    OutputRead read;
    std::size_t records;
    CommitSearchFailure failure;
  };
  // The number in the details is the field being read, counted from 0 for the hash to 3 for the
  // message. Output that stops right after the author's NUL has finished fields 0 and 1, so it
  // reports field 2. An end is accepted only between records.
  const std::vector<Case> cases = {
      {"inside the e-mail", reads_of("h\0Ann\0ann@"s, 2), 0, {CommitSearchFailureCode::parse_failed, "field=2"}},
      {"before the e-mail", reads_of("h\0Ann\0"s, 2), 0, {CommitSearchFailureCode::parse_failed, "field=2"}},
      {"inside the first field",
       reads_of(two_records + "h3", 5),
       2,
       {CommitSearchFailureCode::parse_failed, "field=0"}},
      {"inside the message",
       reads_of(two_records + "h\0a\0e\0body"s, 5),
       2,
       {CommitSearchFailureCode::parse_failed, "field=3"}},
      {"a failed read",
       reads_of(two_records, 5, "Input/output error"),
       2,
       {CommitSearchFailureCode::read_failed, "Input/output error"}},
  };
  for (const auto& c : cases) {
    const ReadOutcome outcome = read_all(c.read);
    // Complete records ahead of the break are still delivered, as the counts of 2 show.
    EXPECT_EQ(outcome.records.size(), c.records) << c.name;
    ASSERT_TRUE(outcome.failure) << c.name;
    EXPECT_EQ(outcome.failure->code, c.failure.code) << c.name;
    EXPECT_EQ(outcome.failure->details, c.failure.details) << c.name;
  }
}

TEST(SearchCommand, IsGitLogOfTheWholeHistoryInTheRequestedForm) {
  // The fields come in the order the reader expects. With -z the message too ends in a NUL, which
  // it needs because it may contain newlines.
  const std::vector<std::string> common = {
      "log",        "-z",         "--no-show-signature", "--no-notes",
      "--no-patch", "--no-color", "--encoding=UTF-8",    "--format=tformat:%H%x00%aN%x00%aE%x00%B"};
  struct Case {
    std::string name;
    CommitSearchRequest request;
    std::vector<std::string> tail;
  };
  // The last case leaves topo_order unset and still expects --topo-order: the scope of all
  // references brings it along.
  const std::vector<Case> cases = {
      {"current checkout", {.repo_path = "/r", .query = "q", .session_id = "s"}, {}},
      {"topological order", {.repo_path = "/r", .query = "q", .session_id = "s", .topo_order = true}, {"--topo-order"}},
      {"every reference, always in topological order",
       {.repo_path = "/r", .query = "q", .session_id = "s", .scope = CommitLogScope::all_refs},
       {"--topo-order", "--branches", "--tags", "--remotes"}},
  };
  for (const auto& c : cases) {
    const GitStreamRun run = search_command(c.request, ReadPrograms{});
    std::vector<std::string> expected = common;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(run.arguments, expected) << c.name;
    EXPECT_EQ(run.kind, GitRunKind::read) << c.name;
    EXPECT_EQ(run.working_directory, "/r") << c.name;
    // The variable keeps git from fetching missing objects in a partial clone, so a search does
    // not turn into network traffic. It has to be there exactly once.
    EXPECT_EQ(std::ranges::count(run.environment, std::pair<std::string, std::string>("GIT_NO_LAZY_FETCH", "1")), 1)
        << c.name;
  }
}

TEST(SearchCommand, TheMatchesRowsComeWithTheDateAsked) {
  // Only the date placeholder differs between the modes; the field order is the one that
  // add_match_details reads.
  for (const auto& [mode, date] : {std::pair{settings::CommitDateMode::author_date, "%ad"},
                                   std::pair{settings::CommitDateMode::committer_date, "%cd"}}) {
    const GitArgumentList args = match_details_arguments(mode);
    EXPECT_EQ(args.back(), "--format=tformat:%H%x00%h%x00"s + date + "%x00%P%x00%s");
    // Git shows just the commits named on its standard input, without walking to their parents and
    // without sorting them.
    EXPECT_NE(std::ranges::find(args, "--no-walk=unsorted"), args.end());
    EXPECT_NE(std::ranges::find(args, "--stdin"), args.end());
  }
}

}  // namespace
}  // namespace pelmor::git::commit_search
