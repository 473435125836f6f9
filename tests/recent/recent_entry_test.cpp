/*
 * Checks how a repository path becomes an entry for the desktop's recently used list: its title,
 * its folder URI and the command that reopens it. The earlier tests compare plain values. The last
 * one takes the command through GLib's bookmark format, splits it into arguments and runs a real
 * script with them, so quoting is judged by its effect as well as its text.
 */
#include "recent/recent_entry.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "process_runner.h"
#include "temporary_folder.h"

namespace pelmor::recent {
namespace {

namespace fs = std::filesystem;

TEST(RecentEntry, TitlesARepositoryByTheLastNameInItsPath) {
  struct Case {
    std::string path;
    std::string title;
  };
  // Trailing separators are dropped before the last name is taken, and slash and backslash both
  // separate, so "/mixed\style/repo\name" gives "name". A path with nothing but separators has no
  // name to take and comes back unchanged, as does the empty path.
  const std::vector<Case> cases = {
      {"/home/u/work/repo", "repo"},
      {"/home/u/work/repo/", "repo"},
      {"/home/u/work/repo//", "repo"},
      {"repo", "repo"},
      {"C:\\Users\\u\\repo", "repo"},
      {"C:\\Users\\u\\repo\\", "repo"},
      {"/mixed\\style/repo\\name", "name"},
      {"/", "/"},
      {"///", "///"},
      {"\\", "\\"},
      {"", ""},
      {"/home/u/caf\u00e9 d\u00e9p\u00f4t", "caf\u00e9 d\u00e9p\u00f4t"},
  };
  for (const auto& c : cases) EXPECT_EQ(repository_title(c.path), c.title) << c.path;
}

TEST(RecentEntry, ListsTheRepositoryAsAFolderThatOpensInANewWindow) {
  // The trailing slash is deliberate: the URI must not gain a second one and the title ignores it,
  // while the description keeps the path exactly as given.
  const auto entry = recent_entry("/home/u/work/repo/", "/usr/bin/pelmor");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->uri, "file:///home/u/work/repo/");
  EXPECT_EQ(entry->display_name, "repo");
  EXPECT_EQ(entry->description, "/home/u/work/repo/");
  EXPECT_EQ(entry->mime_type, "inode/directory");
  EXPECT_EQ(entry->application_name, "Pelmor");
  EXPECT_EQ(entry->application_command, "'/usr/bin/pelmor' --new-window open %f");
  EXPECT_EQ(entry->groups, std::vector<std::string>{"pelmor"});
  EXPECT_FALSE(entry->is_private);
}

TEST(RecentEntry, GivesEveryAbsolutePathAFolderUriAndRefusesTheOthers) {
  struct Case {
    std::string path;
    std::string uri;  // empty: refused
  };
  // The folder URI ends in a slash, added when the path lacks one, while "/" gains none. Escaping
  // works on UTF-8 bytes, so one accented letter becomes two codes, %C3%A9. A tilde is not
  // expanded, which makes "~/repo" a relative path, refused like the empty one.
  const std::vector<Case> cases = {
      {"/home/u/work/repo", "file:///home/u/work/repo/"},
      {"/", "file:///"},
      {"/tmp/with space/100%/#x?", "file:///tmp/with%20space/100%25/%23x%3F/"},
      {"/home/u/caf\u00e9", "file:///home/u/caf%C3%A9/"},
      {"repo", ""},
      {"./repo", ""},
      {"~/repo", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto entry = recent_entry(c.path, "/usr/bin/pelmor");
    if (c.uri.empty()) {
      // ASSERT ends the test here, before error() is read from an entry that holds a value.
      ASSERT_FALSE(entry) << c.path;
      EXPECT_EQ(entry.error(), "Cannot convert repository path to URI: " + c.path);
    } else {
      ASSERT_TRUE(entry) << c.path << ": " << entry.error();
      EXPECT_EQ(entry->uri, c.uri) << c.path;
    }
  }
}

struct GFree {
  // GLib allocated this memory, so it has to go back through g_free and not through the delete
  // that unique_ptr uses by default.
  void operator()(gpointer memory) const { g_free(memory); }
};
struct BookmarkFree {
  void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};
using Bookmarks = std::unique_ptr<GBookmarkFile, BookmarkFree>;

// The program the desktop would start for the entry: the entry goes through the recently-used file's
// own format and comes back with its field codes expanded for `folder`, then is split as a shell does.
std::vector<std::string> launched_argv(const std::string& command, const std::string& folder) {
  // The folder is joined to the scheme without escaping, so callers must pass an absolute path
  // that needs none.
  const std::string uri = "file://" + folder;
  Bookmarks written(g_bookmark_file_new());
  g_bookmark_file_add_application(written.get(), uri.c_str(), "Pelmor", command.c_str());
  gsize length = 0;
  std::unique_ptr<gchar, GFree> data(g_bookmark_file_to_data(written.get(), &length, nullptr));
  Bookmarks read(g_bookmark_file_new());
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value; the code below therefore runs on after a failure.
  EXPECT_TRUE(g_bookmark_file_load_from_data(read.get(), data.get(), length, nullptr));
  gchar* exec = nullptr;
  EXPECT_TRUE(
      g_bookmark_file_get_application_info(read.get(), uri.c_str(), "Pelmor", &exec, nullptr, nullptr, nullptr));
  std::unique_ptr<gchar, GFree> expanded(exec);
  gchar** argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(expanded.get(), nullptr, &argv, nullptr)) << expanded.get();
  std::vector<std::string> arguments;
  // A failed parse leaves argv null, hence the first test in the condition; g_strfreev accepts
  // null as well.
  for (gchar** argument = argv; argument != nullptr && *argument != nullptr; ++argument)
    arguments.emplace_back(*argument);
  g_strfreev(argv);
  return arguments;
}

TEST(RecentEntry, TheCommandStillStartsTheProgramWhenItsPathHasSpacesQuotesOrPercentSigns) {
  const test::TemporaryFolder folder;
  const fs::path& root = folder.path();
  // The names strain different steps: "50%f and %u" would be altered by field code expansion if
  // its percent signs were not escaped, while spaces, quotes and backslashes would change how the
  // command is split.
  const std::vector<std::string> folders = {"plain",       "with space",   "it's",     "say \"hi\"",
                                            "100%",        "50%f and %u",  "%%",       "$HOME `date`",
                                            "back\\slash", "semi;colon &", "caf\u00e9"};
  for (const auto& name : folders) {
    const fs::path executable = root / name / "pelmor";
    fs::create_directories(executable.parent_path());
    // The script prints its own path and then each argument on a line of its own. The stream is a
    // temporary, so the file is closed at the end of this statement, before it is run.
    std::ofstream(executable) << "#!/bin/sh\nfor argument in \"$0\" \"$@\"; do printf '%s\\n' \"$argument\"; done\n";
    fs::permissions(executable, fs::perms::owner_all);

    const auto argv = launched_argv(application_command(executable.string()), "/home/u/work/repo/");
    ASSERT_EQ(argv, (std::vector<std::string>{executable.string(), "--new-window", "open", "/home/u/work/repo/"}))
        << application_command(executable.string());
    const auto ran = support::run_process({.argv = argv});
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(ran->stdout_bytes, executable.string() + "\n--new-window\nopen\n/home/u/work/repo/\n") << name;
  }
}

}  // namespace
}  // namespace pelmor::recent
