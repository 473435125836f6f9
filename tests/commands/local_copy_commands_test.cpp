/*
 * Exercises the local copy command from request to final disk state: its checks, the staging
 * folder beside the destination, the clone or file copy made in there, the moves that swap it in,
 * and the rollback when a move fails. Most tests snapshot a folder with tree_of, run copier.copy
 * and compare reply, phases and snapshot afterwards. A ScopedFaultPlan makes chosen file-system
 * calls fail or runs a callback at a named pause point, which is how a test acts in the middle of
 * a copy. Plans are shared state, so one must end before the next is set.
 */
#include "commands/local_copy_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "git/local_copy/local_copy_operation.h"
#include "git/service/git_service.h"
#include "local_copy_harness.h"
#include "local_copy_test_support.h"
#include "settings/settings.h"
#include "support/file_descriptor.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::copy_error;
using test::tree_of;
using namespace std::chrono_literals;

// The text expected for errno 2, used where the destination's parent folder is missing.
const std::string no_such_file = "No such file or directory (os error 2)";

// The fixture comes first because the environment and the copier are built from it, and members
// are built in the order they are declared. The copier registers the local copy and clone commands
// and switches the feature on, so a test that wants it off has to say so.
class LocalCopy : public ::testing::Test {
 protected:
  // A repository "source" with a script, a nested folder, a link and an ignored-by-nobody file.
  fs::path make_source(std::string_view name = "source") {
    const fs::path source = fixture.init_repository(name);
    fixture.write_file(source, "notes.txt", "source notes\n");
    fixture.write_file(source, "src/main.c", "int main(void) { return 0; }\n");
    fixture.write_file(source, "run.sh", "#!/bin/sh\n");
    // The executable bit and the relative link give tree_of one "f 755" row and one "l src/main.c"
    // row, so a copy that loses modes or follows links no longer compares equal. Both are set
    // before the commit, so that a clone brings them along too.
    fs::permissions(source / "run.sh", fs::perms(0755));
    fs::create_symlink("src/main.c", source / "main-link");
    fixture.commit_all(source, "first");
    return source;
  }

  // A destination folder holding notes.txt and old/kept.txt.
  fs::path make_destination(std::string_view name = "destination") {
    const fs::path destination = fixture.root() / name;
    fixture.write_file(destination, "notes.txt", "destination notes\n");
    fixture.write_file(destination, "old/kept.txt", "kept\n");
    return destination;
  }

  // symbolic-ref also answers for a repository without commits, which is what a files-only copy
  // creates. The result keeps git's newline, so the expected values end in "\n".
  std::string head_branch(const fs::path& repository) { return fixture.git(repository, {"symbolic-ref", "HEAD"}); }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::LocalCopyHarness copier{fixture};
};

// The refusals before "preparing" send nothing and leave the slot free; the later ones come after
// "preparing" alone and change nothing on disk.
TEST_F(LocalCopy, ChecksComeInTheirOrder) {
  const fs::path source = make_source();
  const fs::path root = fixture.root();
  fixture.write_file(root, "a-file", "x");
  fs::create_directories(root / "empty");
  fs::create_directories(root / "outer");
  fs::create_symlink(source, root / "link-to-source");

  copier.harness.app_state->settings()->set_enable_local_copy(false);
  // Everything else in this request is wrong as well: source, destination and branch. The answer
  // "featureDisabled" therefore shows that the setting is looked at before any of them.
  auto off = copier.copy("", "", "filesOnly", "dropOnTop", "a..b");
  EXPECT_EQ(off.json, copy_error("featureDisabled"));
  EXPECT_TRUE(copier.records().empty());
  copier.harness.app_state->settings()->set_enable_local_copy(true);

  // Source and destination are fine here, so the branch alone is at fault: git does not allow ".."
  // in a ref name.
  auto bad_branch = copier.copy(source, root / "copy", "completeRepository", "dropOnTop", "a..b");
  EXPECT_EQ(bad_branch.json, copy_error("invalidBranch"));
  EXPECT_TRUE(copier.records().empty());

  // Stands in for another copy in progress. It has to be reset by hand, or the cases below would
  // all answer "busy".
  copier.slot->running = true;
  auto busy = copier.copy(source, root / "copy", "completeRepository");
  EXPECT_EQ(busy.json, copy_error("busy"));
  EXPECT_TRUE(copier.records().empty());
  copier.slot->running = false;

  struct Case {
    std::string source;
    std::string destination;
    std::string mode;
    std::string error;
  };
  const std::string file = (root / "a-file").string();
  const std::string copy = (root / "copy").string();
  const std::vector<Case> cases = {
      {"", copy, "filesOnly", copy_error("invalidSource")},
      {"-x", copy, "completeRepository", copy_error("invalidSource")},
      {"a\tb", copy, "filesOnly", copy_error("invalidSource")},
      {file, copy, "filesOnly", copy_error("invalidSource", file)},
      {source.string(), (source / "copy").string(), "filesOnly",
       copy_error("overlappingPaths", (source / "copy").string())},
      {source.string(), root.string(), "filesOnly", copy_error("overlappingPaths", root.string())},
      {(root / "." / "source").string(), source.string(), "completeRepository",
       copy_error("overlappingPaths", source.string())},
      {source.string(), (root / "link-to-source" / "copy").string(), "filesOnly",
       copy_error("overlappingPaths", (root / "link-to-source" / "copy").string())},
      {"file://" + source.string(), (source / "x").string(), "filesOnly",
       copy_error("overlappingPaths", (source / "x").string())},
      {"file://localhost" + source.parent_path().string() + "%2F" + source.filename().string(), (source / "y").string(),
       "filesOnly", copy_error("overlappingPaths", (source / "y").string())},
      {source.string(), (root / "missing" / "copy").string(), "filesOnly",
       copy_error("invalidDestination", (root / "missing").string(), no_such_file)},
      {source.string(), file, "filesOnly", copy_error("invalidDestination", file)},
      {source.string(), (root / "empty").string(), "completeRepository",
       copy_error("destinationExists", (root / "empty").string())},
  };
  for (const auto& c : cases) {
    // The snapshot covers the whole root with the .git folders included, so a refusal that leaves
    // a staging folder or touches the source repository shows up as well.
    const auto before = tree_of(root);
    auto answer = copier.harness.call("local_copy_repo", copier.payload(c.source, c.destination, c.mode));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, c.error) << c.source << " -> " << c.destination;
    EXPECT_EQ(copier.phases(), std::vector<std::string>{"preparing"}) << c.source;
    EXPECT_EQ(tree_of(root), before) << c.source;
    // A refusal has to release the slot; otherwise the next copy would be turned away as busy.
    EXPECT_FALSE(copier.slot->running);
  }
}

