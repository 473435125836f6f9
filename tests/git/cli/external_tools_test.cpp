/*
 * Runs the operations that open external diff tools, merge tools and desktop programs, with small
 * shell scripts standing in for the programs. Each script records its arguments and copies the
 * files it was given, so a test can start an operation, wait for the record and compare what the
 * tool would have shown. The search path and the runtime folder point into the fixture, which
 * makes the scripts findable and the place of the temporary copies predictable. The last test
 * covers the removal of those copies.
 */
#include "git/cli/external_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "git/cli/tool_file_copies.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr std::string_view no_diff_tool =
    "Invalid input: No external diff tool is configured. Configure one in Settings before using external diff.";

// Members are initialised in the order they are written, and later ones use earlier ones: bin must
// precede path, and runtime must precede copies and runtime_dir.
class ExternalTools : public test::WorkingCopyTest {
 public:
  fs::path bin = fixture.root() / "bin";
  fs::path records = fixture.root() / "records";
  fs::path runtime = fixture.root() / "runtime";
  // The folder carries the process id, so instances running side by side keep their copies apart.
  // The clean-up test relies on this name to tell which folders may go.
  fs::path copies = runtime / "pelmor" / ("instance-" + std::to_string(::getpid()));
  // The folder of fakes comes first, so they are found before real programs of the same names,
  // while git and the shell are still found behind them.
  test::ScopedVariable path{"PATH", bin.string() + ":" + std::getenv("PATH")};
  test::ScopedVariable runtime_dir{"XDG_RUNTIME_DIR", runtime.string()};

  void SetUp() override {
    fs::create_directories(records);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // Each fake writes its arguments, one a line, and a copy of each file argument's content.
    for (const std::string name : {"xdg-open", "code", "codium", "recorder"}) {
      fake(name, "");
    }
    write("a.txt", "first\n");
    write("a b.txt", "spaced\n");
    fixture.commit_all(repo, "first");
    write("a.txt", "second\n");
    write("a b.txt", "spaced twice\n");
    // Both files now have two committed versions, so this commit has a left and a right side for
    // each of them.
    commit = fixture.commit_all(repo, "second");
    // Git puts the two file names in LOCAL and REMOTE. The inner quotes keep a path with a space
    // as one argument.
    git({"config", "--global", "difftool.recorder.cmd", "recorder \"$LOCAL\" \"$REMOTE\""});
  }

  // The text in before runs first, so an "exit 3" there ends the script with nothing recorded. The
  // file copies are written next, as name.1, name.2 and so on, and the argument list goes to a
  // .tmp file that is renamed last. Once the record has its final name, the list and the copies
  // are complete.
  void fake(const std::string& name, const std::string& before) {
    const std::string record = (records / name).string();
    test::write_script(bin, name,
                       before + "\ni=0\nfor a in \"$@\"; do i=$((i+1)); [ -f \"$a\" ] && cat \"$a\" > \"" + record +
                           ".$i\"; done\nprintf '%s\\n' \"$@\" > \"" + record + ".tmp\"\nmv \"" + record + ".tmp\" \"" +
                           record + "\"");
  }

  // The arguments a fake was started with, once it has written them.
  Strings arguments_of(const std::string& name) {
    const fs::path record = records / name;
    // A diff tool may still be starting when the operation returns, so the record is waited for.
    // If none appears in 20 seconds the list is empty and the caller's comparison fails.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    std::ifstream file(record);
    Strings lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // Removing the record makes the next call wait for a new start instead of reading the old one.
    // The numbered copies stay, so content_of still works afterwards.
    fs::remove(record);
    return lines;
  }

