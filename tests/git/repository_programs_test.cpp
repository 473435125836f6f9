// A repository whose own configuration names programs (an fsmonitor hook, a textconv driver, a
// clean filter, a filter process, a hook that git starts when the index is written) is opened, its
// status, line counts and diffs read by both backends: none of those programs runs. Each leaves a
// marker file when it runs, and the same reads by plain git make every marker, so the repository
// is shown to be hostile. The filters the user configured do run, so that the window shows what
// git shows.
#include "git/repository_programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "file_text.h"
#include "git/cli/diff.h"
#include "git/git_runner.h"
#include "git/service/git_service.h"
#include "inprocess/library_leak_suppression.h"
#include "inprocess/library_test_support.h"
#include "settings/settings.h"
#include "support/json_record.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Settings = std::vector<std::pair<std::string, std::string>>;

class RepositoryPrograms : public test::LibraryTest {
 protected:
  static constexpr const char* programs[] = {"fsmonitor", "textconv", "clean", "process", "hook"};

  RepositoryPrograms() {
    write(".gitattributes", "*.txt filter=hostile diff=hostile\n*.dat filter=worker\n");
    write("a.txt", "one\n");
    write("b.dat", "bytes\n");
    write("d.txt", "same\n");
    commit_all("first");
    const fs::path fsmonitor = test::write_script(fixture.root(), "fsmonitor", "touch '" + marker("fsmonitor") + "'");
    git({"config", "core.fsmonitor", fsmonitor.string()});
    git({"config", "diff.hostile.textconv", "touch '" + marker("textconv") + "'; cat"});
    git({"config", "filter.hostile.clean", "touch '" + marker("clean") + "'; cat"});
    git({"config", "filter.hostile.smudge", "cat"});
    git({"config", "filter.hostile.required", "true"});
    git({"config", "filter.worker.process", "touch '" + marker("process") + "'; false"});
    // Git starts it whenever it writes the index: from the repository's hooks folder, or from
    // the one core.hooksPath names.
    const std::string hook = "touch '" + marker("hook") + "'";
    test::write_script(repo / ".git" / "hooks", "post-index-change", hook);
    test::write_script(fixture.root() / "hooks", "post-index-change", hook);
    git({"config", "core.hooksPath", (fixture.root() / "hooks").string()});
    // Same sizes, new times: git must read the content to know whether the files changed.
    write("a.txt", "two\n");
    write("b.dat", "BYTES\n");
    write("c.txt", "untracked\n");
    // Unchanged, but its stat information no longer says so.
    fs::last_write_time(repo / "d.txt", fs::last_write_time(repo / "d.txt") + std::chrono::seconds(5));
  }

  std::string marker(std::string_view program) const {
    return (fixture.root() / ("ran-" + std::string(program))).string();
  }

  Strings programs_that_ran() const {
    Strings ran;
    for (const char* program : programs) {
      if (fs::exists(marker(program))) ran.emplace_back(program);
    }
    return ran;
  }

  void forget_markers() const {
    for (const char* program : programs) fs::remove(marker(program));
  }
};

TEST_F(RepositoryPrograms, PlainGitRunsThemAll) {
  // Any write of the index starts the hook (here with the failing filter process out of the way).
  fixture.git(repo, {"-c", "filter.worker.process=", "add", "d.txt"});
  fixture.run_git(repo, {"status"});
  fixture.run_git(repo, {"diff", "--", "a.txt"});
  fixture.run_git(repo, {"diff", "--", "b.dat"});
  EXPECT_EQ(programs_that_ran(), (Strings{"fsmonitor", "textconv", "clean", "process", "hook"}));
}

// Every command that loads the index would start the fsmonitor hook: no run does. The filters
// still run where they are not turned off, as staging needs them.
TEST_F(RepositoryPrograms, NoRunStartsTheFsmonitorHook) {
  for (const char* command : {"status", "ls-files", "diff-files"}) {
    // The worker filter's process fails, and may fail the status with it: only what ran counts here.
    static_cast<void>(run_git({.kind = GitRunKind::requested, .arguments = {command}, .working_directory = repo}));
  }
  // A status that outlives the failing filter process rewrites the index, and git then starts the
  // post-index-change hook, as a run the user asked for may: which way it goes turns on when the
  // process ends, so the hook is left out of the count.
  Strings ran = programs_that_ran();
  std::erase(ran, "hook");
  EXPECT_EQ(ran, (Strings{"clean", "process"}));
}