// A neighbour whose name starts with the source's is no overlap; the reply names the destination
// as typed, trimmed, relative or not, with a null warning.
TEST_F(LocalCopy, ReplyNamesTheDestinationAsTyped) {
  const fs::path source = make_source("repo");
  const std::string neighbour = (fixture.root() / "repo-copy").string();
  // Blanks and a tab surround both paths, and the reply must hold the trimmed destination.
  auto absolute = copier.harness.call(
      "local_copy_repo", copier.payload(" " + source.string() + " ", "\t" + neighbour + " ", "completeRepository"));
  ASSERT_TRUE(absolute.ok) << absolute.json;
  EXPECT_EQ(absolute.json, R"({"destinationPath":")" + neighbour + R"(","backend":"git-cli","warning":null})");

  const fs::path previous = fs::current_path();
  // The working directory belongs to the whole process, so the former one is kept and put back
  // before the checks. Inside, " bare " means the folder "bare" in the fixture's root.
  fs::current_path(fixture.root());
  std::vector<fs::path> seen_staging;
  {
    test::ScopedFaultPlan plan({.pause_at = "copy", .on_pause = [&] {
                                  // The staging folder has to be seen while the copy is paused,
                                  // because it is gone once the copy ends. The guard keeps the
                                  // first sighting if the pause point is reached again.
                                  if (seen_staging.empty()) seen_staging = test::staging_folders_in(".");
                                }});
    auto relative = copier.harness.call("local_copy_repo", copier.payload(source.string(), " bare ", "filesOnly"));
    EXPECT_EQ(relative.json, R"({"destinationPath":"bare","backend":"git-cli","warning":null})");
  }
  fs::current_path(previous);
  ASSERT_EQ(seen_staging.size(), 1U);
  EXPECT_EQ(seen_staging[0].parent_path(), fs::path("."));
  // The top-level .git is left out because a files-only copy makes a repository of its own instead
  // of taking the source's.
  EXPECT_EQ(tree_of(fixture.root() / "bare", true), tree_of(source, true));
  EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty());
}

// The staging name takes the next attempt number while one is taken, and gives up after 100.
TEST_F(LocalCopy, StagingFolderNamesRunOutAfterAHundred) {
  const fs::path source = make_source();
  const fs::path destination = fixture.root() / "copy";
  {
    // Calls 1 to 100 of make_folder_at answer "already exists", which uses up all the attempts.
    // The error then names the folder that was to hold the staging folder, not the destination.
    test::ScopedFaultPlan plan({.fail_call = 1, .fail_count = 100, .call_name = "make_folder_at", .error = EEXIST});
    auto answer = copier.copy(source, destination, "completeRepository");
    EXPECT_EQ(answer.json, copy_error("filesystemFailure", fixture.root().string(),
                                      "Unable to allocate a unique staging directory"));
  }
  std::string staged_name;
  {
    // Here the first call alone fails. Attempt numbers start at 0, so the folder made by the
    // second call ends in "-1".
    test::ScopedFaultPlan plan(
        {.fail_call = 1, .call_name = "make_folder_at", .error = EEXIST, .pause_at = "copy", .on_pause = [&] {
           if (staged_name.empty()) {
             staged_name = test::staging_folders_in(fixture.root()).at(0).filename().string();
           }
         }});
    auto answer = copier.copy(source, destination, "filesOnly");
    EXPECT_TRUE(answer.ok) << answer.json;
  }
  // The process id is part of the name, between the fixed prefix and the attempt number.
  EXPECT_TRUE(staged_name.starts_with(".pelmor-local-copy-" + std::to_string(::getpid()) + "-"));
  EXPECT_TRUE(staged_name.ends_with("-1")) << staged_name;
}

// A complete copy clones with the submodules (local relative URLs included) and moves the clone in.
TEST_F(LocalCopy, CompleteCopyClonesWithSubmodules) {
  const fs::path library = make_source("library");
  const fs::path source = make_source("app");
  // git's default policy refuses submodules cloned from local paths, so the setup has to allow
  // them for this one command. The URL stays relative: it must resolve to the library from the
  // source and again from the clone, whose origin is the source's path.
  fixture.git(source, {"-c", "protocol.file.allow=always", "submodule", "add", "../library", "lib"});
  fixture.commit_all(source, "with the library");
  const fs::path destination = fixture.root() / "copy";

  auto answer = copier.copy(source, destination, "completeRepository");
  ASSERT_TRUE(answer.ok) << answer.json;
  const auto records = copier.records();
  // Fatal, because the lines below index into the records. How many output records git causes
  // between "cloning" and "finalising" is left open; at least one is required.
  ASSERT_GE(records.size(), 4U);
  EXPECT_EQ(records.front(), json({{"kind", "phase"}, {"phase", "preparing"}}));
  EXPECT_EQ(records[1], json({{"kind", "phase"}, {"phase", "cloning"}}));
  EXPECT_EQ(records[2].at("kind"), "externalOutput");
  EXPECT_EQ(records.back(), json({{"kind", "phase"}, {"phase", "finalising"}}));
  // .git is skipped since it is a folder in the library but a file in a submodule checkout.
  EXPECT_EQ(tree_of(destination / "lib", true), tree_of(library, true));
  EXPECT_EQ(fixture.git(destination, {"rev-parse", "HEAD"}), fixture.git(source, {"rev-parse", "HEAD"}));
  EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty());
}

