/*
 * Checks how GixGitHandler divides work between the library and the command line handler it is
 * built with. The earlier tests use a real command line: they compare replies from both sides,
 * read the backend_used label, and use RecordingGit to see whether a git process started. "gix"
 * marks the library's own work, "git-cli" the command line's, and "gix+cli-fallback" command line
 * work that was relabelled on the way back. The last part swaps in a command line that just
 * records calls, then runs the operations listed in git_operations.def through the handler, so
 * that the list's in-process column is held against real behaviour.
 */
#include "git/inprocess/gix_git_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "git/inprocess/delegation.h"
#include "git/operation_list.h"
#include "library_leak_suppression.h"
#include "library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class InProcessHandler : public test::LibraryTest {
 public:
  // The handler owns a command line of its own; the fixture's command_line gives the reference
  // answers.
  GixGitHandler handler{std::make_shared<const CliGitHandler>()};
};

// The error as the window shows it, and whether it is the library's.
struct ShownError {
  bool from_library = false;
  std::string text;
};

// A success comes back as the default value, false with an empty text. from_library is true only
// when the error holds the RepositoryLibrary alternative.
template <class Reply>
ShownError shown(const std::expected<Reply, GitError>& result) {
  if (result) return {};
  return {std::holds_alternative<GitError::RepositoryLibrary>(result.error().value), display_text(result.error())};
}

// The operations differ in request and reply types. Wrapping each in a function that returns
// ShownError lets one parameterised test run them all, and PrintTo makes a failure show the
// operation's name.
struct GuardedCall {
  std::string name;
  std::function<ShownError(const GixGitHandler&, const std::string&)> call;
  friend void PrintTo(const GuardedCall& call, std::ostream* out) { *out << call.name; }
};

class InProcessGuardedOutsideRepository : public InProcessHandler, public ::testing::WithParamInterface<GuardedCall> {};

TEST_P(InProcessGuardedOutsideRepository, FailsWithTheLibraryErrorBeforeGitStarts) {
  const fs::path folder = outside();
  test::RecordingGit recording(fixture.root() / "bin");
  // The space and the newline around the path must not change the outcome.
  const ShownError error = GetParam().call(handler, " " + folder.string() + "\n");

  EXPECT_TRUE(error.from_library) << error.text;
  // The summary, then the library's own words, naming no library.
  const std::size_t line_break = error.text.find('\n');
  ASSERT_NE(line_break, std::string::npos) << error.text;
  EXPECT_EQ(error.text.substr(0, line_break), "The repository state blocks this operation.");
  EXPECT_TRUE(error.text.substr(line_break + 1).starts_with("could not find repository from ")) << error.text;
  // Exactly one line break is allowed: the summary, then a single line from the library.
  EXPECT_EQ(error.text.find('\n', line_break + 1), std::string::npos) << error.text;
  EXPECT_FALSE(recording.ran()) << recording.starts();
}

// The requests are filled in just enough to be made; stage_hunk, for one, names no hunk. That is
// sufficient because the repository check has to fail before the rest of the request matters.
INSTANTIATE_TEST_SUITE_P(
    Operations, InProcessGuardedOutsideRepository,
    ::testing::Values(
        GuardedCall{"stage_hunk",
                    [](const GixGitHandler& h, const std::string& path) {
                      return shown(h.stage_hunk({.repo_path = path, .file_path = "a.txt"}));
                    }},
        GuardedCall{"stash_list", [](const GixGitHandler& h,
                                     const std::string& path) { return shown(h.stash_list({.repo_path = path})); }},
        GuardedCall{"get_diff",
                    [](const GixGitHandler& h, const std::string& path) {
                      return shown(h.get_diff({.repo_path = path, .file_path = "a.txt"}));
                    }},
        GuardedCall{"get_commit_files",
                    [](const GixGitHandler& h, const std::string& path) {
                      return shown(h.get_commit_files({.repo_path = path, .commit_hash = "HEAD"}));
                    }},
        GuardedCall{"push_changes", [](const GixGitHandler& h,
                                       const std::string& path) { return shown(h.push_changes({.repo_path = path})); }},
        GuardedCall{"analyze_pull", [](const GixGitHandler& h,
                                       const std::string& path) { return shown(h.analyze_pull({.repo_path = path})); }},
        GuardedCall{"list_stash_untracked_paths",
                    [](const GixGitHandler& h, const std::string& path) {
                      return shown(h.list_stash_untracked_paths({.repo_path = path}));
                    }},
        GuardedCall{"validate_repo_path", [](const GixGitHandler& h, const std::string& path) {
                      return shown(h.validate_repo_path(path));
                    }}));

