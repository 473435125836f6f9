/*
 * Runs the clone commands from the JSON request to the folder on disk, with real git or with shell
 * scripts that stand in for it. The fixture shares a cancel flag and a one-clone slot with the
 * commands, so a test can read both while a clone runs and after it. Scripts that wait for a file
 * to appear or sleep in upload-pack hold a clone at a known point, which lets the tests look at
 * streaming, refusal and cancelling without guessing at timing. The last tests cover the default
 * folder and the check for a non-empty one.
 */
#include "commands/clone_commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clone_test_support.h"
#include "command_harness.h"
#include "git_remotes.h"
#include "process_watch.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;
using namespace std::chrono_literals;

// The members of process group `group` that are alive, from /proc.
std::vector<pid_t> live_members_of_group(pid_t group) {
  std::vector<pid_t> members;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only names made wholly of digits are process ids; /proc also holds entries such as "self"
    // and "meminfo".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    // A process may end after it was listed. Then getpgid gives -1, which is no group's id, and
    // the process is left out.
    if (::getpgid(pid) == group && test::process_running(pid)) members.push_back(pid);
  }
  return members;
}

class CloneCommands : public ::testing::Test {
 protected:
  CloneCommands() {
    // The commands get the same two objects the test holds, so flag->cancelled and slot->running
    // show the commands' own state and not a copy.
    harness.state.manage(flag);
    harness.state.manage(slot);
    register_clone_commands(harness.registry);
  }

  // The arguments of one clone, with a channel of its own: messages() are the channel's.
  json clone_payload(const std::string& url, const std::string& destination,
                     std::optional<std::string> branch = std::nullopt) {
    json request = {{"repoUrl", url}, {"destination", destination}};
    if (branch) request["branch"] = *branch;
    // The number goes up before it is used, so channels start at 1 and messages() reads the
    // channel of the newest payload. A test that wants an earlier clone's messages must read them
    // before it builds the next payload.
    return {{"request", request}, {"onProgress", "__CHANNEL__:" + std::to_string(++channel_)}};
  }
  std::vector<std::string> messages() { return harness.frames(channel_); }

  std::string success_reply(const fs::path& target) {
    // An ordered object keeps the keys as written here. A plain json object would sort them and
    // put backendUsed first, and the reply is compared as text.
    return nlohmann::ordered_json({{"message", "Cloned repository to " + target.string()},
                                   {"output", nullptr},
                                   {"repoPath", target.string()},
                                   {"backendUsed", "git-cli"}})
        .dump();
  }

  // Waits until the channel holds at least `count` messages; fails the test after a minute.
  std::vector<std::string> wait_for_frames(std::size_t count) {
    // 6000 rounds of 10 ms make the minute. The failure added after them does not end the test, so
    // the caller still gets the messages that did arrive.
    for (int attempt = 0; attempt < 6000; ++attempt) {
      auto frames = messages();
      if (frames.size() >= count) return frames;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "fewer than " << count << " messages arrived";
    return messages();
  }

  // A stand-in git that reports its process id to `pid_file`, clones with an upload-pack that
  // reports its own id to `pack_pid_file` and then sleeps, and runs every other verb as git does.
  void use_slow_clone() {
    // The exec keeps the shell's process id, so the id written to the file is git's own. The shift
    // drops the verb, which is given again ahead of the extra option. The upload-pack command is
    // in single quotes, so its $$ is expanded by the shell git starts for it and not by this
    // script. Its sleep holds the clone before any object is sent.
    harness.use_logging_git("if [ \"$1\" = clone ]; then echo $$ > '" + pid_file().string() +
                            "'; shift; exec \"$REAL_GIT\" clone --upload-pack='echo $$ > \"" +
                            pack_pid_file().string() +
                            "\"; sleep 30; git-upload-pack' \"$@\"; fi\nexec \"$REAL_GIT\" \"$@\"");
  }
  fs::path pid_file() const { return fixture.root() / "git.pid"; }
  fs::path pack_pid_file() const { return fixture.root() / "upload-pack.pid"; }

  // Declared first because the environment and the harness are built from it; it is also destroyed
  // after them.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
  std::shared_ptr<git::CloneCancelFlag> flag = std::make_shared<git::CloneCancelFlag>();
  std::shared_ptr<git::LocalCopyOperation> slot = std::make_shared<git::LocalCopyOperation>();

 private:
  std::uint64_t channel_ = 0;
};

TEST_F(CloneCommands, ClonesABareRepositoryByUrlIntoTheResolvedTarget) {
  const std::string url = test::make_bare_repository(fixture);
  const fs::path full = fixture.root() / "full";
  fixture.write_file(full, "keep.txt", "mine");
  fs::create_directories(fixture.root() / "empty");
  struct Case {
    fs::path destination;
    std::optional<std::string> branch;
    fs::path target;
    std::string checked_out;
  };
  // A missing or empty destination becomes the target itself, while one with content gets a
  // subfolder named after the repository. A branch of blanks counts as none and leaves main
  // checked out; " other " is trimmed.
  const std::vector<Case> cases = {
      {fixture.root() / "new", std::nullopt, fixture.root() / "new", "main"},
      {fixture.root() / "empty", "   ", fixture.root() / "empty", "main"},
      {full, " other ", full / "origin", "other"},
  };
  for (const auto& c : cases) {
    // The URL and the destination carry stray white space, and the reply must name the trimmed
    // target.
    const auto answer =
        harness.call("clone_repo", clone_payload(" " + url + "\n", c.destination.string() + " ", c.branch));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, success_reply(c.target));
    EXPECT_EQ(fixture.git(c.target, {"branch", "--show-current"}), c.checked_out + "\n");
    // The slot has to be free again, or the next round would be refused as busy.
    EXPECT_FALSE(slot->running);
  }
  EXPECT_EQ(test::read_file_text(full / "keep.txt"), "mine");
  EXPECT_FALSE(messages().empty());
}