// One source is a plain folder and the other lacks the requested branch, so git itself fails in
// both. The error names the clone's path inside the staging folder, although that folder has been
// removed by the time the reply is read.
TEST_F(LocalCopy, CompleteCopyFailuresNameTheCloneInTheStagingFolder) {
  const fs::path plain = fixture.root() / "plain";
  fixture.write_file(plain, "a.txt", "a");
  const fs::path source = make_source();
  struct Case {
    fs::path source;
    std::optional<std::string> branch;
    std::string last_line;
  };
  for (const auto& c :
       std::vector<Case>{{plain, std::nullopt, "fatal: repository '" + plain.string() + "' does not exist"},
                         {source, "missing", "fatal: Remote branch missing not found in upstream origin"}}) {
    auto answer = copier.copy(c.source, fixture.root() / "copy", "completeRepository", "dropOnTop", c.branch);
    ASSERT_FALSE(answer.ok);
    const json error = json::parse(answer.json);
    EXPECT_EQ(error.at("code"), "gitFailure");
    const fs::path path(error.at("path").get<std::string>());
    EXPECT_EQ(path.filename(), "repository");
    EXPECT_TRUE(path.parent_path().filename().string().starts_with(".pelmor-local-copy-"));
    // Only the end is compared, since git may print progress or other lines before its fatal one.
    EXPECT_TRUE(error.at("detail").get<std::string>().ends_with(c.last_line)) << error.at("detail");
    EXPECT_FALSE(fs::exists(path.parent_path()));
    EXPECT_FALSE(fs::exists(fixture.root() / "copy"));
  }
}

// Local sources may name their submodules by local paths; any other source keeps git's own policy.
// Source and target come after "--", the target absolute.
TEST_F(LocalCopy, OnlyLocalSourcesMayUseFileSubmodules) {
  const fs::path source = make_source();
  copier.harness.use_logging_git();
  const fs::path previous = fs::current_path();
  fs::current_path(fixture.root());
  auto local = copier.harness.call("local_copy_repo", copier.payload(source.string(), "copy", "completeRepository"));
  // This clone is expected to fail. What matters is the command line it was started with, which
  // the logging git has recorded by then.
  auto remote = copier.harness.call("local_copy_repo",
                                    copier.payload("git://127.0.0.1:1/none", "remote-copy", "completeRepository"));
  fs::current_path(previous);
  EXPECT_TRUE(local.ok) << local.json;
  EXPECT_EQ(json::parse(remote.json).at("code"), "gitFailure");
  const std::string calls = copier.harness.git_calls();
  // The relative destination's staging folder, made absolute in "." of the process.
  const auto staged = [&](const std::string& line) {
    // The destination "copy" has no folder part, so its staging folder lies in ".", and making
    // that absolute leaves the dot in place: root, "/.", then "/.pelmor-local-copy-" and so on up
    // to "/repository".
    return line.find(" " + (fixture.root() / ".").string() + "/.pelmor-local-copy-") != std::string::npos &&
           line.ends_with("/repository");
  };
  std::vector<std::string> clones;
  std::istringstream lines(calls);
  for (std::string line; std::getline(lines, line);) {
    // Other git calls are dropped. The subcommand stands at the start of the line or, when options
    // such as -c precede it, after a blank.
    if (line.find(" clone ") != std::string::npos || line.starts_with("clone ")) clones.push_back(line);
  }
  ASSERT_EQ(clones.size(), 2U) << calls;
  // protocol.file.allow is passed with -c before the subcommand, so it applies to this run and
  // changes no configuration file.
  EXPECT_TRUE(clones[0].starts_with("-c protocol.file.allow=always clone --progress --recurse-submodules -- " +
                                    source.string() + " "))
      << clones[0];
  EXPECT_TRUE(staged(clones[0])) << clones[0];
  EXPECT_NE(clones[1].find("clone --progress --recurse-submodules -- git://127.0.0.1:1/none "), std::string::npos)
      << clones[1];
  EXPECT_EQ(clones[1].find("protocol.file.allow"), std::string::npos) << clones[1];
  EXPECT_TRUE(staged(clones[1])) << clones[1];
}