TEST_F(InProcessHandler, OperationsWithoutTheCheckAnswerWithTheCommandLinesOwnError) {
  const std::string folder = outside().string();
  // These operations make no repository check in process, so the error must be the command line's
  // own, word for word, even though the folder is in no repository.
  const ShownError remote = shown(handler.add_remote({.repo_path = folder, .name = "origin", .url = "/x"}));
  EXPECT_FALSE(remote.from_library);
  EXPECT_EQ(remote.text, shown(command_line.add_remote({.repo_path = folder, .name = "origin", .url = "/x"})).text);

  const SetIdentityRequest identity{.repo_path = folder, .name = "Someone"};
  const ShownError set = shown(handler.set_identity(identity));
  EXPECT_FALSE(set.from_library);
  EXPECT_EQ(set.text, shown(command_line.set_identity(identity)).text);
}

TEST_F(InProcessHandler, GuardedWorkIsTheCommandLinesWithOnlyTheLabelChanged) {
  write("a.txt", "one\n");
  commit_all("first");
  write("a.txt", "two\n");
  const std::string path = "  " + repo.string() + " ";  // reaches the command line untrimmed

  auto in_process = handler.stage_all({.repo_path = path});
  ASSERT_TRUE(in_process) << display_text(in_process.error());
  // Unstages the change but keeps "two" in the working file, so the second stage_all starts from
  // the same state as the first.
  git({"reset", "--quiet"});
  auto through_git = command_line.stage_all({.repo_path = path});
  ASSERT_TRUE(through_git) << display_text(through_git.error());

  EXPECT_EQ(in_process->backend_used, "gix+cli-fallback");
  EXPECT_EQ(through_git->backend_used, "git-cli");
  // With the labels made equal, the comparison below covers all the other fields of the reply.
  in_process->backend_used = through_git->backend_used;
  EXPECT_EQ(*in_process, *through_git);
}

TEST_F(InProcessHandler, GuardedReadsKeepTheCommandLinesReply) {
  write("a.txt", "one\n");
  commit_all("first");
  write("a.txt", "two\n");
  auto in_process = handler.get_diff({.repo_path = repo.string(), .file_path = "a.txt"});
  auto through_git = command_line.get_diff({.repo_path = repo.string(), .file_path = "a.txt"});
  ASSERT_TRUE(in_process && through_git);
  // No label is evened out first, unlike for stage_all: a guarded read has to come back exactly as
  // the command line gave it.
  EXPECT_EQ(support::write_json(*in_process), support::write_json(*through_git));
}

TEST_F(InProcessHandler, SettingTheIdentityIsMarkedAsTheCommandLinesWork) {
  write("a.txt", "one\n");
  commit_all("first");
  auto result = handler.set_identity({.repo_path = repo.string(), .name = "Someone Else"});
  ASSERT_TRUE(result) << display_text(result.error());
  EXPECT_EQ(result->backend_used, "gix+cli-fallback");
  // --local reads the repository's own settings, so a name set at user level cannot satisfy this
  // check.
  EXPECT_EQ(git({"config", "--local", "user.name"}), "Someone Else\n");
}