// The window's clone logs in with the URL's password, which no command line, configuration, line
// of progress or failure holds.
TEST_F(CloneCommands, APasswordInTheUrlLogsInAndIsShownNowhere) {
  test::make_bare_repository(fixture);
  const test::SmartHttpServer http(fixture, fixture.root(), test::SmartHttpServer::Mode::require_login);
  harness.use_logging_git();
  // The fragment "sesame" is the same in the encoded and the decoded form of the password, so one
  // search finds either.
  const auto shows_secret = [](const std::string& text) {
    return text.find("sesame") != std::string::npos || text.find("wrong-secret") != std::string::npos;
  };

  const fs::path into = fixture.root() / "cloned";
  const auto answer =
      harness.call("clone_repo", clone_payload(http.url("origin.git", "tester:open%20sesame%401"), into.string()));
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, success_reply(into));
  // The remote keeps the user name, while the password is left out of the stored URL.
  EXPECT_EQ(fixture.git(into, {"config", "remote.origin.url"}), http.url("origin.git", "tester") + "\n");
  EXPECT_FALSE(shows_secret(test::read_file_text(into / ".git" / "config")));

  const auto refused = harness.call(
      "clone_repo", clone_payload(http.url("origin.git", "tester:wrong-secret"), (fixture.root() / "no").string()));
  ASSERT_FALSE(refused.ok);
  EXPECT_FALSE(shows_secret(refused.json)) << refused.json;
  for (const auto& message : messages()) EXPECT_FALSE(shows_secret(message)) << message;
  const std::string calls = harness.git_calls();
  // There must be a clone in the log first: finding no secret in an empty log would prove nothing.
  ASSERT_NE(calls.find("clone --progress"), std::string::npos) << calls;
  EXPECT_FALSE(shows_secret(calls)) << calls;
}

// Lines reach the page while git still runs, split at carriage returns as well as line feeds, and
// a failure's text holds them all.
TEST_F(CloneCommands, StreamsGitsLinesAsTheyComeAndAFailureCarriesThem) {
  const fs::path go = fixture.root() / "go";
  for (const int status : {0, 1}) {
    // The first round leaves this file behind, and with it the second stub would not wait.
    fs::remove(go);
    // The stub ends a line with a carriage return, one with both characters and the last with
    // nothing. The expected messages are a, b and c: the pair makes no empty line, and the
    // unfinished "c" is still sent when the output ends.
    harness.use_logging_git("printf 'a\\rb\\r\\n' >&2\nwhile [ ! -e '" + go.string() +
                            "' ]; do sleep 0.05; done\nprintf c >&2\nexit " + std::to_string(status));
    const fs::path target = fixture.root() / ("stub-" + std::to_string(status));
    auto answer = harness.start("clone_repo", clone_payload("file:///nowhere/r.git", target.string()));
    // The stub is still waiting for its file here, so these two lines can only have come while git
    // was running.
    const std::vector<std::string> early = wait_for_frames(2);
    EXPECT_EQ(early, (std::vector<std::string>{json_quoted("a"), json_quoted("b")}));
    // Opening the stream creates the file, which lets the stub go on.
    std::ofstream(go).flush();
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
    const test::Answer reply = answer.get();
    EXPECT_EQ(messages(), (std::vector<std::string>{json_quoted("a"), json_quoted("b"), json_quoted("c")}));
    if (status == 0) {
      EXPECT_TRUE(reply.ok) << reply.json;
      // The stub makes no repository, so this success rests on git's exit status alone.
      EXPECT_EQ(reply.json, success_reply(target));
    } else {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.json, json_quoted("Clone failed: a\nb\nc"));
    }
  }
}

