// The automatic fetch is not a run the user asked for. A repository whose own configuration says
// how git reaches its remote (an ssh command, directly or through includeIf; a program to run as
// the remote's upload-pack; an ext:: remote it allows itself) makes plain git's fetch run that
// program; the automatic fetch, in both backends, is refused with the key named, and runs nothing.
// Where only the user's configuration says so, it fetches.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "git/service/git_service.h"
#include "git/transport_settings.h"
#include "inprocess/library_leak_suppression.h"
#include "inprocess/library_test_support.h"
#include "settings/settings.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

struct Route {
  std::string name;
  std::string key;  // the key the refusal names, as git lists it
  // Makes the repository's configuration run `program` on a fetch from origin.
  std::function<void(test::LibraryTest&, const fs::path& remote, const std::string& program)> plant;
};

class AutomaticFetch : public test::LibraryTest, public ::testing::WithParamInterface<Route> {
 protected:
  fs::path marker = fixture.root() / "ran-repository-program";
  fs::path remote = fixture.root() / "remote.git";

  AutomaticFetch() {
    write("a.txt", "one\n");
    commit_all("base");
    fixture.git(fixture.root(), {"clone", "--quiet", "--bare", repo.string(), remote.string()});
    git({"remote", "add", "origin", remote.string()});
  }

  void plant_route() {
    const fs::path program =
        test::write_script(fixture.root() / "hostile", "program", "touch '" + marker.string() + "'; exit 1");
    GetParam().plant(*this, remote, program.string());
  }
};

TEST_P(AutomaticFetch, PlainGitsFetchRunsTheRepositorysProgram) {
  plant_route();
  fixture.run_git(repo, {"fetch", "origin"});
  EXPECT_TRUE(fs::exists(marker));
}

TEST_P(AutomaticFetch, IsRefusedNamingTheKeyAndRunsNothing) {
  plant_route();
  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "Default" : "GitCliOnly");
    service.settings().set_backend_mode(mode);
    auto fetched = service.auto_fetch_remote({.repo_path = repo.string()});
    ASSERT_FALSE(fetched);
    EXPECT_NE(display_text(fetched.error()).find(std::string(remote_read_refused_code) + GetParam().key + "\n"),
              std::string::npos)
        << display_text(fetched.error());
  }
  EXPECT_FALSE(fs::exists(marker));
}

void set(test::LibraryTest& test, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "config");
  test.git(std::move(arguments));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, AutomaticFetch,
    ::testing::Values(Route{"ssh_command", "core.sshcommand",
                            [](test::LibraryTest& test, const fs::path&, const std::string& program) {
                              set(test, {"remote.origin.url", "ssh://git.invalid/r.git"});
                              set(test, {"core.sshCommand", program});
                            }},
                      Route{"ssh_command_through_include_if", "core.sshcommand",
                            [](test::LibraryTest& test, const fs::path&, const std::string& program) {
                              set(test, {"remote.origin.url", "ssh://git.invalid/r.git"});
                              const fs::path git_dir = test.repo / ".git";
                              test.fixture.write_file(git_dir, "included", "[core]\n\tsshCommand = " + program + "\n");
                              set(test, {"includeIf.gitdir:" + git_dir.string() + ".path", "included"});
                            }},
                      Route{"upload_pack", "remote.origin.uploadpack",
                            [](test::LibraryTest& test, const fs::path&, const std::string& program) {
                              set(test, {"remote.origin.uploadpack", program});
                            }},
                      Route{"ext_remote_it_allows", "protocol.ext.allow",
                            [](test::LibraryTest& test, const fs::path&, const std::string& program) {
                              set(test, {"remote.origin.url", "ext::" + program});
                              set(test, {"protocol.ext.allow", "always"});
                            }}),
    [](const ::testing::TestParamInfo<Route>& route) { return route.param.name; });

class AutomaticFetchOfPlainRepository : public test::LibraryTest {};

// The user's own transport settings are theirs to use: the automatic fetch goes ahead, gets the
// remote's new commit and leaves the repository's submodules alone.
TEST_F(AutomaticFetchOfPlainRepository, FetchesUnderTheUsersOwnSettings) {
  write("a.txt", "one\n");
  commit_all("base");
  const fs::path remote = fixture.root() / "remote.git";
  fixture.git(fixture.root(), {"clone", "--quiet", "--bare", repo.string(), remote.string()});
  git({"remote", "add", "origin", remote.string()});
  const fs::path elsewhere = fixture.root() / "elsewhere";
  fixture.git(fixture.root(), {"clone", "--quiet", remote.string(), elsewhere.string()});
  fixture.write_file(elsewhere, "b.txt", "two\n");
  const std::string tip = fixture.commit_all(elsewhere, "two");
  fixture.git(elsewhere, {"push", "--quiet", "origin", "HEAD:main"});
  git({"config", "--global", "url." + remote.string() + ".insteadOf", "mirror:"});
  git({"config", "--global", "credential.helper", "cache"});

  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "Default" : "GitCliOnly");
    service.settings().set_backend_mode(mode);
    git({"update-ref", "-d", "refs/remotes/origin/main"});
    auto fetched = service.auto_fetch_remote({.repo_path = repo.string()});
    ASSERT_TRUE(fetched) << display_text(fetched.error());
    EXPECT_EQ(git({"rev-parse", "refs/remotes/origin/main"}).substr(0, 40), tip.substr(0, 40));
  }
}

}  // namespace
}  // namespace pelmor::git