// Calls the helper directly, with lambdas standing in for the command line. The request is left
// empty because relabelling, unlike guarding, does not require a repository. OperationResult and
// PushResult show that it works across reply types that carry backend_used, and the last case that
// an error passes through unchanged.
TEST(InProcessRelabelling, ReplacesOnlyTheLabelOfASuccessAndLeavesFailuresAlone) {
  const RepoRequest request;
  auto success = inprocess::relabelled(request, [] {
    return std::expected<OperationResult, GitError>(OperationResult{.message = "done", .backend_used = "git-cli"});
  });
  ASSERT_TRUE(success);
  EXPECT_EQ(*success, (OperationResult{.message = "done", .backend_used = "gix+cli-fallback"}));

  auto pushed = inprocess::relabelled(
      request, [] { return std::expected<PushResult, GitError>(PushResult{.backend_used = "git-cli"}); });
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->backend_used, "gix+cli-fallback");

  auto failure = inprocess::relabelled(
      request, [] { return std::expected<OperationResult, GitError>(std::unexpected(invalid_input("no"))); });
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error(), invalid_input("no"));
}

// The counterpart of the relabelling test: guarding alone needs a real repository to let the work
// run, and then leaves the label as it was.
TEST_F(InProcessHandler, GuardedWorkWithoutTheMarkKeepsTheCommandLinesLabel) {
  auto kept = inprocess::guarded(RepoRequest{.repo_path = repo.string()}, [] {
    return std::expected<OperationResult, GitError>(OperationResult{.message = "done", .backend_used = "git-cli"});
  });
  ASSERT_TRUE(kept) << display_text(kept.error());
  EXPECT_EQ(kept->backend_used, "git-cli");
}

TEST_F(InProcessHandler, ValidationNamesTheTopFolderOfTheRepository) {
  write("deep/er/a.txt", "one\n");
  commit_all("first");
  const std::string top = fs::canonical(repo).string();
  // The path lies two levels below the top and ends in whitespace, yet the answer names the top
  // folder. The expected path goes through fs::canonical because the reply holds the resolved
  // path, which differs if the test folder is reached through a symbolic link.
  auto opened = handler.validate_repo_path((repo / "deep" / "er").string() + " \n");
  ASSERT_TRUE(opened) << display_text(opened.error());
  EXPECT_EQ(*opened, (OperationResult{.message = "Opened repository " + top, .repo_path = top, .backend_used = "gix"}));
}

// A repository deleted since it was listed: both backends tell it the same way, in words the
// window recognises, rather than the library's failure to resolve a path.
TEST_F(InProcessHandler, ValidationOfAFolderThatIsGoneSaysSoLikeTheCommandLine) {
  const fs::path gone = fixture.root() / "deleted-repository";
  const ShownError in_process = shown(handler.validate_repo_path(gone.string()));
  EXPECT_FALSE(in_process.from_library) << in_process.text;
  EXPECT_EQ(in_process.text, "Invalid input: Repository path does not exist: " + gone.string());
  EXPECT_EQ(in_process.text, shown(command_line.validate_repo_path(gone.string())).text);
}

// A bare repository has no working folder, so the Git directory itself is the path to report.
TEST_F(InProcessHandler, ValidationOfABareRepositoryNamesItsGitDirectory) {
  const fs::path bare = fixture.root() / "bare.git";
  fixture.git(fixture.root(), {"init", "--quiet", "--bare", bare.string()});
  auto opened = handler.validate_repo_path(bare.string());
  ASSERT_TRUE(opened) << display_text(opened.error());
  EXPECT_EQ(opened->repo_path, fs::canonical(bare).string());
}

TEST_F(InProcessHandler, ValidationRefusesABrokenHead) {
  write("a.txt", "one\n");
  commit_all("first");
  // HEAD still names refs/heads/main, but the emptied file holds no commit id, so the ref cannot
  // be resolved.
  write(".git/refs/heads/main", "");  // as an interrupted clone leaves it
  auto opened = handler.validate_repo_path(repo.string());
  ASSERT_FALSE(opened);
  EXPECT_EQ(display_text(opened.error()),
            "Invalid input: This repository has a broken HEAD ref - the clone was likely interrupted. Delete the "
            "directory and re-clone.");
}