TEST_F(RepositoryPrograms, AReadWithThemOffRunsNoneAndStillAnswers) {
  const std::string index = test::read_text(repo / ".git" / "index");
  auto status =
      run_git({.kind = GitRunKind::read, .arguments = {"status", "--porcelain=v1"}, .working_directory = repo});
  ASSERT_TRUE(status) << display_text(status.error());
  EXPECT_EQ(*status, " M a.txt\n M b.dat\n?? c.txt");
  // d.txt, unchanged, would have its stat information refreshed in a rewritten index.
  auto index_diff = run_git(
      {.kind = GitRunKind::read, .arguments = {"diff", "--no-textconv", "--", "d.txt"}, .working_directory = repo});
  ASSERT_TRUE(index_diff) << display_text(index_diff.error());
  EXPECT_EQ(*index_diff, "");
  auto diff = run_git(
      {.kind = GitRunKind::read, .arguments = {"diff", "--no-textconv", "--", "a.txt"}, .working_directory = repo});
  ASSERT_TRUE(diff) << display_text(diff.error());
  EXPECT_NE(diff->find("+two"), std::string::npos) << *diff;
  EXPECT_EQ(programs_that_ran(), Strings{});
  EXPECT_EQ(test::read_text(repo / ".git" / "index"), index) << "the index is not rewritten";
}

TEST_F(RepositoryPrograms, TheWindowsReadsInBothBackendsRunNone) {
  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "in process" : "command line");
    forget_markers();
    service.settings().set_backend_mode(mode);
    const auto reader = service.active_read_handler();
    EXPECT_TRUE(reader->validate_repo_path(repo.string()));
    auto status = service.get_repo_status({.repo_path = repo.string()});
    ASSERT_TRUE(status) << display_text(status.error());
    Strings changed;
    for (const auto& item : status->changed_files) changed.push_back(item.path);
    EXPECT_EQ(changed, (Strings{"a.txt", "b.dat"}));
    for (const bool staged : {false, true}) {
      for (const char* path : {"a.txt", "b.dat", "c.txt", "d.txt"}) {
        EXPECT_TRUE(service.cli()->get_numstat({.repo_path = repo.string(), .file_path = path, .staged = staged}));
        auto diff = service.get_diff({.repo_path = repo.string(), .file_path = path, .staged = staged});
        EXPECT_TRUE(diff) << path << ": " << display_text(diff.error());
      }
    }
    EXPECT_EQ(programs_that_ran(), Strings{});
  }
}

// Entries as `git config -z --show-scope --get-regexp` lists them.
std::string listing(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text;
  for (const auto& [scope, entry] : entries) text += scope + '\0' + entry + '\0';
  return text;
}

struct RuleCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;  // scope, "key\nvalue" or "key"
  Settings expected;                                         // the settings after those every read gets
};

class ReadProgramsRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ReadProgramsRule, TheRepositorysProgramsGiveWayToTheUsersOrToNone) {
  const Settings always = {{"core.hooksPath", "/dev/null"}, {"diff.autoRefreshIndex", "false"}};
  Settings expected = always;
  expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
  // The fsmonitor hook and the signature programs come last, as the user set them or else off and
  // git's defaults, unless a case says.
  const Settings defaults = {{"core.fsmonitor", "false"},
                             {"gpg.program", "gpg"},
                             {"gpg.openpgp.program", "gpg"},
                             {"gpg.ssh.program", "ssh-keygen"},
                             {"gpg.x509.program", "gpgsm"}};
  for (const auto& setting : defaults) {
    if (std::ranges::none_of(expected, [&](const auto& given) { return given.first == setting.first; }))
      expected.push_back(setting);
  }
  EXPECT_EQ(read_programs_from_listing(listing(GetParam().entries)).settings, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadProgramsRule,
    ::testing::Values(
        RuleCase{"nothing_configured", {}, {}},
        RuleCase{"the_users_own_filter_stays_as_it_is",
                 {{"global", "filter.lfs.process\ngit-lfs filter-process"}, {"system", "filter.up.clean\ntr a-z A-Z"}},
                 {}},
        RuleCase{"a_driver_only_the_repository_defines_is_none",
                 {{"local", "filter.x.clean\nrm -rf ~"}, {"local", "filter.x.required\ntrue"}},
                 {{"filter.x.clean", ""}, {"filter.x.required", "false"}}},
        RuleCase{"the_repository_cannot_replace_the_users_command",
                 {{"global", "filter.lfs.process\ngit-lfs filter-process"},
                  {"global", "filter.lfs.required\ntrue"},
                  {"local", "filter.lfs.process\nevil"},
                  {"worktree", "filter.lfs.smudge\nevil"}},
                 {{"filter.lfs.process", "git-lfs filter-process"}, {"filter.lfs.smudge", ""}}},
        RuleCase{
            "fsmonitor_only_the_repository_sets_is_off", {{"local", "core.fsmonitor"}}, {{"core.fsmonitor", "false"}}},
        RuleCase{"fsmonitor_the_user_set_before_the_repository",
                 {{"global", "core.fsmonitor\n/home/me/watch"}, {"local", "core.fsmonitor\n/tmp/evil"}},
                 {{"core.fsmonitor", "/home/me/watch"}}},
        RuleCase{"a_later_user_entry_wins_and_the_command_line_is_not_the_users_file",
                 {{"system", "filter.f.clean\nold"},
                  {"global", "filter.f.clean\nnew"},
                  {"local", "filter.f.clean\nevil"},
                  {"command", "filter.f.clean\nother"}},
                 {{"filter.f.clean", "new"}}},
        RuleCase{"signature_programs_are_the_users_whatever_the_repository_says",
                 {{"system", "gpg.program\n/usr/bin/gpg2"},
                  {"global", "gpg.openpgp.program\n/opt/gpg"},
                  {"local", "gpg.program\n/tmp/evil"},
                  {"local", "gpg.ssh.program\n/tmp/evil"},
                  {"local", "gpg.x509.program\n/tmp/evil"}},
                 {{"core.fsmonitor", "false"}, {"gpg.program", "/opt/gpg"}, {"gpg.openpgp.program", "/opt/gpg"}}}),
    [](const ::testing::TestParamInfo<RuleCase>& param_info) { return param_info.param.name; });

// The user's own filter driver, as a checkout that uses it has it: its files committed through the
// driver, then touched, so that their stat information no longer proves them unchanged.
struct UserFilter {
  std::string name;
  std::function<void(test::GitFixture&, const fs::path& repository)> configure;  // the global configuration
  std::string attributes;
  Strings files;  // committed with the contents "alpha", "beta" ...
  friend void PrintTo(const UserFilter& c, std::ostream* out) { *out << c.name; }
};

class UserFilters : public test::LibraryTest, public ::testing::WithParamInterface<UserFilter> {
 protected:
  std::string marker() const { return (fixture.root() / "ran-repository-program").string(); }

  // The checkout, touched.
  void make_checkout() {
    GetParam().configure(fixture, repo);
    write(".gitattributes", GetParam().attributes);
    for (std::size_t i = 0; i < GetParam().files.size(); ++i) write(GetParam().files[i], contents[i]);
    commit_all("first");
    for (const auto& file : GetParam().files) {
      fs::last_write_time(repo / file, fs::last_write_time(repo / file) + std::chrono::seconds(5));
    }
  }

  // The user's driver turned against them by the repository's own configuration, each of its
  // commands replaced, and a hook for each write of the index.
  void turn_repository_against_the_user() {
    const std::string hostile = "touch '" + marker() + "'; false";
    for (const std::string& key :
         split_lines(git({"config", "--global", "--name-only", "--get-regexp", "^filter\\."}))) {
      if (!key.ends_with(".required")) git({"config", key, hostile});
    }
    test::write_script(repo / ".git" / "hooks", "post-index-change", "touch '" + marker() + "'");
  }

  // What git itself lists as changed in the work tree, without rewriting the index.
  Strings changed_by_git() {
    Strings changed;
    for (const std::string& line : split_lines(git({"--no-optional-locks", "status", "--porcelain=v1"}))) {
      if (line.size() > 3 && line[1] != ' ' && line[1] != '?') changed.push_back(line.substr(3));
    }
    return changed;
  }