// Drop on top keeps what the source lacks, the source wins where both have a name; delete existing
// keeps nothing else; a new repository is made on main unless the destination has one.
TEST_F(LocalCopy, FilesOnlyLaysTheSourceOverTheDestination) {
  const fs::path source = make_source();
  // Both kinds of clash are set up: "build" is a file here and a folder in the destination, "docs"
  // the other way round. The source must win in both, which means replacing a folder by a file and
  // a file by a folder.
  fixture.write_file(source, "build", "a file in the source\n");
  fixture.write_file(source, "docs/readme", "a folder in the source\n");
  fixture.commit_all(source, "build and docs");
  const auto source_tree = tree_of(source, true);

  for (const std::string mode : {"dropOnTop", "deleteExisting"}) {
    const fs::path destination = make_destination("into-" + mode);
    fixture.write_file(destination, "build/out.o", "object\n");
    fixture.write_file(destination, "docs", "a file in the destination\n");
    // A folder without write permission makes it harder to take entries out of it. It must keep
    // its mode when it stays, as "d 555", and must not block the clean-up of the staging folder,
    // which is checked below for both modes.
    fs::permissions(destination / "old", fs::perms(0555));
    auto answer = copier.copy(source, destination, "filesOnly", mode);
    ASSERT_TRUE(answer.ok) << answer.json;
    // notes.txt, build and docs exist on both sides and end up as in the source, so the expected
    // tree starts as the source's. Dropping on top adds just the two rows the source has no name
    // for.
    auto expected = source_tree;
    if (mode == "dropOnTop") {
      expected["old"] = "d 555";
      expected["old/kept.txt"] = "f 644 kept\n";
    }
    EXPECT_EQ(tree_of(destination, true), expected) << mode;
    EXPECT_EQ(head_branch(destination), "refs/heads/main\n");
    EXPECT_EQ(copier.phases(),
              (std::vector<std::string>{"preparing", "scanning", "copying", "initialising", "finalising"}));
    EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty());
    EXPECT_EQ(tree_of(source, true), source_tree);
  }
}

// A destination repository keeps its own .git folder and gets no git init; a submodule checkout's
// .git file in it survives; nothing of the source's .git comes along.
TEST_F(LocalCopy, FilesOnlyKeepsTheDestinationsRepository) {
  const fs::path source = make_source();
  // The source carries a .git file at the same path as the destination's, with another target, so
  // the text read at the end tells which of the two survived.
  fixture.write_file(source, "vendor/.git", "gitdir: ../.git/modules/vendor\n");
  const fs::path destination = fixture.init_repository("destination");
  fixture.write_file(destination, "notes.txt", "destination notes\n");
  fixture.write_file(destination, "vendor/.git", "gitdir: ../.git/modules/mine\n");
  fixture.commit_all(destination, "mine");
  struct stat before{};
  ::stat((destination / ".git").c_str(), &before);
  // Taken with inode numbers and after the last commit: a .git that was copied and put back with
  // equal contents would still differ. The stat above does the same for the folder itself, which
  // tree_of leaves out.
  const auto git_tree = tree_of(destination / ".git", false, true);
  copier.harness.use_logging_git();

  auto answer = copier.copy(source, destination, "filesOnly", "dropOnTop");
  ASSERT_TRUE(answer.ok) << answer.json;
  struct stat after{};
  ::stat((destination / ".git").c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(tree_of(destination / ".git", false, true), git_tree);
  EXPECT_EQ(test::read_file_text(destination / "vendor/.git"), "gitdir: ../.git/modules/mine\n");
  EXPECT_EQ(test::read_file_text(destination / "notes.txt"), "source notes\n");
  // Any "init" in the log fails this, so the folder names used in this test should not contain it.
  EXPECT_EQ(copier.harness.git_calls().find("init"), std::string::npos) << copier.harness.git_calls();
  EXPECT_EQ(copier.phases(), (std::vector<std::string>{"preparing", "scanning", "copying", "finalising"}));
}

// Where git refuses `init -b`, a plain init gives the repository git's default branch.
TEST_F(LocalCopy, FilesOnlyFallsBackToAPlainInit) {
  const fs::path source = make_source();
  copier.harness.use_logging_git(
      "if [ \"$1\" = init ] && [ \"$2\" = -b ]; then echo 'unknown switch' >&2; exit 129; fi\n"
      "exec \"$REAL_GIT\" -c init.defaultBranch=trunk \"$@\"");
  auto answer = copier.copy(source, fixture.root() / "copy", "filesOnly");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(head_branch(fixture.root() / "copy"), "refs/heads/trunk\n");
}

// A local bare repository is cloned first, its working files copied, not its internals; a branch
// is cloned too.
TEST_F(LocalCopy, FilesOnlyClonesABareSourceAndARequestedBranch) {
  const fs::path source = make_source();
  fixture.git(source, {"switch", "-c", "other"});
  fixture.write_file(source, "other.txt", "other\n");
  fixture.commit_all(source, "other");
  // Each tree is recorded while its branch is checked out. The source is then switched back to
  // main, so copying its working files would lack other.txt and the requested branch has to come
  // from a clone.
  const auto other_tree = tree_of(source, true);
  fixture.git(source, {"switch", "main"});
  const auto main_tree = tree_of(source, true);
  const fs::path bare = fixture.root() / "bare.git";
  fixture.git(fixture.root(), {"clone", "--bare", "--quiet", source.string(), bare.string()});

  auto from_bare = copier.copy(bare, fixture.root() / "from-bare", "filesOnly");
  ASSERT_TRUE(from_bare.ok) << from_bare.json;
  EXPECT_EQ(tree_of(fixture.root() / "from-bare", true), main_tree);
  // The branch name is typed with blanks around it, which must be trimmed before git sees it.
  auto branch = copier.copy(source, fixture.root() / "from-branch", "filesOnly", "dropOnTop", " other ");
  ASSERT_TRUE(branch.ok) << branch.json;
  EXPECT_EQ(tree_of(fixture.root() / "from-branch", true), other_tree);
  // These are the phases of the last call, the one with the branch: the clone comes between
  // scanning and copying.
  EXPECT_EQ(copier.phases(),
            (std::vector<std::string>{"preparing", "scanning", "cloning", "copying", "initialising", "finalising"}));
  EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty());
}

// bind creates the socket file, and it stays on disk after the descriptor is closed. The parent
// folder must exist, and the path has to fit into sun_path, since snprintf cuts a longer one. The
// function returns void because ASSERT_EQ needs that.
void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