// Each refusal comes before git clone starts, leaves the slot free and the flag as it was; a URL or
// a branch refused on its text starts no process at all.
TEST_F(CloneCommands, RefusalsComeBeforeGitCloneStarts) {
  harness.use_logging_git();
  fixture.write_file(fixture.root(), "a-file", "x");
  const std::string file = (fixture.root() / "a-file").string();
  const std::string url = "file:///nowhere/r.git";
  struct Case {
    std::string url;
    std::optional<std::string> branch;
    std::string destination;
    std::string text;
    std::string git_calls;
  };
  const std::string into = (fixture.root() / "into").string();
  // " -x" is trimmed before its first character is judged, and the tab is refused because it
  // stands inside the URL. Of the two bad branches, "-x" is refused on its text, while "a..b" is
  // put to git check-ref-format, the one process the table expects.
  const std::vector<Case> cases = {
      {"", std::nullopt, into, "Invalid input: Repository URL cannot be empty", ""},
      {" -x", std::nullopt, into, "Invalid input: Repository URL cannot start with '-'", ""},
      {"file:///a\tb", std::nullopt, into, "Invalid input: Repository URL contains invalid control characters", ""},
      {url, "-x", into, "Invalid input: Invalid branch name format", ""},
      {url, "a..b", into, "Invalid input: Invalid branch name format", "check-ref-format --branch a..b\n"},
      {url, std::nullopt, file, "Invalid input: Destination must be a directory path: " + file, ""},
  };
  // A clone that starts clears this flag, as the next test shows. Finding it still set after a
  // refusal means that the request never got that far.
  flag->cancelled->store(true);
  for (const auto& c : cases) {
    // Each case then reads its own git calls and not those of the case before.
    fs::remove(harness.git_log());
    const auto answer = harness.call("clone_repo", clone_payload(c.url, c.destination, c.branch));
    EXPECT_FALSE(answer.ok) << c.text;
    EXPECT_EQ(answer.json, json_quoted(c.text));
    EXPECT_EQ(harness.git_calls(), c.git_calls) << c.text;
    EXPECT_FALSE(slot->running) << c.text;
    EXPECT_TRUE(flag->cancelled->load()) << c.text;
  }
}

// While one clone runs a second is refused at once with "busy" and the first completes; a cancel
// while nothing runs is forgotten by the next clone.
TEST_F(CloneCommands, OneCloneAtATimeAndAStaleCancelIsForgotten) {
  const std::string url = test::make_bare_repository(fixture);
  const fs::path go = fixture.root() / "go";
  // The stub announces itself and then waits, which keeps the slot taken for as long as the test
  // needs.
  harness.use_logging_git("echo started >&2\nwhile [ ! -e '" + go.string() +
                          "' ]; do sleep 0.05; done\nexec \"$REAL_GIT\" \"$@\"");
  auto first = harness.start("clone_repo", clone_payload(url, (fixture.root() / "first").string()));
  // The first message proves that the first clone is under way before the second is asked for. It
  // has to be awaited before the second payload is built, since that moves messages() on to
  // another channel.
  wait_for_frames(1);
  const auto second = harness.call("clone_repo", clone_payload(url, (fixture.root() / "second").string()));
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.json, json_quoted("busy"));
  EXPECT_FALSE(fs::exists(fixture.root() / "second"));
  // The file stays, so the clone into "next" further down does not wait.
  std::ofstream(go).flush();
  ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
  const test::Answer done = first.get();
  EXPECT_TRUE(done.ok) << done.json;
  EXPECT_TRUE(fs::exists(fixture.root() / "first" / "a.txt"));
  EXPECT_FALSE(slot->running);

  const auto cancelled = harness.call("cancel_clone", json::object());
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.json, "null");
  // With nothing to cancel the command still succeeds and sets the flag. The clone that follows
  // must clear it, or it would end itself.
  EXPECT_TRUE(flag->cancelled->load());
  const auto next = harness.call("clone_repo", clone_payload(url, (fixture.root() / "next").string()));
  EXPECT_TRUE(next.ok) << next.json;
  EXPECT_TRUE(fs::exists(fixture.root() / "next" / "a.txt"));
}

