/*
 * Checks the in-process commit history against git's log: fields, labels, paging, signatures and
 * dates. The fixture can run one request both ways, and many tests compare the two results as
 * JSON, after pinning the size so that two empty lists cannot pass. Commits get set dates, since
 * the position of a commit in the list is what the tests index by. Where git must stay out of it,
 * a RecordingGit is made before the call and asked afterwards.
 */
#include "git/inprocess/commit_history.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "git/inprocess/commit_fields.h"
#include "library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class InProcessHistory : public test::LibraryTest {
 public:
  // A later page can continue an earlier page's walk, so a walk may outlast the call that began
  // it. It is waited for here, while the fixture and its repository still exist.
  void TearDown() override { test::wait_for_history_walks_of(repo); }

  // Takes the request by value and fills in the repository, so tests name only the options they
  // are about. A failure is reported and becomes an empty list; through_git does the same.
  std::vector<CommitHistoryItem> in_process(CommitHistoryRequest request) {
    request.repo_path = repo.string();
    auto items = inprocess::get_commit_history(request, command_line);
    EXPECT_TRUE(items) << (items ? "" : display_text(items.error()));
    return items ? *items : std::vector<CommitHistoryItem>{};
  }
  std::vector<CommitHistoryItem> through_git(CommitHistoryRequest request) {
    request.repo_path = repo.string();
    auto items = command_line.get_commit_history(request);
    EXPECT_TRUE(items) << (items ? "" : display_text(items.error()));
    return items ? *items : std::vector<CommitHistoryItem>{};
  }

  // `count` commits on main in one git run, one minute apart, each touching one file.
  void make_commits(int count) {
    std::string stream;
    // Commit i is dated 1700000000 + i * 60, so no two share a time and newest first is a definite
    // order. Message lengths differ with the number of digits, so the byte count is computed:
    // "commit 7" needs data 8.
    for (int i = 1; i <= count; ++i) {
      const std::string message = fmt::format("commit {}", i);
      stream +=
          fmt::format("commit refs/heads/main\ncommitter Ada Tester <ada@example.com> {} +0000\n", 1700000000 + i * 60);
      stream += fmt::format("data {}\n{}\nM 100644 inline f.txt\ndata {}\n{}\n", message.size(), message,
                            message.size(), message);
    }
    git_at("2024-01-02T03:04:05+00:00", {"fast-import", "--quiet"}, stream);
  }

  // A commit object written as it is, on top of main; returns its id.
  std::string write_commit(const std::string& headers, const std::string& message) {
    const std::string tree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";  // the empty tree
    // mktree with empty input stores the empty tree, so the commit written below names an object
    // that exists.
    fixture.run_git(repo, {"mktree"}, "");
    // With --verify --quiet nothing is printed while main does not exist, so the first commit gets
    // no parent line.
    std::string parent = fixture.run_git(repo, {"rev-parse", "--verify", "--quiet", "main"}).stdout_text();
    std::string object = "tree " + tree + "\n";
    if (!parent.empty()) object += "parent " + parent.substr(0, 40) + "\n";
    // `headers` must end with a newline of its own: the one added here then forms the empty line
    // that separates headers from message.
    object += headers + "\n" + message;
    std::string id = git_at("2024-01-02T03:04:05+00:00", {"hash-object", "-t", "commit", "-w", "--stdin"}, object);
    id = id.substr(0, 40);
    // Makes this commit the parent of the one the next call writes.
    git({"update-ref", "refs/heads/main", id});
    return id;
  }
};

// A history of merges, remote-tracking branches, annotated and lightweight tags, a mailmap and
// dates in several offsets.
class InProcessHistoryParity : public InProcessHistory {
 public:
  // Leaves five commits, newest first: third, the merge, second, topic work, first. The tests
  // index by these positions, so a commit added here shifts them.
  void SetUp() override {
    write(".mailmap", "Ada Mapped <mapped@example.com> <ada@example.com>\n");
    write("a.txt", "1\n");
    commit_all_at("first", "2024-05-01T14:30:05+02:00");
    git({"tag", "lightweight"});
    git({"checkout", "--quiet", "-b", "topic"});
    write("b.txt", "topic\n");
    commit_all_at("topic work", "2024-05-02T08:00:00-05:30");
    git({"tag", "beta"});
    git({"checkout", "--quiet", "main"});
    write("a.txt", "2\n");
    commit_all_at("second", "2024-05-03T09:00:00+00:00");
    git_at("2024-05-04T10:00:00+01:00", {"merge", "--quiet", "--no-ff", "-m", "Merge branch 'topic'", "topic"});
    git_at("2024-05-04T10:00:00+01:00", {"tag", "-a", "-m", "Release 1.0", "v1.0"});
    // Set before "third" is committed, so origin/main stays at the merge while main moves on.
    git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
    write("a.txt", "3\n");
    commit_all_at("third", "2024-05-05T11:00:00+09:00");
  }
};

