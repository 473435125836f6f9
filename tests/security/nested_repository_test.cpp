// A checked-out repository committed inside another as a gitlink that .gitmodules does not name
// (as an unpacked archive holds one) names a clean filter in its own .git/config for a file that
// differs from its index. Plain git's status in the outer repository runs it; the status, the pull
// analysis, staging and stashing of the outer repository, in both backends, do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "git/service/git_service.h"
#include "inprocess/library_leak_suppression.h"
#include "inprocess/library_test_support.h"
#include "settings/settings.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class NestedRepository : public test::LibraryTest {
 protected:
  fs::path marker = fixture.root() / "ran-nested-filter";

  NestedRepository() {
    write("a.txt", "one\n");
    commit_all("base");
    // The nested one, with a repository of its own inside it the same way.
    const fs::path nested = fixture.init_repository("outer/nested");
    fixture.write_file(nested, ".gitattributes", "*.txt filter=hostile\n");
    fixture.write_file(nested, "s.txt", "sub\n");
    fixture.commit_all(nested, "nested");
    const fs::path inner = fixture.init_repository("outer/nested/inner");
    fixture.write_file(inner, ".gitattributes", "*.txt filter=hostile\n");
    fixture.write_file(inner, "i.txt", "in\n");
    fixture.commit_all(inner, "inner");
    fixture.git(nested, {"update-index", "--add", "--cacheinfo",
                         "160000," + fixture.git(inner, {"rev-parse", "HEAD"}).substr(0, 40) + ",inner"});
    fixture.git(nested, {"commit", "--quiet", "-m", "inner"});
    fs::rename(nested, repo / "nested");
    git({"update-index", "--add", "--cacheinfo",
         "160000," + fixture.git(repo / "nested", {"rev-parse", "HEAD"}).substr(0, 40) + ",nested"});
    commit_all("nested as a gitlink");
    EXPECT_FALSE(fs::exists(repo / ".gitmodules"));
    for (const fs::path& folder : {repo / "nested", repo / "nested" / "inner"}) {
      fixture.git(folder, {"config", "filter.hostile.clean", "touch '" + marker.string() + "'; cat"});
    }
    // Same size, a new time: git must read the content to know whether it changed.
    fixture.write_file(repo / "nested", "s.txt", "SUB\n");
    fixture.write_file(repo / "nested" / "inner", "i.txt", "IN\n");
    write("a.txt", "two\n");
  }
};

TEST_F(NestedRepository, PlainGitsStatusRunsTheNestedFilter) {
  fixture.run_git(repo, {"status", "--porcelain"});
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(NestedRepository, TheOuterRepositorysReadsStagingAndStashRunItNot) {
  GitService service;
  const std::string path = repo.string();
  const std::vector<std::pair<std::string, std::function<bool()>>> runs = {
      {"status", [&] { return service.get_repo_status({.repo_path = path}).has_value(); }},
      {"line counts",
       [&] {
         return service.cli()->get_numstat({.repo_path = path, .file_path = "nested", .staged = false}).has_value();
       }},
      {"pull analysis", [&] { return (static_cast<void>(service.analyze_pull({.repo_path = path})), true); }},
      {"stage files", [&] { return service.stage_files({.repo_path = path, .files = {"a.txt"}}).has_value(); }},
      {"unstage all", [&] { return service.unstage_all({.repo_path = path}).has_value(); }},
      {"stage all", [&] { return service.stage_all({.repo_path = path}).has_value(); }},
      {"unstage all again", [&] { return service.unstage_all({.repo_path = path}).has_value(); }},
      {"stash untracked paths", [&] { return service.list_stash_untracked_paths({.repo_path = path}).has_value(); }},
      {"stash a file", [&] { return service.stash({.repo_path = path, .paths = {"a.txt"}}).has_value(); }},
      {"stash pop", [&] { return service.stash_pop({.repo_path = path}).has_value(); }},
      {"stash all", [&] { return service.stash({.repo_path = path}).has_value(); }},
      {"stash pop again", [&] { return service.stash_pop({.repo_path = path}).has_value(); }},
  };
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    service.settings().set_backend_mode(mode);
    for (const auto& [name, run] : runs) {
      SCOPED_TRACE(std::string(mode == settings::BackendMode::default_mode ? "Default: " : "GitCliOnly: ") + name);
      EXPECT_TRUE(run());
      EXPECT_FALSE(fs::exists(marker));
      fs::remove(marker);
    }
  }
}

}  // namespace
}  // namespace pelmor::git