// A cancel ends git's whole group (its upload-pack too) before anything is removed, and removes only
// what the clone made.
TEST_F(CloneCommands, CancelEndsGitsGroupAndRemovesOnlyWhatTheCloneMade) {
  const std::string url = test::make_bare_repository(fixture);
  use_slow_clone();
  struct Case {
    std::string name;
    fs::path destination;
    fs::path target;
    bool target_stays;
  };
  const fs::path full = fixture.root() / "full";
  fixture.write_file(full, "keep.txt", "mine");
  fs::create_directories(fixture.root() / "empty");
  // Only the folder that was there before the clone stays. In the third case the subfolder goes
  // and the full folder around it keeps its file.
  const std::vector<Case> cases = {
      {"a new folder", fixture.root() / "new", fixture.root() / "new", false},
      {"an existing empty folder", fixture.root() / "empty", fixture.root() / "empty", true},
      {"a subfolder of a full folder", full, full / "origin", false},
  };
  for (const auto& c : cases) {
    // Both files must go before each round, or the ids of the last clone would be read again.
    fs::remove(pid_file());
    fs::remove(pack_pid_file());
    auto answer = harness.start("clone_repo", clone_payload(url, c.destination.string()));
    // This process id is used below as a group id, which fits when git leads a group of its own.
    const pid_t group = test::pid_written_to(pid_file());
    // Once upload-pack has written its id, git has gone as far as the transfer and has made its
    // folder, so the cancel has something to remove.
    ASSERT_GT(test::pid_written_to(pack_pid_file()), 0) << c.name;
    ASSERT_TRUE(fs::exists(c.target)) << c.name << ": git has not made its folder";
    EXPECT_TRUE(harness.call("cancel_clone", json::object()).ok);
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << c.name;
    const test::Answer reply = answer.get();
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.json, json_quoted("Clone cancelled.")) << c.name;
    // Looked at as soon as the reply is in, so the processes must have ended before the command
    // answered.
    EXPECT_EQ(live_members_of_group(group), std::vector<pid_t>{}) << c.name;
    EXPECT_EQ(fs::exists(c.target), c.target_stays) << c.name;
    EXPECT_FALSE(slot->running) << c.name;
  }
  EXPECT_EQ(test::read_file_text(full / "keep.txt"), "mine");
}

// A page reloaded mid-clone takes no more messages; the clone goes on to its end all the same.
TEST_F(CloneCommands, AChannelThatGoesAwayNeitherStopsNorFailsTheClone) {
  const std::string url = test::make_bare_repository(fixture);
  // Two lines are printed before the real clone and the channel closes after one, so "two" and
  // git's own progress have nowhere to go.
  harness.use_logging_git("echo one >&2; echo two >&2; exec \"$REAL_GIT\" \"$@\"");
  harness.close_channels_after_first_record();
  const fs::path target = fixture.root() / "reloaded";
  const auto answer = harness.call("clone_repo", clone_payload(url, target.string()));
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(messages(), std::vector<std::string>{json_quoted("one")});
  EXPECT_TRUE(fs::exists(target / "a.txt"));
}