TEST_F(InProcessHistoryParity, MatchesGitInEveryField) {
  for (const settings::CommitDateMode mode :
       {settings::CommitDateMode::author_date, settings::CommitDateMode::committer_date}) {
    const std::vector<CommitHistoryItem> ours = in_process({.commit_date_mode = mode});
    ASSERT_EQ(ours.size(), 5u);
    EXPECT_EQ(support::write_json(ours), support::write_json(through_git({.commit_date_mode = mode})));
  }
  const std::vector<CommitHistoryItem> ours = in_process({});
  // The time stays in the offset the commit was made with and is not converted to UTC.
  EXPECT_EQ(ours[0].date, "2024-05-05T11:00:00+09:00");
  EXPECT_EQ(ours[2].date, "2024-05-03T09:00:00+00:00");
  EXPECT_EQ(ours[0].author, "Ada Mapped");
  EXPECT_EQ(ours[0].author_email, "mapped@example.com");
  EXPECT_EQ(ours[1].parent_hashes.size(), 2u);
}

// origin/HEAD leads to the merge commit as well, so the exact list expected for ours[1] also shows
// that it gives no label.
TEST_F(InProcessHistoryParity, LabelsBranchesBeforeTagsAndNeverARemotesHead) {
  const std::vector<CommitHistoryItem> ours = in_process({});
  auto labels = [](const CommitHistoryItem& item) {
    Strings texts;
    for (const auto& d : item.ref_decorations) texts.push_back(d.name);
    return texts;
  };
  EXPECT_EQ(labels(ours[0]), (Strings{"main"}));
  // The annotated tag labels the merge commit it points at, after the remote-tracking branch.
  EXPECT_EQ(labels(ours[1]), (Strings{"origin/main", "v1.0"}));
  // By name alone beta would come before topic; the branch goes first because of its kind.
  EXPECT_EQ(labels(ours[3]), (Strings{"topic", "beta"}));
  EXPECT_EQ(labels(ours[4]), (Strings{"lightweight"}));
}

// Packed tags carry the object they peel to, which labels the commit without the tag being read: a
// tag of a tag labels the commit at its end, a tag of a tree labels nothing.
TEST_F(InProcessHistoryParity, PackedTagsLabelWhatTheyPeelTo) {
  // Points at the tag v1.0 and not at its commit, so two steps lead to the merge commit.
  git({"tag", "-a", "-m", "Nested", "nested", "v1.0"});
  git({"tag", "-a", "-m", "Tree", "tree-tag", "HEAD^{tree}"});
  // Packing writes the peeled object beside each annotated tag, so it has to follow the making of
  // both tags.
  git({"pack-refs", "--all"});
  const std::vector<CommitHistoryItem> ours = in_process({});
  EXPECT_EQ(support::write_json(ours), support::write_json(through_git({})));
  Strings labels;
  for (const auto& item : ours) {
    // Joins each label to its commit's message, so one search shows both that the label exists and
    // which commit has it.
    for (const auto& decoration : item.ref_decorations) labels.push_back(item.message + "|" + decoration.name);
  }
  EXPECT_NE(std::ranges::find(labels, "Merge branch 'topic'|nested"), labels.end()) << testing::PrintToString(labels);
  EXPECT_EQ(std::ranges::count_if(labels, [](const std::string& label) { return label.ends_with("|tree-tag"); }), 0);
}