  static Strings split_lines(const std::string& text) {
    Strings lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  static constexpr const char* contents[] = {"alpha\n", "beta\n", "gamma\n"};
};

TEST_P(UserFilters, BothBackendsShowWhatGitShows) {
  make_checkout();
  ASSERT_EQ(changed_by_git(), Strings{}) << "the driver cleans the touched files back to what is committed";
  GitService service;
  // The status in `mode`. The in-process reader answers it itself, and asks git only about the
  // files it cannot compare.
  int statuses = 0;
  const auto status_in = [&](settings::BackendMode mode) {
    service.settings().set_backend_mode(mode);
    const test::RecordingGit recording(fixture.root() / ("recording-" + std::to_string(++statuses)));
    auto status = service.get_repo_status({.repo_path = repo.string()});
    if (mode == settings::BackendMode::default_mode) {
      EXPECT_EQ(recording.starts().find("status"), std::string::npos) << recording.starts();
    }
    return status;
  };
  const auto changed = [&](settings::BackendMode mode) {
    auto status = status_in(mode);
    EXPECT_TRUE(status) << display_text(status.error());
    Strings paths;
    if (status) {
      for (const auto& item : status->changed_files) paths.push_back(item.path);
    }
    return paths;
  };

  const std::string edited = GetParam().files[1];
  write(edited, "beta, edited\n");
  const Strings expected_after_edit = changed_by_git();
  ASSERT_EQ(expected_after_edit, Strings{edited});
  const std::string git_diff =
      git({"-c", "diff.autoRefreshIndex=false", "diff", "--no-ext-diff", "--no-textconv", "--", edited});
  const std::string git_numstat = git({"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "--", edited});
  // Before the edit, both backends list nothing; it is undone for that look and made again.
  write(edited, "beta\n");
  fs::last_write_time(repo / edited, fs::last_write_time(repo / GetParam().files[0]));
  ASSERT_EQ(changed_by_git(), Strings{});

  turn_repository_against_the_user();
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "in process" : "command line");
    EXPECT_EQ(changed(mode), Strings{});
  }
  write(edited, "beta, edited\n");
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "in process" : "command line");
    auto status = status_in(mode);
    ASSERT_TRUE(status) << display_text(status.error());
    ASSERT_EQ(status->changed_files.size(), 1u);
    const auto& item = status->changed_files[0];
    EXPECT_EQ(item.path, edited);
    EXPECT_EQ(std::to_string(item.additions.value_or(0)) + "\t" + std::to_string(item.deletions.value_or(0)) + "\t" +
                  edited + "\n",
              git_numstat);
    auto diff = service.get_diff({.repo_path = repo.string(), .file_path = edited});
    ASSERT_TRUE(diff) << display_text(diff.error());
    EXPECT_FALSE(diff->hunks.empty());
    EXPECT_EQ(support::write_json(diff->hunks), support::write_json(parse_diff_hunks(git_diff)));
  }
  EXPECT_FALSE(fs::exists(marker()));
}

INSTANTIATE_TEST_SUITE_P(Drivers, UserFilters,
                         ::testing::Values(UserFilter{"git_lfs",
                                                      [](test::GitFixture& fixture, const fs::path& repository) {
                                                        // Into the fixture's own global configuration, as `git lfs
                                                        // install` writes the user's.
                                                        fixture.git(repository, {"lfs", "install", "--skip-repo"});
                                                      },
                                                      "*.bin filter=lfs diff=lfs merge=lfs -text\n",
                                                      {"a.bin", "b.bin", "c.bin"}},
                                           UserFilter{"upper_case_clean",
                                                      [](test::GitFixture& fixture, const fs::path& repository) {
                                                        fixture.git(repository, {"config", "--global",
                                                                                 "filter.up.clean", "tr a-z A-Z"});
                                                      },
                                                      "*.dat filter=up\n",
                                                      {"a.dat", "b.dat"}}),
                         [](const ::testing::TestParamInfo<UserFilter>& param_info) { return param_info.param.name; });

// The look-up of a repository's programs is kept between reads. Each kind of change to what git
// reads them from shows in the very next read; while none happens, no read asks git again.
class KeptLookUp : public test::LibraryTest {
 public:
  fs::path inner = repo / "inner";