  // Arguments count from 1, as in the shell. One that was not a regular file has no copy, and an
  // absent copy reads as empty.
  std::string content_of(const std::string& name, int argument) {
    std::ifstream file(records / (name + "." + std::to_string(argument)), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  std::string outcome(const std::expected<OperationResult, GitError>& result) {
    return result ? result->message : display_text(result.error());
  }

  std::string commit;
};

TEST_F(ExternalTools, WithoutAToolEachOperationSaysWhatIsMissing) {
  auto tool = get_configured_diff_tool({.repo_path = repo.string()});
  ASSERT_TRUE(tool);
  // Having no tool is a valid answer here, a success with an empty value; only the operations that
  // need a tool turn it into an error.
  EXPECT_FALSE(*tool);
  EXPECT_EQ(outcome(open_external_diff({.repo_path = repo.string(), .commit_hash = commit, .file_path = "a.txt"})),
            no_diff_tool);
  EXPECT_EQ(outcome(open_working_tree_diff({.repo_path = repo.string(), .file_path = "a.txt", .staged = true})),
            no_diff_tool);
  EXPECT_EQ(outcome(open_merge_tool({.repo_path = repo.string(), .file_path = "a.txt"})),
            "Invalid input: No merge tool is configured. Set merge.tool or diff.tool in git config before using the "
            "merge tool.");
  // No tool is configured here either, yet this message and the next two are about the input, so
  // the request is checked before a tool is looked for.
  EXPECT_EQ(outcome(open_external_diff({.repo_path = repo.string(), .commit_hash = " ", .file_path = "a.txt"})),
            "Invalid input: Commit hash and file path are required");
  // Git would read a value that begins with a dash as an option rather than a commit.
  EXPECT_EQ(
      outcome(open_external_diff({.repo_path = repo.string(), .commit_hash = "--output=x", .file_path = "a.txt"})),
      "Invalid input: Commit hash cannot start with '-'");
  EXPECT_EQ(outcome(open_working_tree_diff({.repo_path = repo.string(), .file_path = "../a.txt"})),
            "Invalid input: File path must stay inside the repository: ../a.txt");
}

// A tool git knows but finds no program for would fail unseen once started: nothing is said to
// have opened, and the three diff operations say the tool is missing.
TEST_F(ExternalTools, AToolWhoseProgramIsMissingIsNotStarted) {
  git({"config", "--global", "diff.tool", "meld"});
  git({"config", "--global", "difftool.meld.path", (fixture.root() / "no-such-meld").string()});
  git({"config", "--global", "mergetool.meld.path", (fixture.root() / "no-such-meld").string()});
  const std::string missing =
      "Invalid input: The diff tool 'meld' is not installed: git finds no program for it. Install it, or choose "
      "another tool in Settings.";
  EXPECT_EQ(outcome(open_external_diff({.repo_path = repo.string(), .commit_hash = commit, .file_path = "a.txt"})),
            missing);
  EXPECT_EQ(outcome(open_working_tree_diff({.repo_path = repo.string(), .file_path = "a.txt", .staged = true})),
            missing);
  // Without this edit there would be no unstaged change for the next request to show.
  write("a.txt", "changed\n");
  EXPECT_EQ(outcome(open_working_tree_diff({.repo_path = repo.string(), .file_path = "a.txt"})), missing);
  EXPECT_EQ(outcome(open_merge_tool({.repo_path = repo.string(), .file_path = "a.txt"})),
            "Invalid input: The merge tool 'meld' is not installed: git finds no program for it. Install it, or "
            "choose another tool in Settings.");

  // Found on the search path, the same tool starts.
  test::write_script(bin, "meld", "exit 0");
  git({"config", "--global", "difftool.meld.path", (bin / "meld").string()});
  EXPECT_EQ(outcome(open_working_tree_diff({.repo_path = repo.string(), .file_path = "a.txt", .staged = true})),
            "Opened diff for a.txt");
}

TEST_F(ExternalTools, TheConfiguredToolShowsACommitsChangeAndTheStagedOne) {
  git({"config", "--global", "diff.tool", "recorder"});
  EXPECT_EQ(get_configured_diff_tool({.repo_path = repo.string()}).value(), "recorder");

  // An abbreviated hash of eight characters is accepted as well as the full one.
  EXPECT_EQ(outcome(open_external_diff(
                {.repo_path = repo.string(), .commit_hash = commit.substr(0, 8), .file_path = "a.txt"})),
            "Opened external diff for a.txt");
  // Waiting for the record comes first, because the contents compared next are complete only once
  // it exists.
  EXPECT_EQ(arguments_of("recorder").size(), 2u);
  EXPECT_EQ(content_of("recorder", 1), "first\n");
  EXPECT_EQ(content_of("recorder", 2), "second\n");

  write("a.txt", "staged\n");
  git({"add", "a.txt"});
  // The file now differs in the commit, the index and the work tree. The staged diff must show the
  // first two, so "unstaged" must not reach the tool.
  write("a.txt", "unstaged\n");
  EXPECT_EQ(outcome(open_working_tree_diff({.repo_path = repo.string(), .file_path = "a.txt", .staged = true})),
            "Opened diff for a.txt");
  EXPECT_EQ(arguments_of("recorder").size(), 2u);
  EXPECT_EQ(content_of("recorder", 1), "second\n");
  EXPECT_EQ(content_of("recorder", 2), "staged\n");
}

TEST_F(ExternalTools, AnUnstagedChangeIsTheIndexCopyAgainstTheWorkTreeFile) {
  git({"config", "--global", "diff.tool", "recorder"});
  // The length of 11 keeps the NUL byte in the content, which shows that the index copy is written
  // byte for byte and not cut short as text.
  write("a.txt", std::string("index\0bytes", 11));
  git({"add", "a.txt"});
  write("a.txt", "work tree\n");
  EXPECT_EQ(outcome(open_working_tree_diff({.repo_path = repo.string(), .file_path = "a.txt"})),
            "Opened diff for a.txt");
  const Strings arguments = arguments_of("recorder");
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(content_of("recorder", 1), std::string("index\0bytes", 11));
  EXPECT_EQ(content_of("recorder", 2), "work tree\n");

  for (const fs::path& folder : {copies.parent_path(), copies}) {
    struct stat metadata{};
    ASSERT_EQ(::stat(folder.c_str(), &metadata), 0);
    // The copies hold repository content, so both the shared folder and this instance's own are
    // open to their owner only.
    EXPECT_EQ(metadata.st_mode & 0777, 0700u) << folder;
  }
  std::vector<fs::path> index_copies;
  for (const auto& entry : fs::recursive_directory_iterator(copies / "difftool")) {
    if (entry.is_regular_file()) index_copies.push_back(entry.path());
  }
  // Only the index side needs a copy, since the work tree file can be opened where it is. The copy
  // keeps the name a.txt, which the tool may show or use to tell the file type.
  ASSERT_EQ(index_copies.size(), 1u);
  EXPECT_EQ(index_copies[0].filename(), "a.txt");

  write("untracked.txt", "new\n");
  // An untracked file has no index version to compare with, so it opens alone in the desktop's
  // default program, even though a diff tool is configured.
  EXPECT_EQ(outcome(open_working_tree_diff({.repo_path = repo.string(), .file_path = "untracked.txt"})),
            "Opened diff for untracked.txt");
  EXPECT_EQ(arguments_of("xdg-open"), (Strings{(repo / "untracked.txt").string()}));

  EXPECT_EQ(outcome(open_working_tree_diff({.repo_path = repo.string(), .file_path = "gone.txt"})),
            "Invalid input: Working tree file does not exist: " + (repo / "gone.txt").string());
}

TEST_F(ExternalTools, AnAddedFileOpensWithTheDesktopDefault) {
  write("added.md", "# added\n");
  const std::string added = fixture.commit_all(repo, "add a file");
  EXPECT_EQ(outcome(open_external_diff({.repo_path = repo.string(), .commit_hash = "HEAD", .file_path = "added.md"})),
            "Opened new file added.md in system editor");
  // The file is still in the work tree, so that file is opened and not a copy of it.
  EXPECT_EQ(arguments_of("xdg-open"), (Strings{(repo / "added.md").string()}));

  fs::remove(repo / "added.md");
  EXPECT_EQ(outcome(open_external_diff({.repo_path = repo.string(), .commit_hash = "HEAD", .file_path = "added.md"})),
            "Opened new file added.md in system editor");
  // With the work tree file gone, the commit's version is written out instead. The request said
  // HEAD, but the folder has the full hash, so copies from different commits do not collide.
  const fs::path copy = copies / "opened-files" / added / "added.md";
  EXPECT_EQ(arguments_of("xdg-open"), (Strings{copy.string()}));
  EXPECT_EQ(content_of("xdg-open", 1), "# added\n");

  fake("xdg-open", "echo 'no application for this file' >&2; exit 3");
  auto failed = open_external_diff({.repo_path = repo.string(), .commit_hash = added, .file_path = "added.md"});
  ASSERT_FALSE(failed);
  // The error names the action as "open" with the file rather than the program that ran, and
  // carries the exit status and the error text without its final newline.
  EXPECT_EQ(failed.error(),
            (GitError{GitError::CommandFailed{
                .command = "open " + copy.string(), .stderr_text = "no application for this file", .status = 3}}));
}

// A merge's file is shown as the merge's file list names it: against the first parent. A file the
// merge brought in is new there; one it changed is the first parent's copy against the merge's.
TEST_F(ExternalTools, AMergesFileIsShownAgainstItsFirstParent) {
  git({"config", "--global", "diff.tool", "recorder"});
  git({"checkout", "--quiet", "-b", "topic"});
  write("a.txt", "from topic\n");
  write("brought.txt", "new on topic\n");
  fixture.commit_all(repo, "topic");
  git({"checkout", "--quiet", "-"});
  // A commit on this side too makes the merge a real one with two parents; otherwise git would
  // just move the branch forward.
  write("other.txt", "main moved on\n");
  fixture.commit_all(repo, "main");
  git({"merge", "--quiet", "--no-edit", "topic"});
  // Takes the work tree file away, so the content checked below has to come from the merge commit.
  fs::remove(repo / "brought.txt");
  EXPECT_EQ(
      outcome(open_external_diff({.repo_path = repo.string(), .commit_hash = "HEAD", .file_path = "brought.txt"})),
      "Opened new file brought.txt in system editor");
  EXPECT_EQ(content_of("xdg-open", 1), "new on topic\n");
  arguments_of("xdg-open");
  EXPECT_EQ(outcome(open_external_diff({.repo_path = repo.string(), .commit_hash = "HEAD", .file_path = "a.txt"})),
            "Opened external diff for a.txt");
  EXPECT_EQ(arguments_of("recorder").size(), 2u);
  // The first parent is the branch that was merged into, where a.txt still read "second".
  EXPECT_EQ(content_of("recorder", 1), "second\n");
  EXPECT_EQ(content_of("recorder", 2), "from topic\n");
}

TEST_F(ExternalTools, EditorsGetTheirOwnCommandLines) {
  git({"config", "--global", "diff.tool", "vscode"});
  EXPECT_EQ(outcome(open_external_diff({.repo_path = repo.string(), .commit_hash = commit, .file_path = "a b.txt"})),
            "Opened external diff for a b.txt");
  const Strings arguments = arguments_of("code");
  // The space in the file name must not split an argument. The list counts from 0 and content_of
  // from 1, so the two files are arguments[2] and [3] here but 3 and 4 below.
  ASSERT_EQ(arguments.size(), 4u);
  EXPECT_EQ(arguments[0], "--wait");
  EXPECT_EQ(arguments[1], "--diff");
  EXPECT_EQ(content_of("code", 3), "spaced\n");
  EXPECT_EQ(content_of("code", 4), "spaced twice\n");

  // No merge.tool: the diff tool merges, with its own merge command.
  git({"config", "--global", "diff.tool", "vscodium"});
  fake("codium", "sleep 1; echo resolved > \"$6\"");  // a second later: git sees the file changed
  make_diverged_branches();
  expect_conflict({"merge", "topic"});
  EXPECT_EQ(outcome(open_merge_tool({.repo_path = repo.string(), .file_path = "a.txt"})),
            "Opened merge tool for a.txt");
  const Strings merge = arguments_of("codium");
  ASSERT_EQ(merge.size(), 6u);
  // The three arguments in between are git's temporary files, whose names change from run to run,
  // so only the fixed ones are compared.
  EXPECT_EQ((Strings{merge[0], merge[1], merge[5]}), (Strings{"--wait", "--merge", "a.txt"}));
  EXPECT_EQ(read("a.txt"), "resolved\n");
  // Git mergetool by default leaves the conflicted version behind under this name.
  EXPECT_FALSE(fs::exists(repo / "a.txt.orig"));
}

TEST_F(ExternalTools, TheMergeToolIsWaitedFor) {
  make_diverged_branches();
  expect_conflict({"merge", "topic"});
  fake("slow-merge", "sleep 1; echo merged > \"$1\"");
  git({"config", "--global", "merge.tool", "slow"});
  git({"config", "--global", "mergetool.slow.cmd", "slow-merge \"$MERGED\""});
  // With this setting git takes the tool's exit status as the verdict, which is what makes the
  // "exit 1" further down count as a failed merge.
  git({"config", "--global", "mergetool.slow.trustExitCode", "true"});
  auto result = open_merge_tool({.repo_path = repo.string(), .file_path = "a.txt"});
  ASSERT_TRUE(result) << display_text(result.error());
  EXPECT_EQ(result->message, "Opened merge tool for a.txt");
  // Looked at once, without the wait in arguments_of: the script sleeps for a second before it
  // writes, so the record is there only if the operation waited for the tool to end.
  EXPECT_TRUE(fs::exists(records / "slow-merge"));
  EXPECT_EQ(read("a.txt"), "merged\n");

  // The conflict must be made again, as the first run resolved it and left the tool nothing to
  // merge.
  git({"merge", "--abort"});
  expect_conflict({"merge", "topic"});
  fake("slow-merge", "exit 1");
  auto failed = open_merge_tool({.repo_path = repo.string(), .file_path = "a.txt"});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(failed.error().value));
}

TEST_F(ExternalTools, TheCopiesOfEndedInstancesAreRemovedAndThoseOfRunningOnesKept) {
  write("added.md", "# added\n");
  const std::string added = fixture.commit_all(repo, "add a file");
  fs::remove(repo / "added.md");
  // Leaves a real copy in this process's own folder, so the removal below has something of its own
  // to delete.
  ASSERT_TRUE(open_external_diff({.repo_path = repo.string(), .commit_hash = added, .file_path = "added.md"}));
  ASSERT_TRUE(fs::exists(copies / "opened-files" / added / "added.md"));

  const pid_t child = ::fork();
  // Ends the child at once, without running the test's destructors or exit handlers a second time.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // An ended child keeps its process id until it is waited for. After this the id belongs to no
  // process, which makes it a fitting name for an ended instance.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const fs::path shared = copies.parent_path();
  const fs::path ended = shared / ("instance-" + std::to_string(child));
  // Process 1 runs for as long as the system does, so this folder stands for an instance that is
  // still running.
  const fs::path running = shared / "instance-1";
  // This name does not have the form of an instance folder, so it must be left alone whatever it
  // holds.
  const fs::path other = shared / "notes";
  for (const fs::path& folder : {ended, running, other}) {
    fs::create_directories(folder);
    std::ofstream(folder / "copy.txt") << "copy\n";
  }

  remove_tool_file_copies();
  // The calling process is still running, but its own copies go too.
  EXPECT_FALSE(fs::exists(copies));
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running / "copy.txt"));
  EXPECT_TRUE(fs::exists(other / "copy.txt"));

  // A shared folder that is a link leads nowhere the removal follows.
  const fs::path elsewhere = fixture.root() / "elsewhere";
  // The name is that of this process's own folder, the one the removal is sure to delete if it
  // goes through the link.
  fs::create_directories(elsewhere / ("instance-" + std::to_string(::getpid())));
  fs::remove_all(shared);
  fs::create_directory_symlink(elsewhere, shared);
  remove_tool_file_copies();
  EXPECT_TRUE(fs::exists(elsewhere / ("instance-" + std::to_string(::getpid()))));
}

}  // namespace
}  // namespace pelmor::git