// Neither a destination nor a URL can make git run a command of the request's choosing: the
// destination is never read as an option (a folder really named "-x" still clones), and git's own
// transport policy, which refuses ext::, stays. The URL reaches git unchanged; what is shown has its
// credentials redacted.
TEST_F(CloneCommands, TheRequestCannotMakeGitRunACommand) {
  const std::string url = test::make_bare_repository(fixture);
  const fs::path work = fixture.root() / "cwd";
  fs::create_directories(work);
  // The destinations below are relative, so the working folder is changed for them. It belongs to
  // the whole process and has to be put back.
  const fs::path before = fs::current_path();
  fs::current_path(work);
  // Read as an option, the first name would make git run "touch marker" in the working folder.
  // Read as a path, it is just a folder with an odd name.
  for (const std::string destination : {"--upload-pack=touch marker", "-x"}) {
    const auto answer = harness.call("clone_repo", clone_payload(url, destination));
    EXPECT_TRUE(answer.ok) << destination << ": " << answer.json;
    EXPECT_TRUE(fs::exists(work / destination / "a.txt")) << destination;
  }
  const fs::path marker = fixture.root() / "ext-marker";
  // In an ext:: URL "% " stands for a space inside one argument, so the command would be sh -c
  // "touch" with the marker's path. A marker on disk would mean that it ran.
  const auto ext = harness.call("clone_repo", clone_payload("ext::sh -c touch% " + marker.string(), "ext-target"));
  EXPECT_FALSE(ext.ok);
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(work / "marker"));
  EXPECT_FALSE(fs::exists(marker));

  // The URL is the fourth argument of the clone command, and the stub repeats it in its error as
  // git does. That puts the credentials into text which must be redacted both on the channel and
  // in the reply.
  harness.use_logging_git("echo \"fatal: unable to access '$4'\" >&2; exit 128");
  const std::string token_url = "https://ghp_token@127.0.0.1:9/r.git";
  const auto failed = harness.call("clone_repo", clone_payload(token_url, (fixture.root() / "t").string()));
  EXPECT_EQ(failed.json, json_quoted("Clone failed: fatal: unable to access 'https://<redacted>@127.0.0.1:9/r.git'"));
  EXPECT_EQ(messages(),
            std::vector<std::string>{json_quoted("fatal: unable to access 'https://<redacted>@127.0.0.1:9/r.git'")});
  EXPECT_NE(harness.git_calls().find(token_url), std::string::npos) << harness.git_calls();
}

TEST_F(CloneCommands, TheDefaultCloneFolderFollowsHome) {
  struct Case {
    std::optional<std::string> home;
    std::string folder;
  };
  // Without HOME the folder is relative to "./", with an empty HOME it is the bare name, and a
  // slash at the end is not doubled. The byte FF is not valid UTF-8, and such a HOME is treated as
  // if it were not set.
  const std::vector<Case> cases = {
      {std::nullopt, "./PelmorProjects"},          {"", "PelmorProjects"},
      {"/home/user", "/home/user/PelmorProjects"}, {"/home/user/", "/home/user/PelmorProjects"},
      {"/home/\xff", "./PelmorProjects"},
  };
  for (const auto& c : cases) {
    const test::ScopedVariable home("HOME", c.home);
    const auto answer = harness.call("get_default_clone_dir", json::object());
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, json_quoted(c.folder)) << c.folder;
  }
}

TEST_F(CloneCommands, APathIsANonEmptyFolderOnlyWhenItListsAnEntry) {
  const fs::path root = fixture.root();
  fs::create_directories(root / "empty");
  fixture.write_file(root / "hidden", ".only", "x");
  fixture.write_file(root / "full", "a.txt", "x");
  fixture.write_file(root, "file", "x");
  fs::create_directory_symlink(root / "full", root / "link");
  struct Case {
    std::string path;
    bool nonempty;
  };
  // A dot file counts as an entry and a link to a folder is followed. Blank, missing and
  // plain-file paths answer false, not an error, and white space around a path is trimmed.
  const std::vector<Case> cases = {
      {"  ", false},
      {(root / "missing").string(), false},
      {(root / "file").string(), false},
      {(root / "empty").string(), false},
      {(root / "hidden").string(), true},
      {(root / "link").string(), true},
      {" " + (root / "full").string() + "\t", true},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call("path_is_nonempty_dir", {{"path", c.path}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, c.nonempty ? "true" : "false") << c.path;
  }
}

// A folder that cannot be listed counts as empty. Root lists every folder, so the check runs as
// nobody in a child process.
TEST_F(CloneCommands, AFolderThatCannotBeListedIsNotNonEmpty) {
  const fs::path locked = fixture.root() / "locked";
  fixture.write_file(locked, "a.txt", "x");
  fs::permissions(locked, fs::perms::none);
  // Lets the unprivileged child pass through the parent folder, so what fails is the listing of
  // the locked folder and not the way to it.
  fs::permissions(fixture.root(), fs::perms::all);
  // Dropping root cannot be taken back, so it is done in a child and the test process keeps its
  // rights.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process may no longer change it. Exit
    // status 2 tells a failed drop from a wrong answer, which gives 1. Run by an ordinary user,
    // the child skips this, as the folder is closed to its owner too.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    // The child passes only if there is a value and it is false; an error counts as a failure. It
    // leaves by _exit so that the fixture's destructors do not run a second time in the child.
    const auto nonempty = path_is_nonempty_dir(locked.string());
    ::_exit(nonempty && !*nonempty ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Gives the owner access again, so that the folder can be emptied and removed.
  fs::permissions(locked, fs::perms::owner_all);
  // The exit status means something only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pelmor::commands
