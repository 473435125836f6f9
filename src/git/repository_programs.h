#pragma once
// Which programs a git run may start while it reads for the window without the user asking for
// a program: the status, the line counts, the diffs, the in-process reader's questions to git,
// the check of the Log's signatures.
//
// A cloned or unpacked repository can name any program in its own configuration (its config,
// config.worktree and the files they include). None of those runs on a read: the fsmonitor hook,
// the clean, smudge and process commands of its filters, the OpenPGP, SSH and X.509 programs
// that check signatures. What the user configured in the global or the system configuration runs
// as git runs it: a filter such as Git LFS's must clean the work tree's files, or every file it
// manages would look changed. A filter a .gitattributes names but only the repository defines is
// no filter: the content is taken as it is. No read starts a hook, and no read rewrites the index
// (which would start post-index-change).
//
// Git cannot be told to forget a setting, only to take another value: a command of the
// repository's is replaced by the user's for the same key, or else by an empty one, which git
// takes as none. An empty process command hides the clean and smudge commands of its driver, so a
// process the repository adds to a driver the user gave only clean and smudge commands turns that
// driver off for reads: its files are compared as they are.
//
// Diff drivers are kept out by the reads' own arguments: every read of a diff or of line counts
// passes read_diff_options, since a textconv's or an external diff's output could not be parsed
// or staged as a patch, whoever configured them.
//
// Runs the user asked for (a commit, a branch switch) keep the repository's own settings, all
// but its fsmonitor hook; the programs of the repositories nested in it stay off.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/git_arguments.h"
#include "git/git_program.h"

namespace pelmor::git {

// The diff options of every read that compares content.
inline const GitArgumentList read_diff_options = {"--no-ext-diff", "--no-textconv"};

// The settings a read's runs are given, looked up once for the runs of one read.
struct ReadPrograms {
  std::vector<std::pair<std::string, std::string>> settings;  // configuration key, value
  // Whether the repository's index records a gitlink, as the look-up of nested repositories found
  // it: an unchanged one that no .gitmodules names is on no line of a status.
  bool index_holds_gitlink = false;
};

// One look-up of the configuration of `repository` and of every checked-out repository its index
// holds as a gitlink, whether .gitmodules names it or not, theirs included (git reading its files
// runs nothing of them): read_programs_from_listing of what they list. A key a nested
// repository's configuration sets is turned off for the whole read, the way one of the
// repository's own is. A failed look-up finds no program of the
// repository's; the settings that hold for every read stay.
ReadPrograms read_programs(const std::filesystem::path& repository);

// The settings for the entries of `git config -z --show-scope --get-regexp` over the program keys
// (scope NUL key, then LF value when there is one, NUL): each program key whose value git would
// take from the repository's own configuration is set to the user's value (the last one of the
// system and global configuration), or else turned off; the fsmonitor hook and the signature
// programs are always given explicitly, the user's or else none and git's defaults; hooks are off
// and the index is not refreshed on disk.
ReadPrograms read_programs_from_listing(std::string_view listing);

// The environment that hands `programs` to git: GIT_CONFIG_COUNT, GIT_CONFIG_KEY_<n> and
// GIT_CONFIG_VALUE_<n>. Names travel apart from their values, so no value can change what is set.
EnvironmentPairs read_environment(const ReadPrograms& programs);

// The environment of a read of git's own records (its configuration, the index, the refs), which
// start no program whatever a configuration says: optional locks off and the settings every read
// gets, nothing looked up.
EnvironmentPairs plain_read_environment();

// The settings of a run the user asked for in a repository whose own program listing is
// `repository_listing` and whose nested repositories' listings are `nested_listing` (both as
// read_programs_from_listing takes them): the fsmonitor hook is off, and each program key a nested
// repository's own configuration sets takes the value git takes in the repository itself, or is
// turned off. The user asked for a run in this repository, not for the programs of another one
// inside it.
ReadPrograms requested_programs_from_listings(std::string_view repository_listing, std::string_view nested_listing);

// The environment of a run the user asked for in `repository`: requested_programs_from_listings of
// its listing and of those of the nested repositories its index holds, looked up as read_programs
// does.
EnvironmentPairs requested_run_environment(const std::filesystem::path& repository);

}  // namespace pelmor::git