TEST_F(InProcessHandler, TheConfiguredDiffToolIsTheUsersFromTheLibrarysConfigurationWithoutGit) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> answer;
  };
  // An empty value counts as no tool, while " meld " keeps its spaces: this setting is not trimmed
  // as paths are.
  for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"", std::nullopt}, Case{" meld ", " meld "}}) {
    fixture.run_git(repo, {"config", "--global", "--unset-all", "diff.tool"});
    if (c.value) git({"config", "--global", "diff.tool", *c.value});
    // Built anew in each round after the config commands, so that what it records is the handler's
    // doing.
    test::RecordingGit recording(fixture.root() / "bin");
    auto tool = handler.get_configured_diff_tool({.repo_path = repo.string()});
    ASSERT_TRUE(tool) << display_text(tool.error());
    EXPECT_EQ(*tool, c.answer) << c.value.value_or("(unset)");
    EXPECT_FALSE(recording.ran());
  }
  // The repository's own value names no tool; over the user's, the user's stays.
  git({"config", "diff.tool", "hostile"});
  // In the first round just the repository sets a tool and the answer is nullopt. In the second
  // the answer is "vimdiff", although an ordinary git lookup would let the repository's "hostile"
  // override the user's value. Both backends are held to this.
  for (const std::optional<std::string>& user : {std::optional<std::string>(), std::optional<std::string>("vimdiff")}) {
    fixture.run_git(repo, {"config", "--global", "--unset-all", "diff.tool"});
    if (user) git({"config", "--global", "diff.tool", *user});
    auto tool = handler.get_configured_diff_tool({.repo_path = repo.string()});
    ASSERT_TRUE(tool);
    EXPECT_EQ(*tool, user);
    EXPECT_EQ(command_line.get_configured_diff_tool({.repo_path = repo.string()}).value(), user);
  }
}

TEST_F(InProcessHandler, TheDiffToolOfAFolderOutsideAnyRepositoryIsAskedOfGit) {
  const RepoRequest request{.repo_path = outside().string()};
  test::RecordingGit recording(fixture.root() / "bin");
  auto tool = handler.get_configured_diff_tool(request);
  // Asked before the direct call below, which could start git as well. After that either outcome
  // is accepted, success or error, as long as both sides agree.
  EXPECT_TRUE(recording.ran());
  auto through_git = command_line.get_configured_diff_tool(request);
  ASSERT_EQ(tool.has_value(), through_git.has_value());
  if (tool) {
    EXPECT_EQ(*tool, *through_git);
  } else {
    EXPECT_EQ(display_text(tool.error()), display_text(through_git.error()));
  }
}

class InProcessClone : public InProcessHandler {
 public:
  // Commits one file, so that a test can tell a completed checkout from a folder that was merely
  // created.
  fs::path source() {
    write("a.txt", "one\n");
    commit_all("first");
    return repo;
  }
};

TEST_F(InProcessClone, WithoutABranchTheLibraryClonesIntoAnEmptyFolder) {
  const fs::path from = source();
  const fs::path into = fixture.root() / "empty";
  fs::create_directories(into);
  test::RecordingGit recording(fixture.root() / "bin");
  auto cloned =
      handler.clone_repo({.repo_url = " " + from.string() + " ", .destination = into.string() + "\t", .branch = "   "});
  ASSERT_TRUE(cloned) << display_text(cloned.error());
  EXPECT_FALSE(recording.ran());
  EXPECT_EQ(*cloned, (OperationResult{.message = "Cloned repository to " + into.string(),
                                      .output = "Clone completed using gix",
                                      .repo_path = into.string(),
                                      .backend_used = "gix"}));
  EXPECT_TRUE(fs::exists(into / "a.txt"));
}

TEST_F(InProcessClone, IntoAFolderThatHoldsFilesItMakesOneNamedAfterTheRepository) {
  const fs::path from = source();
  const fs::path into = fixture.root() / "full";
  fixture.write_file(into, "other.txt", "x");
  auto cloned = handler.clone_repo({.repo_url = from.string(), .destination = into.string()});
  ASSERT_TRUE(cloned) << display_text(cloned.error());
  // The folder already holds other.txt, so it becomes the parent, and the clone takes the last
  // part of the source path: "full" turns into "full/repo".
  EXPECT_EQ(cloned->repo_path, (into / "repo").string());
  EXPECT_TRUE(fs::exists(into / "repo" / "a.txt"));
}