// What the copy cannot reproduce, and destinations whose repository cannot serve, are refused
// before anything is written.
TEST_F(LocalCopy, PreparationRefusesWhatCannotBeCopied) {
  const fs::path root = fixture.root();
  struct Case {
    std::string name;
    // Run by the loop, not when the table is built, so a case's folders are made just before the
    // snapshot it is compared with.
    std::function<std::pair<fs::path, fs::path>()> make;  // source, destination
    std::string code;
    std::function<std::optional<std::string>(const fs::path&, const fs::path&)> path;
  };
  const std::vector<Case> cases = {
      {"fifo in source",
       [&] {
         const fs::path s = make_source("s1");
         ::mkfifo((s / "src/pipe").c_str(), 0600);
         return std::pair{s, root / "d1"};
       },
       "unsupportedFileType",
       [](const fs::path& s, const fs::path&) { return std::optional((s / "src/pipe").string()); }},
      {"socket in destination",
       [&] {
         const fs::path d = make_destination("d2");
         make_socket(d / "old/socket");
         return std::pair{make_source("s2"), d};
       },
       "unsupportedFileType",
       [](const fs::path&, const fs::path& d) { return std::optional((d / "old/socket").string()); }},
      {"bare destination",
       [&] {
         const fs::path d = root / "d3";
         fs::create_directories(d);
         // The destination is an ordinary folder, but the .git inside it is a bare repository,
         // which has no working files to lay a copy over.
         fixture.git(root, {"init", "--quiet", "--bare", (d / ".git").string()});
         return std::pair{make_source("s3"), d};
       },
       "bareRepository", [](const fs::path&, const fs::path& d) { return std::optional(d.string()); }},
      {"external worktree",
       [&] {
         const fs::path d = fixture.init_repository("d4");
         // The repository's working tree is configured to be another folder, so it does not
         // describe the files beside its .git.
         fixture.git(d, {"config", "core.worktree", (root / "elsewhere").string()});
         fs::create_directories(root / "elsewhere");
         return std::pair{make_source("s4"), d};
       },
       "externalWorktree", [](const fs::path&, const fs::path& d) { return std::optional(d.string()); }},
      {"empty .git folder",
       [&] {
         const fs::path d = root / "outside" / "d5";
         // A .git folder that is empty is no repository, and the error names the .git rather than
         // the destination.
         fs::create_directories(d / ".git");
         return std::pair{make_source("s5"), d};
       },
       "invalidDestination", [](const fs::path&, const fs::path& d) { return std::optional((d / ".git").string()); }},
      {"uninitialised submodule",
       [&] {
         const fs::path library = make_source("lib6");
         const fs::path s = make_source("s6");
         fixture.git(s, {"-c", "protocol.file.allow=always", "submodule", "add", library.string(), "lib"});
         fixture.commit_all(s, "lib");
         // deinit empties the folder lib but leaves it listed in .gitmodules. Copying such a
         // source would silently give an empty folder where the library belongs.
         fixture.git(s, {"submodule", "deinit", "--force", "lib"});
         return std::pair{s, root / "d6"};
       },
       "submoduleUnavailable", [](const fs::path& s, const fs::path&) { return std::optional((s / "lib").string()); }},
      {"listed submodule folder empty, no .git",
       [&] {
         const fs::path s = root / "s7";
         // The same fault without any repository: the listing in .gitmodules and an empty folder
         // are enough for a refusal.
         fixture.write_file(s, ".gitmodules", "[submodule \"lib\"]\n\tpath = lib\n\turl = ../lib\n");
         fs::create_directories(s / "lib");
         return std::pair{s, root / "d7"};
       },
       "submoduleUnavailable", [](const fs::path& s, const fs::path&) { return std::optional((s / "lib").string()); }},
  };
  for (const auto& c : cases) {
    const auto [source, destination] = c.make();
    const auto before = tree_of(root);
    auto answer = copier.copy(source, destination, "filesOnly");
    ASSERT_FALSE(answer.ok) << c.name;
    const json error = json::parse(answer.json);
    EXPECT_EQ(error.at("code"), c.code) << c.name << ": " << answer.json;
    const auto path = c.path(source, destination);
    if (path) {
      EXPECT_EQ(error.at("path"), *path) << c.name;
    }
    EXPECT_EQ(tree_of(root), before) << c.name;
    // The staging folder would lie beside the destination, so the parent is asked for instead of
    // the root; "d5" sits one level deeper than the others.
    EXPECT_TRUE(test::staging_folders_in(destination.parent_path()).empty()) << c.name;
  }
}

// Links pass whatever they point at; a .gitmodules whose lookup finds nothing, a submodule named
// "libpath" and one whose path is "." neither refuse nor loop.
TEST_F(LocalCopy, PreparationPassesWhatCanBeCopied) {
  const fs::path root = fixture.root();
  const fs::path s = root / "plain";
  fixture.write_file(s, "a.txt", "a\n");
  // The target does not exist, so the copy must recreate the link from its text and must not open
  // what it points at.
  fs::create_symlink("/nowhere/at/all", s / "dangling");
  fixture.write_file(s, ".gitmodules", "[core]\n\tx = 1\n");
  auto no_submodules = copier.copy(s, root / "d1", "filesOnly");
  EXPECT_TRUE(no_submodules.ok) << no_submodules.json;
  EXPECT_EQ(fs::read_symlink(root / "d1" / "dangling"), "/nowhere/at/all");

  fixture.write_file(s, ".gitmodules",
                     "[submodule \"libpath\"]\n\tpath = vendor\n\turl = ../x\n"
                     "[submodule \"self\"]\n\tpath = .\n\turl = ../y\n");
  // With a file in it, vendor is not the empty submodule folder that the previous test has
  // refused, although .gitmodules lists it.
  fixture.write_file(s, "vendor/v.txt", "v\n");
  auto odd_names = copier.copy(s, root / "d2", "filesOnly");
  EXPECT_TRUE(odd_names.ok) << odd_names.json;
}

