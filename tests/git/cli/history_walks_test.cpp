#include "git/cli/history_walks.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "git/cli/cli_git_handler.h"
#include "git/inprocess/gix_git_handler.h"
#include "git/record_fields.h"
#include "git_fixture.h"
#include "signing_keys.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// One row as git's own log prints it.
struct GitRow {
  std::string hash;
  std::string parents;
  std::string subject;
  std::string date;
  std::string labels;
};

// Pages of the Log read after the first page of a view, with the graph on or off and over either
// scope, through either backend, each cut from a walk read or kept before it: the rows must be
// git's, in git's order, as the repository stands when each page is asked for.
class HistoryWalks : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  std::shared_ptr<CliGitHandler> cli = std::make_shared<CliGitHandler>();
  std::vector<std::pair<std::string, std::shared_ptr<const GitOperationHandler>>> backends = {
      {"Default", std::make_shared<GixGitHandler>(cli)}, {"GitCliOnly", cli}};

  void TearDown() override { test::wait_for_history_walks_of(repo); }

  HistoryWalkKey key(CommitLogScope scope, settings::CommitDateMode date = settings::CommitDateMode::author_date,
                     bool topo = true) const {
    return {.repository = repo.string(), .scope = scope, .date_mode = date, .topo_order = topo};
  }
  HistoryWalkKey key(const CommitHistoryRequest& request) const {
    return key(request.scope, request.commit_date_mode,
               request.topo_order || request.scope == CommitLogScope::all_refs);
  }

  // Whether git's whole walk of the view is read in the background, and after which page: in
  // topological order after the first; in git's own order the command line reads it after the
  // second, and the in-process backend keeps its own walk instead.
  static std::optional<std::size_t> walk_read_after(const std::string& backend_name,
                                                    const CommitHistoryRequest& request) {
    if (request.topo_order || request.scope == CommitLogScope::all_refs) return 1;
    if (backend_name == "GitCliOnly") return 2;
    return std::nullopt;
  }

  // A history like a project's: each round forks a topic from main (every third one from an older
  // commit of main), commits on both, the topic's commits dated after main's later ones, and merges
  // it; every fifth round merges main into the topic first. One topic stays unmerged, and tags
  // mark every fourth round.
  void import_project_history(int rounds) {
    std::string stream;
    int mark = 0;
    long clock = 1700000000;
    const auto commit = [&](const std::string& ref, const std::string& message, std::vector<int> parents) {
      ++mark;
      clock += 60;
      const long committed = ref.starts_with("refs/heads/topic") ? clock + 500 : clock;
      stream += fmt::format("commit {}\nmark :{}\nauthor Ada <ada@example.com> {} +0200\n", ref, mark, clock - 3600);
      stream +=
          fmt::format("committer Ada <ada@example.com> {} +0000\ndata {}\n{}\n", committed, message.size(), message);
      if (!parents.empty()) stream += fmt::format("from :{}\n", parents[0]);
      for (std::size_t i = 1; i < parents.size(); ++i) stream += fmt::format("merge :{}\n", parents[i]);
      stream += "\n";
      return mark;
    };
    std::vector<int> main_line = {commit("refs/heads/main", "root", {})};
    for (int round = 1; round <= rounds; ++round) {
      const std::string topic = fmt::format("refs/heads/topic{}", round);
      const int base = round % 3 == 0 && main_line.size() > 6 ? main_line[main_line.size() - 6] : main_line.back();
      int tip = commit(topic, fmt::format("topic {} one", round), {base});
      main_line.push_back(commit("refs/heads/main", fmt::format("main {} one", round), {main_line.back()}));
      tip = commit(topic, fmt::format("topic {} two", round), {tip});
      main_line.push_back(commit("refs/heads/main", fmt::format("main {} two", round), {main_line.back()}));
      if (round % 5 == 0) tip = commit(topic, fmt::format("merge main into topic {}", round), {tip, main_line.back()});
      if (round == rounds) break;  // this topic stays unmerged
      main_line.push_back(commit("refs/heads/main", fmt::format("merge topic {}", round), {main_line.back(), tip}));
      stream += fmt::format("reset {}\nfrom 0000000000000000000000000000000000000000\n\n", topic);
      if (round % 4 == 0) stream += fmt::format("reset refs/tags/v{}\nfrom :{}\n\n", round, main_line.back());
    }
    const auto imported = fixture.run_git(repo, {"fast-import", "--quiet"}, std::move(stream));
    ASSERT_TRUE(imported.succeeded()) << imported.stderr_text();
    fixture.git(repo, {"reset", "--quiet", "--hard"});
  }

  std::vector<GitRow> git_log(std::vector<std::string> revisions, const std::string& date = "%ad", bool topo = true) {
    std::vector<std::string> arguments = {"log", "--date=iso-strict", "--format=%H%x1f%P%x1f%s%x1f" + date + "%x1f%D"};
    if (topo) arguments.emplace_back("--topo-order");
    arguments.insert(arguments.end(), revisions.begin(), revisions.end());
    std::vector<GitRow> rows;
    const std::string output = fixture.git(repo, arguments);
    for (std::string_view line : nonblank_lines(output)) {
      auto fields = split_fields(line, 5);
      fields.resize(5);
      rows.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3]),
                      std::string(fields[4])});
    }
    return rows;
  }

  // The view read page by page as the Log reads it: the first page, then each next one after the
  // last row, until a page comes back short.
  std::vector<CommitHistoryItem> read_view(const std::string& backend_name, const GitOperationHandler& backend,
                                           CommitHistoryRequest request) {
    request.repo_path = repo.string();
    request.limit = 100;
    const std::optional<std::size_t> walk_after = walk_read_after(backend_name, request);
    std::vector<CommitHistoryItem> rows;
    for (std::size_t pages = 1;; ++pages) {
      auto page = backend.get_commit_history(request);
      EXPECT_TRUE(page) << display_text(page.error());
      if (!page) break;
      if (walk_after == pages) {
        EXPECT_TRUE(wait_for_history_walk(key(request), std::chrono::minutes(1)));
      }
      rows.insert(rows.end(), page->begin(), page->end());
      if (page->size() < 100) break;
      request.offset = rows.size();
      request.after_hash = rows.back().hash;
    }
    return rows;
  }

  static void expect_rows(const std::vector<CommitHistoryItem>& rows, const std::vector<GitRow>& expected,
                          const std::string& label) {
    ASSERT_EQ(rows.size(), expected.size()) << label;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string parents;
      for (const std::string& parent : rows[i].parent_hashes) parents += (parents.empty() ? "" : " ") + parent;
      std::string labels;
      for (const CommitRefDecoration& decoration : rows[i].ref_decorations) {
        labels += (labels.empty() ? "" : ", ") + decoration.name;
      }
      EXPECT_EQ(rows[i].hash, expected[i].hash) << label << " row " << i;
      EXPECT_EQ(parents, expected[i].parents) << label << " row " << i;
      EXPECT_EQ(rows[i].message, expected[i].subject) << label << " row " << i;
      EXPECT_EQ(rows[i].date, expected[i].date) << label << " row " << i;
      // git names the labels of a row in its own order; only which ones matters here.
      EXPECT_EQ(labels.empty(), expected[i].labels.empty()) << label << " row " << i;
      if (::testing::Test::HasFailure()) return;
    }
  }
};