TEST_F(InProcessClone, AFailedCloneLeavesNoFolderBehind) {
  const fs::path into = fixture.root() / "new";
  // The source does not exist, and neither does the destination beforehand, so a folder found
  // afterwards would be a leftover of the failed clone.
  auto cloned = handler.clone_repo({.repo_url = (fixture.root() / "missing").string(), .destination = into.string()});
  ASSERT_FALSE(cloned);
  EXPECT_TRUE(std::holds_alternative<GitError::RepositoryLibrary>(cloned.error().value))
      << display_text(cloned.error());
  EXPECT_FALSE(fs::exists(into));
}

TEST_F(InProcessClone, ABranchIsTheCommandLinesClone) {
  const fs::path from = source();
  const fs::path into = fixture.root() / "b";
  auto cloned = handler.clone_repo({.repo_url = from.string(), .destination = into.string(), .branch = " main "});
  ASSERT_TRUE(cloned) << display_text(cloned.error());
  // The label stays "git-cli": a clone with a branch is handed over whole and not relabelled. The
  // spaces around "main" must not reach git as part of the branch name, or the checkout below
  // would not be on main.
  EXPECT_EQ(cloned->backend_used, "git-cli");
  EXPECT_EQ(cloned->repo_path, into.string());
  EXPECT_EQ(fixture.git(into, {"branch", "--show-current"}), "main\n");
}

// A command line that succeeds at everything, its replies marked as its own where they carry a
// mark, and records which operations reached it.
class AnsweringCommandLine final : public GitOperationHandler {
 public:
  const Strings& calls() const { return calls_; }

// Expands to one override per entry of the list. Each notes its own name and answers with a
// default reply, so a new entry in the list is covered here without an edit.
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument) const override {      \
    calls_.emplace_back(#name);                                       \
    return answer<Reply>();                                           \
  }
#include "git/git_operations.def"

 private:
  template <class Reply>
  static Reply answer() {
    Reply reply{};
    // Not all replies carry a label. Because Reply is a template parameter, the assignment is
    // dropped at compile time for those without the field.
    if constexpr (requires { reply.backend_used; }) reply.backend_used = "git-cli";
    return reply;
  }

  // Mutable because the overrides are const and still have to record the call.
  mutable Strings calls_;
};

// What an operation answered, as far as the handing on shows.
struct Outcome {
  bool succeeded = false;
  bool from_library = false;                // the library's error
  std::optional<std::string> backend_used;  // the mark of a reply that carries one
};

struct ListedOperation {
  std::string name;
  InProcessHandling handling;
  // Calls the operation with a request for the repository at `path` and nothing else filled in.
  std::function<Outcome(const GixGitHandler&, const std::string&)> call;
  friend void PrintTo(const ListedOperation& operation, std::ostream* out) { *out << operation.name; }
};

// A string_view argument points into `path`, so the string must outlive the call made with it.
// Other arguments may be const references, hence remove_cvref_t to get a type that can be created
// and filled in. A request without a repo_path field stays at its defaults.
template <class Argument>
auto request_for(const std::string& path) {
  if constexpr (std::is_same_v<Argument, std::string_view>) {
    return std::string_view(path);
  } else {
    std::remove_cvref_t<Argument> request{};
    if constexpr (requires { request.repo_path; }) request.repo_path = path;
    return request;
  }
}

// Reduces any reply to the few facts the tests compare. backend_used stays nullopt both for a
// failure and for a reply type without a label, so check `succeeded` to tell them apart.
template <class Reply>
Outcome outcome(const std::expected<Reply, GitError>& result) {
  if (!result) return {.from_library = std::holds_alternative<GitError::RepositoryLibrary>(result.error().value)};
  Outcome seen{.succeeded = true};
  if constexpr (requires { result->backend_used; }) seen.backend_used = result->backend_used;
  return seen;
}

std::vector<ListedOperation> listed_operations() {
  std::vector<ListedOperation> operations;
// The same list with another macro body: each entry becomes a row of data. `inprocess` and `name`
// are macro parameters, so InProcessHandling::inprocess and handler.name turn into that entry's
// handling and its method.
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply)                                   \
  operations.push_back(                                                                                 \
      {#name, InProcessHandling::inprocess, [](const GixGitHandler& handler, const std::string& path) { \
         return outcome(handler.name(request_for<Argument>(path)));                                     \
       }});