// Whatever appears in a destination after the preparation looked at it refuses the copy.
TEST_F(LocalCopy, DestinationThatChangedIsRefused) {
  const fs::path source = make_source();
  struct Case {
    std::string name;
    std::string pause_at;
    std::function<fs::path()> destination;
    std::function<void(const fs::path&)> change;
  };
  // All five changes happen at "initialising", which comes after scanning and copying and before
  // the entries move. The edited file grows from 5 to 24 bytes, so its size gives the change away
  // even where timestamps are too coarse.
  const std::vector<Case> cases = {
      {"appeared", "initialising", [&] { return fixture.root() / "new"; },
       [](const fs::path& d) { fs::create_directories(d); }},
      {"entry added", "initialising", [&] { return make_destination("added"); },
       [](const fs::path& d) { std::ofstream(d / "late.txt") << "late"; }},
      {"entry added deeper", "initialising", [&] { return make_destination("deeper"); },
       [](const fs::path& d) { std::ofstream(d / "old" / "late.txt") << "late"; }},
      {"copied file edited", "initialising", [&] { return make_destination("edited"); },
       [](const fs::path& d) { std::ofstream(d / "old" / "kept.txt") << "edited meanwhile, longer"; }},
      {".git appeared", "initialising", [&] { return make_destination("git-appeared"); },
       [](const fs::path& d) { fs::create_directories(d / ".git"); }},
  };
  for (const auto& c : cases) {
    const fs::path destination = c.destination();
    bool changed = false;
    std::map<std::string, std::string> changed_tree;
    {
      test::ScopedFaultPlan plan({.pause_at = c.pause_at, .on_pause = [&] {
                                    // The change is made once even if the pause point is reached
                                    // again. The tree is recorded right after it, so the
                                    // comparison below shows that the refused copy left the other
                                    // program's change alone.
                                    if (changed) return;
                                    changed = true;
                                    c.change(destination);
                                    changed_tree = tree_of(destination);
                                  }});
      auto answer = copier.copy(source, destination, "filesOnly", "dropOnTop");
      EXPECT_EQ(answer.json, copy_error("destinationChanged", destination.string())) << c.name;
    }
    // Without this, a pause point that is no longer reached would be harder to tell from a change
    // that went unnoticed.
    EXPECT_TRUE(changed) << c.name;
    EXPECT_EQ(tree_of(destination), changed_tree) << c.name;
    EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty()) << c.name;
  }
}

// A folder made at a complete copy's destination while git cloned is never replaced by the clone.
TEST_F(LocalCopy, CompleteCopyNeverReplacesWhatAppeared) {
  const fs::path source = make_source();
  const fs::path destination = fixture.root() / "copy";
  // "cloned" falls between the finished clone in the staging folder and its move to the
  // destination, so the checks made in preparation have already passed and the move itself must
  // refuse an existing name.
  test::ScopedFaultPlan plan({.pause_at = "cloned", .on_pause = [&] {
                                fs::create_directories(destination);
                                std::ofstream(destination / "theirs.txt") << "theirs";
                              }});
  auto answer = copier.copy(source, destination, "completeRepository");
  EXPECT_EQ(answer.json, copy_error("filesystemFailure", destination.string(), "File exists (os error 17)"));
  EXPECT_EQ(tree_of(destination), (std::map<std::string, std::string>{{"theirs.txt", "f 644 theirs"}}));
  EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty());
}

// A failure at any move out or in puts the destination back exactly and answers that failure.
TEST_F(LocalCopy, RollbackRestoresTheDestinationAfterAnyMove) {
  const fs::path source = make_source();  // notes.txt src run.sh main-link and .git: 4 entries move in
  std::size_t moves = 0;
  // Round k lets the k-th rename fail. When the copy succeeds there was no k-th rename, so the
  // number of moves is k - 1: three out and five in make eight, and round 9 ends the loop.
  for (std::size_t k = 1;; ++k) {
    const fs::path destination = make_destination("d-" + std::to_string(k));  // 2 entries move out
    fixture.write_file(destination, "third.txt", "3\n");
    // Inode numbers are compared, so the rollback has to move the original entries back; copies
    // with equal contents would not pass.
    const auto before = tree_of(destination, false, true);
    test::ScopedFaultPlan plan({.fail_call = k, .call_name = "rename_at"});
    auto answer = copier.copy(source, destination, "filesOnly", "deleteExisting");
    if (answer.ok) {
      moves = k - 1;
      break;
    }
    const json error = json::parse(answer.json);
    EXPECT_EQ(error.at("code"), "filesystemFailure") << k;
    EXPECT_EQ(error.at("detail"), "Input/output error (os error 5)") << k;
    EXPECT_EQ(tree_of(destination, false, true), before) << k;
    const auto phases = copier.phases();
    EXPECT_EQ(phases.back(), "rollingBack") << k;
    EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty()) << k;
    // Ends the loop if the copy keeps failing for some other reason.
    ASSERT_LT(k, 20U);
  }
  EXPECT_EQ(moves, 3U + 5U);  // three out; notes.txt src run.sh main-link .git in
}