TEST_F(HistoryWalks, PagesReadOneAfterAnotherAreGitsOrderInEveryView) {
  import_project_history(70);
  struct View {
    std::string name;
    CommitHistoryRequest request;
    std::vector<std::string> revisions;
    std::string date;
  };
  const std::vector<View> views = {
      {"graph", {.topo_order = true}, {}, "%ad"},
      {"graph, committer dates",
       {.commit_date_mode = settings::CommitDateMode::committer_date, .topo_order = true},
       {},
       "%cd"},
      {"all refs", {.scope = CommitLogScope::all_refs}, {"--branches", "--tags", "--remotes"}, "%ad"},
      {"graph off", {}, {}, "%ad"},
      {"graph off, committer dates", {.commit_date_mode = settings::CommitDateMode::committer_date}, {}, "%cd"},
  };
  for (const View& view : views) {
    const bool topo = view.request.topo_order || view.request.scope == CommitLogScope::all_refs;
    const std::vector<GitRow> expected = git_log(view.revisions, view.date, topo);
    ASSERT_GT(expected.size(), 300U) << "the history must span several pages";
    for (const auto& [backend_name, backend] : backends) {
      expect_rows(read_view(backend_name, *backend, view.request), expected, view.name + ", " + backend_name);
    }
  }
}

