// A repository names its own signature program, however its configuration is reached: directly,
// through include.path, through includeIf "gitdir:", from a git directory a .git file points to,
// or in its worktree configuration. It also asks for every signature to be shown. Reads that list
// a commit's files, the stashes and a submodule's status, in both backends, start neither the
// repository's program nor the user's own: plain git, run the same way, starts the repository's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_text.h"
#include "git/service/git_service.h"
#include "inprocess/library_leak_suppression.h"
#include "inprocess/library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// A commit carrying an OpenPGP signature header: git hands it to the signature program to check
// whenever it is asked to show signatures. The signature itself is never valid.
std::string signed_commit_object(const std::string& tree, const std::string& parent) {
  return "tree " + tree + "\nparent " + parent +
         "\nauthor A <a@example.com> 1700000000 +0000\ncommitter A <a@example.com> 1700000000 +0000\n"
         "gpgsig -----BEGIN PGP SIGNATURE-----\n \n =abcd\n -----END PGP SIGNATURE-----\n\nsigned\n";
}

struct Route {
  std::string name;
  // Makes the repository's configuration name `program` as its gpg.program.
  std::function<void(test::LibraryTest&, const fs::path& git_dir, const std::string& program)> plant;
};

class HostileConfiguration : public test::LibraryTest, public ::testing::WithParamInterface<Route> {
 protected:
  fs::path repository_marker = fixture.root() / "ran-repository-program";
  fs::path user_marker = fixture.root() / "ran-user-program";
  std::string signed_commit;

  HostileConfiguration() {
    write("a.txt", "one\n");
    const std::string base = commit_all("base");
    const std::string tree = git({"rev-parse", "HEAD^{tree}"}).substr(0, 40);
    signed_commit =
        fixture.run_git(repo, {"hash-object", "-t", "commit", "-w", "--stdin"}, signed_commit_object(tree, base))
            .stdout_text()
            .substr(0, 40);
    git({"update-ref", "refs/heads/main", signed_commit});
    // A stash whose entry is the signed commit: its list shows that commit.
    git({"update-ref", "--create-reflog", "-m", "On main: planted", "refs/stash", signed_commit});
    const fs::path user_program =
        test::write_script(fixture.root() / "user", "gpg", "touch '" + user_marker.string() + "'; exit 1");
    git({"config", "--global", "gpg.program", user_program.string()});
    git({"config", "--global", "log.showSignature", "true"});
    const fs::path hostile =
        test::write_script(fixture.root() / "hostile", "gpg", "touch '" + repository_marker.string() + "'; exit 1");
    GetParam().plant(*this, repo / ".git", hostile.string());
  }

  bool ran(const fs::path& marker) const { return fs::exists(marker); }
};

TEST_P(HostileConfiguration, PlainGitRunsTheRepositorysProgram) {
  fixture.run_git(repo, {"stash", "list"});
  EXPECT_TRUE(ran(repository_marker));
  EXPECT_FALSE(ran(user_marker)) << "the repository's program replaces the user's";
}

TEST_P(HostileConfiguration, ReadsRunNoSignatureProgram) {
  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "in process" : "command line");
    service.settings().set_backend_mode(mode);
    auto stashes = service.stash_list({.repo_path = repo.string()});
    ASSERT_TRUE(stashes) << display_text(stashes.error());
    EXPECT_EQ(stashes->size(), 1U);
    auto files = service.get_commit_files({.repo_path = repo.string(), .commit_hash = signed_commit});
    EXPECT_TRUE(files) << display_text(files.error());
    auto history = service.active_read_handler()->get_commit_history({.repo_path = repo.string()});
    EXPECT_TRUE(history) << display_text(history.error());
  }
  EXPECT_FALSE(ran(repository_marker));
  EXPECT_FALSE(ran(user_marker)) << "no read asks for a signature to be checked";
}

void set(test::LibraryTest& test, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "config");
  test.git(std::move(arguments));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, HostileConfiguration,
    ::testing::Values(Route{"config", [](test::LibraryTest& test, const fs::path&,
                                         const std::string& program) { set(test, {"gpg.program", program}); }},
                      Route{"include_path",
                            [](test::LibraryTest& test, const fs::path& git_dir, const std::string& program) {
                              test.fixture.write_file(git_dir, "included", "[gpg]\n\tprogram = " + program + "\n");
                              set(test, {"include.path", "included"});
                            }},
                      Route{"include_if_gitdir",
                            [](test::LibraryTest& test, const fs::path& git_dir, const std::string& program) {
                              test.fixture.write_file(git_dir, "included", "[gpg]\n\tprogram = " + program + "\n");
                              set(test, {"includeIf.gitdir:" + git_dir.string() + ".path", "included"});
                            }},
                      Route{"git_file",
                            [](test::LibraryTest& test, const fs::path& git_dir, const std::string& program) {
                              // The repository's git directory moves elsewhere; .git becomes a file naming it.
                              const fs::path elsewhere = test.fixture.root() / "elsewhere.git";
                              fs::rename(git_dir, elsewhere);
                              test.fixture.write_file(git_dir.parent_path(), ".git",
                                                      "gitdir: " + elsewhere.string() + "\n");
                              set(test, {"gpg.program", program});
                            }},
                      Route{"config_worktree",
                            [](test::LibraryTest& test, const fs::path&, const std::string& program) {
                              set(test, {"extensions.worktreeConfig", "true"});
                              set(test, {"--worktree", "gpg.program", program});
                            }}),
    [](const ::testing::TestParamInfo<Route>& route) { return route.param.name; });

// A submodule's own configuration names a clean filter for a file that differs from its index:
// the super-project's status, line counts and pull analysis look into the submodule, in both
// backends, and the filter does not run. Plain git's status runs it.
class HostileSubmodule : public test::LibraryTest {
 protected:
  fs::path marker = fixture.root() / "ran-submodule-filter";

  HostileSubmodule() {
    const fs::path upstream = fixture.init_repository("upstream");
    fixture.write_file(upstream, ".gitattributes", "*.txt filter=sub\n");
    fixture.write_file(upstream, "s.txt", "sub\n");
    fixture.commit_all(upstream, "sub");
    write("a.txt", "one\n");
    commit_all("base");
    git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add", upstream.string(), "sub"});
    commit_all("with sub");
    const fs::path modules_config = repo / ".git" / "modules" / "sub" / "config";
    fixture.git(repo / "sub", {"config", "filter.sub.clean", "touch '" + marker.string() + "'; cat"});
    // Same size, a new time: git must read the content to know whether it changed.
    fixture.write_file(repo / "sub", "s.txt", "SUB\n");
    EXPECT_TRUE(fs::exists(modules_config));
  }
};

TEST_F(HostileSubmodule, PlainGitsStatusRunsTheSubmodulesFilter) {
  fixture.run_git(repo, {"status", "--porcelain"});
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(HostileSubmodule, TheSuperProjectsReadsRunItNot) {
  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "in process" : "command line");
    service.settings().set_backend_mode(mode);
    auto status = service.get_repo_status({.repo_path = repo.string()});
    EXPECT_TRUE(status) << display_text(status.error());
    EXPECT_TRUE(service.cli()->get_numstat({.repo_path = repo.string(), .file_path = "sub", .staged = false}));
    static_cast<void>(service.analyze_pull({.repo_path = repo.string()}));
  }
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace pelmor::git