#include "git/git_operations.def"
  return operations;
}

// The operations the backend hands on in every case: the readers hand a path outside any
// repository on or refuse it, each in its own way.
std::vector<ListedOperation> handed_on_operations() {
  std::vector<ListedOperation> operations = listed_operations();
  // What remains is guarded, relabelled, both or neither, and for these the outcome outside a
  // repository follows from the handling alone.
  std::erase_if(operations,
                [](const ListedOperation& operation) { return operation.handling == InProcessHandling::read; });
  return operations;
}

// Guarding and relabelling are separate questions, and guarded_relabelled answers yes to both.
// Guarding decides whether the call gets through at all; relabelling decides the label on the
// reply.
bool is_guarded(InProcessHandling handling) {
  return handling == InProcessHandling::guarded || handling == InProcessHandling::guarded_relabelled;
}
bool is_relabelled(InProcessHandling handling) {
  return handling == InProcessHandling::relabelled || handling == InProcessHandling::guarded_relabelled;
}

// The in-process column of the operation list, against what the backend does with the command
// line it is handed.
class HandingOn : public test::LibraryTest, public ::testing::WithParamInterface<ListedOperation> {
 public:
  // Must be declared before `handler`: members are initialised in this order, and the handler is
  // built from this pointer. The test keeps its share so that it can look at the recorded calls
  // afterwards.
  std::shared_ptr<AnsweringCommandLine> answering = std::make_shared<AnsweringCommandLine>();
  GixGitHandler handler{answering};
};
// Two empty classes, because the suites take different parameters: the whole list inside a
// repository, and the list without the readers outside one.
class HandingOnInARepository : public HandingOn {};
class HandingOnOutsideAnyRepository : public HandingOn {};

TEST_P(HandingOnInARepository, OnlyWhatItDoesNotReadReachesTheCommandLine) {
  write("a.txt", "one\n");
  commit_all("first");
  const ListedOperation& operation = GetParam();
  const Outcome answered = operation.call(handler, repo.string());
  // The outcome of a read is not checked, since a request with nothing but a path may well be
  // refused. What counts is that the command line was left alone.
  if (operation.handling == InProcessHandling::read) {
    EXPECT_TRUE(answering->calls().empty()) << "read in process, yet handed on";
    return;
  }
  // Exactly one call, under the same name: an operation that also asked the command line for
  // something else would fail here.
  EXPECT_EQ(answering->calls(), Strings{operation.name});
  EXPECT_TRUE(answered.succeeded);
  if (answered.backend_used) {
    // The recording command line labels its replies "git-cli", so "gix+cli-fallback" can only have
    // been put there by the handler.
    EXPECT_EQ(*answered.backend_used, is_relabelled(operation.handling) ? "gix+cli-fallback" : "git-cli");
  }
}

TEST_P(HandingOnOutsideAnyRepository, TheGuardedFailWithTheLibrarysErrorAndTheRestAreHandedOn) {
  const ListedOperation& operation = GetParam();
  const Outcome answered = operation.call(handler, outside().string());
  // Guarded operations must stop at the repository check, with nothing recorded. The others,
  // relabelled ones included, reach the command line, which answers with success even though there
  // is no repository.
  if (is_guarded(operation.handling)) {
    EXPECT_TRUE(answered.from_library);
    EXPECT_TRUE(answering->calls().empty());
    return;
  }
  EXPECT_EQ(answering->calls(), Strings{operation.name});
  EXPECT_TRUE(answered.succeeded);
}

// Names each case after its operation instead of a running number. GoogleTest accepts letters,
// digits and underscores in such names and needs them to be unique, which holds for method names
// as long as none is listed twice.
const auto operation_name = [](const auto& info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(Listed, HandingOnInARepository, ::testing::ValuesIn(listed_operations()), operation_name);
INSTANTIATE_TEST_SUITE_P(HandedOn, HandingOnOutsideAnyRepository, ::testing::ValuesIn(handed_on_operations()),
                         operation_name);

}  // namespace
}  // namespace pelmor::git