TEST_F(InProcessHistoryParity, PagesFollowTheOffset) {
  const std::vector<CommitHistoryItem> all = in_process({});
  const std::vector<CommitHistoryItem> page = in_process({.limit = 2, .offset = 2});
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].hash, all[2].hash);
  EXPECT_EQ(page[1].hash, all[3].hash);
  EXPECT_EQ(support::write_json(page), support::write_json(through_git({.limit = 2, .offset = 2})));
  // There are five commits, so offset 5 is just past the last one. That and anything beyond is an
  // empty page, not an error.
  EXPECT_TRUE(in_process({.offset = 5}).empty());
  EXPECT_TRUE(in_process({.offset = 50}).empty());
}

// Far into a long history the labels are read beside the walk: they must still be the ones git
// shows, on the commits of the page only.
TEST_F(InProcessHistory, DeepPagesKeepTheirLabels) {
  // In this linear history the row at offset n is main~n. The page at 1195 reaches main~1214 and
  // holds at-1200, at-1205 and the tag at main~1201, so three rows have labels. The page at 50
  // reaches main~69 and holds at-60 alone. The label of main itself is on neither.
  make_commits(1300);
  for (const std::string target : {"main~1200", "main~1205", "main~60"}) {
    // substr(5) drops "main~", so main~1200 gets the branch at-1200.
    git({"branch", "at-" + target.substr(5), target});
  }
  git({"tag", "-a", "-m", "Deep", "deep", "main~1201"});
  for (const std::size_t offset : {std::size_t{1195}, std::size_t{50}}) {
    const std::vector<CommitHistoryItem> ours = in_process({.limit = 20, .offset = offset});
    ASSERT_EQ(ours.size(), 20u);
    EXPECT_EQ(support::write_json(ours), support::write_json(through_git({.limit = 20, .offset = offset})));
    const auto labelled = std::ranges::count_if(ours, [](const auto& item) { return !item.ref_decorations.empty(); });
    EXPECT_EQ(labelled, offset == 1195 ? 3 : 1) << offset;
  }
}