// A rollback that fails too keeps the staging folder and names its backup; a backup that cannot
// be removed after success is a warning.
TEST_F(LocalCopy, FailedRollbackKeepsTheBackup) {
  const fs::path source = make_source();
  const fs::path destination = make_destination();
  {
    // The second move out fails, and so does moving the first back.
    test::ScopedFaultPlan plan({.fail_call = 2, .fail_count = 2, .call_name = "rename_at"});
    auto answer = copier.copy(source, destination, "filesOnly", "deleteExisting");
    ASSERT_FALSE(answer.ok);
    const json error = json::parse(answer.json);
    EXPECT_EQ(error.at("code"), "rollbackFailure");
    const fs::path backup(error.at("path").get<std::string>());
    EXPECT_EQ(backup.filename(), "backup");
    EXPECT_EQ(error.at("detail"),
              "Finalisation failed: Input/output error (os error 5); rollback failed: Input/output error (os error 5)");
    // One entry is stuck in the backup and the rest never left the destination. Whichever moved
    // first, the rows add up: notes.txt gives 1 + 2, old with its file gives 2 + 1.
    EXPECT_EQ(tree_of(backup).size() + tree_of(destination).size(), 3U);  // notes.txt old old/kept.txt
    EXPECT_TRUE(fs::exists(backup.parent_path() / "journal.json"));
    // The copy leaves this folder on purpose, so the test removes it.
    fs::remove_all(backup.parent_path());
  }
  const fs::path second = make_destination("second");
  // A failed removal comes after the new entries are in place, so the answer is a success with a
  // warning, not an error.
  test::ScopedFaultPlan plan({.fail_call = 1, .call_name = "remove_at"});
  auto answer = copier.copy(source, second, "filesOnly", "deleteExisting");
  ASSERT_TRUE(answer.ok) << answer.json;
  const json reply = json::parse(answer.json);
  EXPECT_EQ(reply.at("warning").at("code"), "backupCleanupFailed");
  EXPECT_EQ(fs::path(reply.at("warning").at("path").get<std::string>()).filename(), "backup");
  EXPECT_EQ(tree_of(second, true), tree_of(source, true));
}