TEST_F(HistoryWalks, AChangedHistoryIsReadFromGitUntilItsFirstPageIsReadAgain) {
  import_project_history(60);
  struct Change {
    std::string name;
    std::vector<std::vector<std::string>> commands;
  };
  // Each one made once for each backend.
  const std::vector<Change> changes = {
      {"a commit on top", {{"commit", "--quiet", "--allow-empty", "-m", "on top"}}},
      {"HEAD on another branch", {{"checkout", "--quiet", "topic60"}, {"checkout", "--quiet", "-B", "moved"}}},
      {"a branch moved back", {{"checkout", "--quiet", "main"}, {"reset", "--quiet", "--hard", "HEAD~7"}}},
      {"a new label deep down", {{"tag", "--force", "deep", "HEAD~150"}, {"tag", "--force", "deep", "HEAD~140"}}},
      {"a mailmap", {{"config", "--add", "mailmap.file", (fixture.root() / "mailmap").string()}}},
  };
  fixture.write_file(fixture.root(), "mailmap", "Grace <grace@example.com> Ada <ada@example.com>\n");
  for (const Change& change : changes) {
    for (const bool topo : {true, false}) {
      for (const auto& [backend_name, backend] : backends) {
        const std::string label = change.name + ", " + backend_name + (topo ? ", graph" : ", graph off");
        // Two pages shown, and the walk they started read (or kept).
        const CommitHistoryRequest view{.repo_path = repo.string(), .limit = 100, .topo_order = topo};
        ASSERT_TRUE(backend->get_commit_history(view)) << label;
        auto second = view;
        second.offset = 100;
        second.after_hash = git_log({}, "%ad", topo)[99].hash;
        ASSERT_TRUE(backend->get_commit_history(second)) << label;
        if (walk_read_after(backend_name, view)) {
          ASSERT_TRUE(wait_for_history_walk(key(view), std::chrono::minutes(1))) << label;
        }
        const std::string before = git_log({}, "%ad", topo)[199].hash;
        for (const auto& command : change.commands) fixture.git(repo, command);

        // The next page of the view as it was shown: the walk no longer stands, so git answers.
        auto next = view;
        next.offset = 200;
        next.after_hash = before;
        auto page = backend->get_commit_history(next);
        ASSERT_TRUE(page) << label;
        const std::vector<GitRow> now = git_log({}, "%ad", topo);
        std::vector<GitRow> expected(now.begin() + std::min<std::size_t>(200, now.size()),
                                     now.begin() + std::min<std::size_t>(300, now.size()));
        expect_rows(*page, expected, label + ", next page");
        // Author names follow the mailmap once it is there.
        if (change.name == "a mailmap" && !page->empty()) {
          EXPECT_EQ(page->front().author, "Grace") << label;
        }

        // Read again from the first page: a new walk, and git's new order.
        expect_rows(read_view(backend_name, *backend, {.topo_order = topo}), now, label + ", read again");
      }
    }
  }
}

