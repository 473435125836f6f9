/*
 * Runs init_repo, get_repo_display_name and validate_repo_path against real folders below the
 * fixture's root. Several init tests swap in a git that logs its arguments, which shows both what
 * was run and that nothing was run when a path is refused or already holds a repository. The
 * display name tests write the description file or the .git pointer by hand and compare the reply.
 * Validation is asked once per backend mode, because the reply names the backend that answered.
 */
#include "commands/repository_setup_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

// The text git's own template puts into a new repository's description; the command must treat it
// as no name at all.
constexpr std::string_view default_text = "Unnamed repository; edit this file 'description' to name the repository.";

class RepositorySetupCommands : public ::testing::Test {
 protected:
  RepositorySetupCommands() { register_repository_setup_commands(harness.registry); }

  // The path closes the message and is also a field of its own. The keys stay in this order
  // because the replies are compared as text.
  std::string init_reply(const std::string& message, const fs::path& path) {
    return nlohmann::ordered_json({{"message", message + path.string()},
                                   {"output", nullptr},
                                   {"repoPath", path.string()},
                                   {"backendUsed", "git-cli"}})
        .dump();
  }

  // The fixture must come first: the environment and the harness are built from it.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
};

TEST_F(RepositorySetupCommands, InitCreatesTheMissingFoldersAndStartsOnMain) {
  const fs::path nested = fixture.root() / "new" / "nested";
  const auto answer = harness.call("init_repo", {{"repoPath", "  " + nested.string() + " \n"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, init_reply("Initialised repository at ", nested));
  // symbolic-ref reads HEAD even though the branch has no commit yet.
  EXPECT_EQ(fixture.git(nested, {"symbolic-ref", "HEAD"}), "refs/heads/main\n");
}

TEST_F(RepositorySetupCommands, InitLeavesAnExistingRepositoryAloneAndStartsNoGit) {
  harness.use_logging_git();
  const fs::path with_folder = fixture.root() / "with-folder";
  const fs::path with_file = fixture.root() / "with-file";
  // An empty .git folder is enough, as is a .git file that points nowhere: init_repo goes by the
  // presence of .git and does not ask whether it is valid.
  fs::create_directories(with_folder / ".git");
  fixture.write_file(with_file, ".git", "gitdir: /elsewhere\n");
  for (const auto& path : {with_folder, with_file}) {
    const auto answer = harness.call("init_repo", {{"repoPath", path.string()}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, init_reply("Repository already initialised at ", path));
  }
  EXPECT_EQ(test::read_file_text(with_file / ".git"), "gitdir: /elsewhere\n");
  EXPECT_EQ(harness.git_calls(), "");
}

TEST_F(RepositorySetupCommands, InitRefusesWhatIsNoFolderWithoutRunningGit) {
  harness.use_logging_git();
  fixture.write_file(fixture.root(), "plain-file", "x");
  // A file where a parent folder is needed, so creating "blocker/below" fails with ENOTDIR, which
  // is error 20 on Linux.
  fixture.write_file(fixture.root(), "blocker", "x");
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"", "Repository path cannot be empty"},
      {" \t\n\u3000", "Repository path cannot be empty"},
      {(fixture.root() / "plain-file").string(), "Repository path must be a directory"},
      {(fixture.root() / "blocker" / "below").string(), "Failed to create directory: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call("init_repo", {{"repoPath", c.path}});
    EXPECT_FALSE(answer.ok) << c.path;
    EXPECT_EQ(answer.json, json_quoted(c.text)) << c.path;
  }
  EXPECT_EQ(harness.git_calls(), "");
}

TEST_F(RepositorySetupCommands, InitFallsBackToPlainInitAndReportsItsFailure) {
  const struct {
    std::string stand_in;  // what git does after logging its arguments
    bool ok;
    std::string text;  // the failure text
  } cases[] = {
      {R"(case " $* " in *" -b "*) echo 'unknown switch' >&2; exit 129;; esac; exec "$REAL_GIT" "$@")", true, ""},
      {"exit 1", false, "Failed to initialise repository"},
      {R"(case " $* " in *" -b "*) echo first >&2;; *) printf '  fatal: cannot init \377\n\n' >&2;; esac; exit 1)",
       false, "fatal: cannot init \xEF\xBF\xBD"},
  };
  int n = 0;
  for (const auto& c : cases) {
    harness.use_logging_git(c.stand_in);
    // Empties the log, so that each case sees its own two calls; removing a file that is not there
    // is no error.
    fs::remove(harness.git_log());
    // A new folder for each case, since a .git left by the first would make the next call answer
    // without running git.
    const fs::path target = fixture.root() / ("fallback-" + std::to_string(++n));
    const auto answer = harness.call("init_repo", {{"repoPath", target.string()}});
    EXPECT_EQ(answer.ok, c.ok) << answer.json;
    EXPECT_EQ(answer.json, c.ok ? init_reply("Initialised repository at ", target) : json_quoted(c.text));
    EXPECT_EQ(harness.git_calls(), "init -b main\ninit\n");
    EXPECT_TRUE(fs::is_directory(target)) << "the folder made stays";
  }
}

TEST_F(RepositorySetupCommands, InitReportsAGitThatCannotStart) {
  const fs::path program = fixture.root() / "not-a-program";
  // Text and not a program, so starting it fails, unlike a git that runs and then exits with an
  // error.
  fixture.write_file(fixture.root(), "not-a-program", "plain text\n");
  const test::ScopedConfiguredGit configured(program);
  const fs::path target = fixture.root() / "unstarted";
  const auto answer = harness.call("init_repo", {{"repoPath", target.string()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(json::parse(answer.json).get<std::string>().starts_with("Failed to launch git: ")) << answer.json;
  // The folder is made before git is started and is not removed when that fails.
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_FALSE(fs::exists(target / ".git"));
}

TEST_F(RepositorySetupCommands, DisplayNameIsTheTrimmedDescriptionUnlessItIsGitsDefault) {
  const fs::path repo = fixture.init_repository("named");
  // The default text counts as no name only when it is the whole trimmed content: with " Really."
  // behind it, it is a name like any other. Blank content and bytes that are not UTF-8 give null.
  const struct {
    std::optional<std::string> description;  // nullopt: no file
    std::string reply;
  } cases[] = {
      {"  My project \n", R"("My project")"},
      {std::string(default_text) + "\n", "null"},
      {std::string(default_text) + " Really.", json(std::string(default_text) + " Really.").dump()},
      {" \n\t", "null"},
      {"", "null"},
      {"bad \xff bytes", "null"},
      {std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    // Clears what the repository's creation or the case before left, so that the nullopt case
    // really has no file.
    fs::remove(repo / ".git" / "description");
    if (c.description) fixture.write_file(repo / ".git", "description", *c.description);
    const auto answer = harness.call("get_repo_display_name", {{"repoPath", " " + repo.string() + " "}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, c.reply) << c.description.value_or("(none)");
  }
  // A blank path and a missing folder answer null as well, not an error text.
  EXPECT_EQ(harness.call("get_repo_display_name", {{"repoPath", "  "}}).json, "null");
  EXPECT_EQ(harness.call("get_repo_display_name", {{"repoPath", (fixture.root() / "none").string()}}).json, "null");
}

TEST_F(RepositorySetupCommands, DisplayNameFollowsAGitdirFile) {
  const fs::path work_tree = fixture.root() / "linked";
  // This folder holds nothing but the description, so the name can only come from reading the
  // file, not from asking git about a repository.
  fixture.write_file(fixture.root() / "real.git", "description", "Linked name\n");
  // A relative target is resolved from the work tree: "../real.git" in "linked" leads to the
  // folder beside it. The prefix must be in lower case, the space after the colon is optional, and
  // a blank target gives null.
  const struct {
    std::string pointer;
    std::string reply;
  } cases[] = {
      {"gitdir: ../real.git\n", R"("Linked name")"},
      {"gitdir:" + (fixture.root() / "real.git").string(), R"("Linked name")"},
      {"  gitdir:   ../real.git  ", R"("Linked name")"},
      {"../real.git\n", "null"},
      {"GITDIR: ../real.git\n", "null"},
      {"gitdir:   \n", "null"},
  };
  for (const auto& c : cases) {
    fixture.write_file(work_tree, ".git", c.pointer);
    EXPECT_EQ(harness.call("get_repo_display_name", {{"repoPath", work_tree.string()}}).json, c.reply) << c.pointer;
  }
}

TEST_F(RepositorySetupCommands, DisplayNameDoesNotWaitOnAFifoNorReadAHugeFile) {
  const fs::path repo = fixture.init_repository("odd");
  const fs::path description = repo / ".git" / "description";
  // mkfifo fails on a path that exists, so a description from the template has to go first.
  fs::remove(description);
  ASSERT_EQ(::mkfifo(description.c_str(), 0600), 0);
  // Nothing ever writes to the pipe: a read that waited on it would not come back.
  EXPECT_EQ(harness.call("get_repo_display_name", {{"repoPath", repo.string()}}).json, "null");

  fs::remove(description);
  // One MiB of plain letters would be a valid name if it were read, so null shows that the size
  // alone rules it out.
  fixture.write_file(repo / ".git", "description", std::string(1024 * 1024, 'a'));
  EXPECT_EQ(harness.call("get_repo_display_name", {{"repoPath", repo.string()}}).json, "null");
}

TEST_F(RepositorySetupCommands, ValidationAsksTheReadingBackend) {
  const fs::path repo = fixture.init_repository("valid");
  fs::create_directories(repo / "sub");
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    // Asked about a folder inside the repository, the command must answer with the repository's
    // top folder.
    const auto answer = harness.call("validate_repo_path", {{"repoPath", (repo / "sub").string()}});
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto reply = json::parse(answer.json);
    EXPECT_EQ(reply.at("message"), "Opened repository " + repo.string());
    // Compares two truths, so it checks both modes: "git-cli" must be named under git_cli_only and
    // must not be named under the default.
    EXPECT_EQ(reply.at("backendUsed") == "git-cli", mode == settings::BackendMode::git_cli_only) << reply;
    EXPECT_FALSE(harness.call("validate_repo_path", {{"repoPath", fixture.root().string()}}).ok);
  }
  // Unlike the refusal of init_repo, this one carries the prefix "Invalid input: ".
  EXPECT_EQ(harness.call("validate_repo_path", {{"repoPath", ""}}).json,
            json_quoted("Invalid input: Repository path cannot be empty"));
}

}  // namespace
}  // namespace pelmor::commands