// A program that still has one of the destination's folders or files open may save into it while
// the entries move: that lands in the backup, which is then kept and named instead of deleted.
TEST_F(LocalCopy, WhatIsSavedWhileTheEntriesMoveIsKeptInTheBackup) {
  const fs::path source = make_source();
  struct Case {
    std::string mode;
    std::string saved;  // below the backup
    // Gets descriptors that were opened before the copy. A descriptor follows its folder or file
    // through a rename, so what is written through it ends up wherever the entry has been moved.
    std::function<void(int old_folder, int notes)> save;
  };
  // The first case adds a file with contents, the second an empty one, so a new name alone must be
  // noticed. The third adds no name and lets notes.txt grow by five bytes.
  const std::vector<Case> cases = {
      {"deleteExisting", "old/late.txt",
       [](int old_folder, int) {
         const support::FileDescriptor file(::openat(old_folder, "late.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
         ASSERT_TRUE(file.is_open());
         ASSERT_EQ(::write(file.get(), "late\n", 5), 5);
       }},
      {"dropOnTop", "old/late.txt",
       [](int old_folder, int) {
         const support::FileDescriptor file(::openat(old_folder, "late.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
         ASSERT_TRUE(file.is_open());
       }},
      {"dropOnTop", "notes.txt", [](int, int notes) { ASSERT_EQ(::write(notes, "more\n", 5), 5); }},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + " " + c.saved);
    const fs::path destination = make_destination("saved-" + std::to_string(++round));
    const support::FileDescriptor old_folder(::open((destination / "old").c_str(), O_RDONLY | O_DIRECTORY));
    const support::FileDescriptor notes(::open((destination / "notes.txt").c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(old_folder.is_open() && notes.is_open());
    bool saved = false;
    // At "move-in" the former entries are already in the backup, so a save through the old
    // descriptors lands there and not in the new tree.
    test::ScopedFaultPlan plan({.pause_at = "move-in", .on_pause = [&] {
                                  if (saved) return;
                                  saved = true;
                                  c.save(old_folder.get(), notes.get());
                                }});
    auto answer = copier.copy(source, destination, "filesOnly", c.mode);
    ASSERT_TRUE(answer.ok) << answer.json;
    const json warning = json::parse(answer.json).at("warning");
    ASSERT_TRUE(warning.is_object()) << answer.json;
    EXPECT_EQ(warning.at("code"), "backupCleanupFailed");
    const fs::path backup(warning.at("path").get<std::string>());
    EXPECT_EQ(backup.filename(), "backup");
    EXPECT_EQ(warning.at("detail"), c.saved +
                                        " was saved into the destination while it was replaced; the former "
                                        "entries are kept here");
    EXPECT_TRUE(fs::exists(backup / c.saved));
    EXPECT_EQ(tree_of(backup / "old").count("kept.txt"), 1U);
    EXPECT_EQ(tree_of(destination).count("src/main.c"), 1U);
    // Each round removes its kept staging folder, since the last check of this test expects none
    // in the root.
    fs::remove_all(backup.parent_path());
  }
  // Nothing saved meanwhile: the backup goes, as ever.
  const fs::path quiet = make_destination("quiet");
  // The plans ended with the loop, so this copy runs undisturbed.
  auto answer = copier.copy(source, quiet, "filesOnly", "deleteExisting");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_TRUE(json::parse(answer.json).at("warning").is_null()) << answer.json;
  EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty());
}

// The copy would empty or fill the folder a link points to while the confirmation showed the link:
// the link is refused, with or without a final "/", and nothing of its folder changes.
TEST_F(LocalCopy, ADestinationThatIsASymbolicLinkIsRefused) {
  const fs::path source = make_source();
  const fs::path target = make_destination("target");
  const auto target_tree = tree_of(target);
  fs::create_directory_symlink(target, fixture.root() / "link");
  const std::string detail = "The destination is a symbolic link to " + target.string() + "; choose the folder itself";
  for (const std::string mode : {"deleteExisting", "dropOnTop"}) {
    // With a final "/" the system follows the link even where it is asked about the link itself,
    // so that spelling needs its own check. The error repeats the destination as typed, slash
    // included.
    for (const std::string& destination :
         {(fixture.root() / "link").string(), (fixture.root() / "link").string() + "/"}) {
      SCOPED_TRACE(mode + " " + destination);
      auto answer = copier.copy(source, destination, "filesOnly", mode);
      EXPECT_EQ(answer.json, copy_error("invalidDestination", destination, detail));
    }
  }
  EXPECT_EQ(tree_of(target), target_tree);
  EXPECT_TRUE(fs::is_symlink(fixture.root() / "link"));
}

// A cancel at any phase stops the copy with "cancelled": the source is unchanged, the destination
// identical, no git runs any more and no staging folder is left.
TEST_F(LocalCopy, CancelAtEveryPhase) {
  const fs::path source = make_source();
  const auto source_tree = tree_of(source);
  struct Case {
    std::string mode;
    std::string pause_at;
  };
  // The pause points follow the course of a copy. "move-out" and "move-in" matter most: there the
  // destination is being taken apart, and a cancel has to undo moves, not just drop the staging
  // folder.
  const std::vector<Case> cases = {
      {"filesOnly", "preparing"},
      {"filesOnly", "scan"},
      {"filesOnly", "copy"},
      {"filesOnly", "initialising"},
      {"filesOnly", "move-out"},
      {"filesOnly", "move-in"},
      {"completeRepository", "preparing"},
      {"completeRepository", "cloned"},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string name = "d-" + std::to_string(++index);
    // A complete copy needs a destination that does not exist yet. tree_of gives an empty map for
    // a missing folder, so the comparison below still works for it.
    const fs::path destination = c.mode == "filesOnly" ? make_destination(name) : fixture.root() / name;
    const auto before = tree_of(destination, false, true);
    bool paused = false;
    test::ScopedFaultPlan plan({.pause_at = c.pause_at, .on_pause = [&] {
                                  if (paused) return;
                                  paused = true;
                                  // The counter is read before the cancel is sent. Read
                                  // afterwards, it might already include this cancel, and the loop
                                  // would wait for a second one until its limit of 6000 rounds of
                                  // 5 ms, about 30 seconds.
                                  const auto passed_on = git::local_copy::cancels_passed_on();
                                  copier.harness.call("cancel_clone", json::object());
                                  // The copy goes on once the operation has the cancel, however
                                  // late the watch gets to look.
                                  for (int i = 0; i < 6000 && git::local_copy::cancels_passed_on() == passed_on; ++i) {
                                    std::this_thread::sleep_for(5ms);
                                  }
                                }});
    auto answer = copier.copy(source, destination, c.mode, "dropOnTop");
    EXPECT_TRUE(paused) << c.pause_at;
    EXPECT_EQ(answer.json, copy_error("cancelled")) << c.mode << " " << c.pause_at;
    EXPECT_EQ(tree_of(destination, false, true), before) << c.pause_at;
    EXPECT_EQ(tree_of(source), source_tree);
    EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty()) << c.pause_at;
    // By then the former entries have been moved out, so the cancel must end in a rollback.
    if (c.pause_at == "move-in") {
      EXPECT_EQ(copier.phases().back(), "rollingBack");
    }
  }
}

// Errors of single calls while copying fail the copy with the entry named and leave no trace.
TEST_F(LocalCopy, FileSystemErrorsWhileCopyingLeaveNoTrace) {
  const fs::path source = make_source();
  // The numbers pick the call that fails. make_link_at has to use 1, since main-link is the one
  // link in the source and the destination has none.
  const std::vector<std::pair<std::string, std::uint64_t>> faults = {
      {"open_at", 3}, {"copy_range", 3}, {"make_link_at", 1}, {"change_mode", 3}, {"list", 3}};
  for (const auto& [call, nth] : faults) {
    const fs::path destination = make_destination("d-" + call);
    const auto before = tree_of(destination, false, true);
    test::ScopedFaultPlan plan({.fail_call = nth, .call_name = call, .error = ENOSPC});
    auto answer = copier.copy(source, destination, "filesOnly", "dropOnTop");
    ASSERT_FALSE(answer.ok) << call;
    const json error = json::parse(answer.json);
    // A link that cannot be made has an error code of its own; the detail is the same for all.
    EXPECT_TRUE(error.at("code") == "filesystemFailure" || error.at("code") == "symlinkFailure") << answer.json;
    EXPECT_EQ(error.at("detail"), "No space left on device (os error 28)") << call;
    EXPECT_EQ(tree_of(destination, false, true), before) << call;
    EXPECT_TRUE(test::staging_folders_in(fixture.root()).empty()) << call;
  }
}

// An exception thrown while the entries move puts the destination back first.
TEST_F(LocalCopy, AnExceptionInFinalisationRollsBack) {
  const fs::path source = make_source();
  const fs::path destination = make_destination();
  const auto before = tree_of(destination, false, true);
  // With deleteExisting, notes.txt and old move out first, so the third rename is the first move
  // in. It throws instead of returning an error, at a moment when the destination has lost its
  // entries, and the rollback must run before the exception becomes an ordinary reply.
  test::ScopedFaultPlan plan({.fail_call = 3, .call_name = "rename_at", .throws = true});
  auto answer = copier.copy(source, destination, "filesOnly", "deleteExisting");
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(json::parse(answer.json).at("code"), "filesystemFailure");
  EXPECT_EQ(tree_of(destination, false, true), before);
  EXPECT_EQ(copier.phases().back(), "rollingBack");
}

}  // namespace
}  // namespace pelmor::commands