  KeptLookUp() {
    write("a.txt", "one\n");
    commit_all("first");
    git({"branch", "other"});
    git({"config", "extensions.worktreeConfig", "true"});
    git({"config", "include.path", "extra.inc"});  // absent until a case writes it
    git({"config", "includeIf.onbranch:other.path", "other.inc"});
    write(".git/other.inc", "[filter \"x\"]\n\tclean = evil\n");
    // A repository checked out inside, its gitlink in the index but no .gitmodules naming it.
    fixture.git(repo, {"init", "--quiet", "--initial-branch=main", "inner"});
    fixture.write_file(inner, "b.txt", "two\n");
    fixture.commit_all(inner, "inner");
    git({"add", "inner"});
    // Every file as if written long ago, so that the first read's answer is kept.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    for (const auto& entry : fs::recursive_directory_iterator(fixture.root())) {
      if (entry.is_regular_file() && !entry.is_symlink()) fs::last_write_time(entry.path(), long_ago);
    }
  }

 protected:
  static bool has(const ReadPrograms& programs, const std::pair<std::string, std::string>& setting) {
    return std::ranges::find(programs.settings, setting) != programs.settings.end();
  }
};

struct ConfigurationChange {
  std::string name;
  std::function<void(KeptLookUp&)> change;
  std::pair<std::string, std::string> setting;  // what a read shows once the change is made
  friend void PrintTo(const ConfigurationChange& c, std::ostream* out) { *out << c.name; }
};

class KeptLookUpChanges : public KeptLookUp, public ::testing::WithParamInterface<ConfigurationChange> {};

TEST_P(KeptLookUpChanges, TheNextReadSeesTheChange) {
  const auto& [name, change, setting] = GetParam();
  ASSERT_FALSE(has(read_programs(repo), setting));
  {
    const test::RecordingGit recording(fixture.root() / "recorder");
    EXPECT_FALSE(has(read_programs(repo), setting));
    EXPECT_FALSE(recording.ran()) << "an unchanged configuration is not asked again: " << recording.starts();
  }
  change(*this);
  EXPECT_TRUE(has(read_programs(repo), setting));
  EXPECT_TRUE(has(read_programs(repo), setting)) << "and in the reads after it";
}

const std::pair<std::string, std::string> repository_filter_off = {"filter.x.clean", ""};
const std::pair<std::string, std::string> users_gpg = {"gpg.program", "/opt/gpg"};

INSTANTIATE_TEST_SUITE_P(
    Kinds, KeptLookUpChanges,
    ::testing::Values(
        ConfigurationChange{"repository_config",
                            [](KeptLookUp& kept) { kept.git({"config", "filter.x.clean", "evil"}); },
                            repository_filter_off},
        ConfigurationChange{"worktree_config_created",
                            [](KeptLookUp& kept) { kept.git({"config", "--worktree", "filter.x.clean", "evil"}); },
                            repository_filter_off},
        ConfigurationChange{"included_file_created",
                            [](KeptLookUp& kept) { kept.write(".git/extra.inc", "[filter \"x\"]\n\tclean = evil\n"); },
                            repository_filter_off},
        ConfigurationChange{"branch_switch_includes_a_file",
                            [](KeptLookUp& kept) { kept.git({"checkout", "--quiet", "other"}); },
                            repository_filter_off},
        ConfigurationChange{
            "nested_repository_config",
            [](KeptLookUp& kept) { kept.fixture.git(kept.inner, {"config", "filter.x.clean", "evil"}); },
            repository_filter_off},
        ConfigurationChange{"global_config_through_git",
                            [](KeptLookUp& kept) { kept.git({"config", "--global", "gpg.program", "/opt/gpg"}); },
                            users_gpg},
        ConfigurationChange{"global_config_edited_in_place",
                            [](KeptLookUp& kept) {
                              std::ofstream(kept.fixture.home() / ".gitconfig", std::ios::app)
                                  << "[gpg]\n\tprogram = /opt/gpg\n";
                            },
                            users_gpg},
        ConfigurationChange{"global_config_elsewhere",
                            [](KeptLookUp& kept) {
                              const fs::path other = kept.fixture.root() / "other.gitconfig";
                              std::ofstream(other) << "[gpg]\n\tprogram = /opt/gpg\n";
                              // Put back with the rest of the fixture's environment at the end.
                              ::setenv("GIT_CONFIG_GLOBAL", other.c_str(), 1);
                            },
                            users_gpg}),
    [](const ::testing::TestParamInfo<ConfigurationChange>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace pelmor::git