// A walk read after the history changed holds its own rows only: the walk it replaced is let go
// once it is known not to stand, not kept for as long as the new one stands.
TEST_F(HistoryWalks, AReplacedWalkIsReleasedOnceTheHistoryChanged) {
  import_project_history(30);
  const CommitHistoryRequest view{.repo_path = repo.string(), .limit = 100, .topo_order = true};
  std::weak_ptr<const HistoryWalkRows> replaced;
  {
    ASSERT_TRUE(cli->get_commit_history(view));
    ASSERT_TRUE(wait_for_history_walk(key(view), std::chrono::minutes(1)));
    auto page = history_walk_page(key(view), 100, 100, std::nullopt);
    ASSERT_TRUE(page);
    replaced = page->rows;
  }
  ASSERT_FALSE(replaced.expired());
  fixture.git(repo, {"commit", "--quiet", "--allow-empty", "-m", "on top"});
  ASSERT_TRUE(cli->get_commit_history(view));
  ASSERT_TRUE(wait_for_history_walk(key(view), std::chrono::minutes(1)));
  ASSERT_TRUE(history_walk_page(key(view), 100, 100, std::nullopt));
  EXPECT_TRUE(replaced.expired());
}

TEST_F(HistoryWalks, LaterPagesTellSignedCommits) {
  const test::SshKeyPair ssh = test::make_ssh_key(fixture.root() / "keys" / "id_ed25519", "ada@example.com");
  fixture.git(repo, {"-c", "gpg.format=ssh", "-c", "user.signingkey=" + ssh.private_key.string(), "commit", "--quiet",
                     "--allow-empty", "-S", "-m", "signed deep down"});
  const std::string signed_commit = fixture.git(repo, {"rev-parse", "HEAD"}).substr(0, 40);
  std::string stream = "commit refs/heads/main\nmark :1\ncommitter Ada <ada@example.com> 1800000000 +0000\ndata 1\nx\n";
  stream += "from refs/heads/main^0\n\n";
  for (int i = 2; i <= 150; ++i) {
    stream +=
        fmt::format("commit refs/heads/main\nmark :{}\ncommitter Ada <ada@example.com> {} +0000\n", i, 1800000000 + i);
    stream += fmt::format("data 1\nx\nfrom :{}\n\n", i - 1);
  }
  const auto imported = fixture.run_git(repo, {"fast-import", "--quiet"}, std::move(stream));
  ASSERT_TRUE(imported.succeeded()) << imported.stderr_text();
  fixture.git(repo, {"-c", "gpg.format=ssh", "-c", "user.signingkey=" + ssh.private_key.string(), "commit", "--quiet",
                     "--allow-empty", "-S", "-m", "signed on top"});
  // The signature headers of a walk come beside its rows; pages cut without them (here: the raw
  // log fails) read their own. A commit-graph file lets git stop the first page's walk early, and
  // its headers are read another way then. Each pass changes the references, so that it reads a
  // walk of its own.
  const std::vector<std::string> passes = {"", "raw logs failing", "commit-graph"};
  for (const std::string& pass : passes) {
    std::optional<test::ScopedConfiguredGit> failing;
    if (pass == "raw logs failing") {
      failing.emplace(test::write_script(fixture.root() / "bin", "git",
                                         "case \" $* \" in *' --pretty=raw '*) exit 1 ;; esac\nexec git \"$@\""));
    }
    if (pass == "commit-graph") fixture.git(repo, {"commit-graph", "write", "--reachable"});
    fixture.git(repo, {"branch", "--force", "pass", "HEAD~1"});
    for (const auto& [backend_name, backend] : backends) {
      const std::string label = backend_name + ", " + pass;
      const std::vector<CommitHistoryItem> rows = read_view(backend_name, *backend, {.topo_order = true});
      ASSERT_EQ(rows.size(), 152U) << label;
      EXPECT_EQ(rows.back().hash, signed_commit) << label;
      for (const CommitHistoryItem* row : {&rows.front(), &rows.back()}) {
        EXPECT_EQ(row->signature_status, SignatureStatus::signed_commit) << label << " " << row->message;
        EXPECT_EQ(row->key_type, "ssh") << label << " " << row->message;
      }
      EXPECT_EQ(rows[1].signature_status, SignatureStatus::none) << label;
    }
  }
}

}  // namespace
}  // namespace pelmor::git