// A page continues the walk of the page before it only where that one ended: pages asked for out
// of turn, twice, or from several threads at once must still be git's.
TEST_F(InProcessHistory, PagesOutOfTurnAndFromManyThreadsAreGits) {
  make_commits(450);
  std::vector<std::string> order;
  // The limit is well above the 450 commits, so this is git's whole order, from which the expected
  // pages are cut.
  for (const CommitHistoryItem& item : through_git({.limit = 5000})) order.push_back(item.hash);
  ASSERT_EQ(order.size(), 450u);
  // Both ends are held within the list: offset 400 with limit 100 gives the last 50 ids, and
  // offset 500 gives none.
  const auto expected = [&order](std::size_t offset, std::size_t limit) {
    const std::size_t end = std::min(order.size(), offset + limit);
    return std::vector<std::string>(order.begin() + std::min(offset, end), order.begin() + end);
  };
  const auto hashes = [](const std::vector<CommitHistoryItem>& items) {
    std::vector<std::string> ids;
    for (const CommitHistoryItem& item : items) ids.push_back(item.hash);
    return ids;
  };
  // In turn: straight on and past the end, the same page twice, a page skipped and then gone back
  // to, a start deep in the history, and a jump to the very last commit.
  const std::vector<std::vector<std::size_t>> sequences = {
      {0, 100, 200, 300, 400, 500}, {0, 100, 100, 200}, {0, 200, 100, 300}, {300, 0, 100, 400}, {0, 449, 100},
  };
  for (const auto& sequence : sequences) {
    for (const std::size_t offset : sequence) {
      EXPECT_EQ(hashes(in_process({.limit = 100, .offset = offset})), expected(offset, 100))
          << testing::PrintToString(sequence) << " at " << offset;
    }
  }
  // A refresh of everything shown, then the page after it.
  EXPECT_EQ(hashes(in_process({.limit = 250})), expected(0, 250));
  EXPECT_EQ(hashes(in_process({.limit = 100, .offset = 250})), expected(250, 100));

  std::vector<std::vector<std::string>> read(4);
  std::vector<std::thread> readers;
  // Each reader appends to its own element of `read`, which keeps its size while they run, so no
  // lock is needed. The index is captured by value because the loop variable changes under running
  // threads.
  for (std::size_t thread = 0; thread < read.size(); ++thread) {
    readers.emplace_back([&, thread] {
      for (std::size_t offset = 0;; offset += 50) {
        auto page =
            inprocess::get_commit_history({.repo_path = repo.string(), .limit = 50, .offset = offset}, command_line);
        // Leaves this reader's list short, which the comparison after the joins reports.
        if (!page) return;
        for (const CommitHistoryItem& item : *page) read[thread].push_back(item.hash);
        // 450 divides evenly by 50, so the ninth page is still full and an empty tenth one ends
        // the loop.
        if (page->size() < 50) return;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (const auto& rows : read) EXPECT_EQ(rows, order);
}

// Topological order and all references have to start git log, while a default request must be
// answered without any git process.
TEST_F(InProcessHistoryParity, TopologicalOrderAndAllReferencesAreGitsWork) {
  for (const CommitHistoryRequest& request :
       {CommitHistoryRequest{.topo_order = true}, CommitHistoryRequest{.scope = CommitLogScope::all_refs}}) {
    test::RecordingGit recording(fixture.root() / "bin");
    const std::vector<CommitHistoryItem> ours = in_process(request);
    // Looked at before through_git runs, since that starts git too.
    EXPECT_TRUE(recording.starts().find("log") != std::string::npos) << recording.starts();
    EXPECT_EQ(support::write_json(ours), support::write_json(through_git(request)));
  }
  // A recording of its own, so the git runs above do not count against the default request.
  test::RecordingGit recording(fixture.root() / "bin-default-order");
  in_process({});
  EXPECT_FALSE(recording.ran()) << recording.starts();
}

TEST_F(InProcessHistory, PageSizeIsClampedToOneAndToFiveThousand) {
  // One commit more than the largest page, so that with limit 9000 it is the clamp that ends the
  // page and not the history. No limit means 100, and 0 is raised to 1.
  make_commits(5001);
  struct Case {
    std::optional<std::size_t> limit;
    std::size_t size;
  };
  for (const Case& c : {Case{std::nullopt, 100}, Case{0, 1}, Case{250, 250}, Case{9000, 5000}}) {
    const std::vector<CommitHistoryItem> ours = in_process({.limit = c.limit});
    ASSERT_EQ(ours.size(), c.size);
    EXPECT_EQ(ours.front().message, "commit 5001");
  }
}

TEST_F(InProcessHistory, ARepositoryWithoutCommitsHasNoHistoryWithoutAskingGit) {
  test::RecordingGit recording(fixture.root() / "bin");
  // in_process also expects success, so a repository without commits is an empty list and not an
  // error.
  EXPECT_TRUE(in_process({}).empty());
  EXPECT_FALSE(recording.ran());
}

TEST_F(InProcessHistory, ADetachedHeadWalksFromItsCommit) {
  write("a.txt", "1\n");
  commit_all_at("first", "2024-05-01T00:00:00+00:00");
  write("a.txt", "2\n");
  commit_all_at("second", "2024-05-02T00:00:00+00:00");
  // HEAD now stands one commit behind main, so a walk that began at the branch would give two
  // commits.
  git({"checkout", "--quiet", "--detach", "HEAD~1"});
  const std::vector<CommitHistoryItem> ours = in_process({});
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours[0].message, "first");
}

TEST_F(InProcessHistory, ReferencesThatCannotBeListedLeaveTheCommitsUnlabelled) {
  write("a.txt", "1\n");
  commit_all("first");
  git({"tag", "v1"});
  // The tag v1 and main would both label this commit, but one line that cannot be parsed leaves it
  // with no labels at all. The commits are still listed, and git is not asked instead.
  write(".git/packed-refs", "zzzz refs/tags/unreadable\n");
  test::RecordingGit recording(fixture.root() / "bin");
  const std::vector<CommitHistoryItem> ours = in_process({});
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_TRUE(ours[0].ref_decorations.empty());
  EXPECT_FALSE(recording.ran());
}

TEST_F(InProcessHistory, SignatureKindsComeFromTheSignatureHeader) {
  // The commits share one date, so their order rests on the parent chain that write_commit builds.
  const std::string person = "Ada Tester <ada@example.com> 1700000000 +0000";
  const std::string identity = "author " + person + "\ncommitter " + person + "\n";
  struct Case {
    std::string name;
    std::string header;
    SignatureStatus status;
    std::optional<std::string> key_type;
  };
  // Only the gpgsig header counts: gpgsig-sha256 leaves the commit unsigned, even with an SSH
  // signature in it. An SSH signature gives "ssh", and other content, down to a lone x, gives
  // "gpg". Header lines after the first begin with a space, which marks them as a continuation.
  const std::vector<Case> cases = {
      {"unsigned", "", SignatureStatus::none, std::nullopt},
      {"ssh", "gpgsig -----BEGIN SSH SIGNATURE-----\n U1NIU0lH\n -----END SSH SIGNATURE-----\n",
       SignatureStatus::signed_commit, "ssh"},
      {"openpgp", "gpgsig -----BEGIN PGP SIGNATURE-----\n iQ==\n -----END PGP SIGNATURE-----\n",
       SignatureStatus::signed_commit, "gpg"},
      {"short", "gpgsig x\n", SignatureStatus::signed_commit, "gpg"},
      {"other header", "gpgsig-sha256 -----BEGIN SSH SIGNATURE-----\n x\n -----END SSH SIGNATURE-----\n",
       SignatureStatus::none, std::nullopt},
  };
  for (const auto& c : cases) write_commit(identity + c.header, c.name + "\n");
  const std::vector<CommitHistoryItem> ours = in_process({});
  ASSERT_EQ(ours.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The cases were committed in order and the history is newest first, so with five cases the
    // first one is at ours[4].
    const CommitHistoryItem& item = ours[cases.size() - 1 - i];
    EXPECT_EQ(item.message, cases[i].name);
    EXPECT_EQ(item.signature_status, cases[i].status) << cases[i].name;
    EXPECT_EQ(item.key_type, cases[i].key_type) << cases[i].name;
  }
  EXPECT_EQ(support::write_json(ours), support::write_json(through_git({})));
}

// The break between the two lines of the first paragraph is kept, while the indent before it and
// the carriage return do not reach the title. The paragraph ends at the blank line, also in the
// message written with Windows line ends.
TEST_F(InProcessHistory, TheTitleIsTheFirstParagraphWithItsLineBreaks) {
  write("a.txt", "1\n");
  commit_all_at("  First line\nsecond line\n\nThe body.\n", "2024-05-01T00:00:00+00:00");
  write("a.txt", "2\n");
  commit_all_at("Windows line\r\n\r\nbody", "2024-05-02T00:00:00+00:00");
  const std::vector<CommitHistoryItem> ours = in_process({});
  ASSERT_EQ(ours.size(), 2u);
  EXPECT_EQ(ours[0].message, "Windows line");
  EXPECT_EQ(ours[1].message, "First line\nsecond line");
}

// The offset is added before the date is written: 1704164645 is 03:04:05 UTC on 2 January, and
// -0530 makes it 21:34:05 on the 1st. Returned as they came are an offset with minutes above 59, a
// missing offset, a negative time, a word in place of the time, and the largest 64-bit time, even
// with a negative offset, where the sum would not overflow.
TEST(InProcessSignatureTime, IsWrittenInItsOwnOffsetOrLeftRaw) {
  struct Case {
    std::string raw;
    std::string written;
  };
  for (const Case& c :
       {Case{"1714566605 +0200", "2024-05-01T14:30:05+02:00"}, Case{"1704164645 +0000", "2024-01-02T03:04:05+00:00"},
        Case{"1704164645 -0000", "2024-01-02T03:04:05+00:00"}, Case{"1704164645 -0530", "2024-01-01T21:34:05-05:30"},
        Case{"0 +0000", "1970-01-01T00:00:00+00:00"}, Case{"1704164645 +0175", "1704164645 +0175"},
        Case{"1704164645", "1704164645"}, Case{"-5 +0000", "-5 +0000"}, Case{"soon +0000", "soon +0000"},
        Case{"9223372036854775807 +0100", "9223372036854775807 +0100"},
        Case{"9223372036854775807 -0100", "9223372036854775807 -0100"}}) {
    EXPECT_EQ(inprocess::format_signature_time(c.raw), c.written) << c.raw;
  }
}

}  // namespace
}  // namespace pelmor::git
