#pragma once
// A repository stopped in a merge whose files conflict as a test lays them out, proposals for them
// stored as the resolution command stores them (without a provider), and a git that fails `add` or
// `update-index` when a test asks it to. Shared by the tests of the commands that work on stored
// proposals.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ai/conflicts/conflict_regions.h"
#include "ai/conflicts/conflict_session_store.h"
#include "ai/conflicts/prepare_conflict.h"
#include "ai/conflicts/proposal_id.h"
#include "cli_test_support.h"
#include "git_fixture.h"

namespace pelmor::test {

// One file as the common ancestor, main ("ours") and the merged branch ("theirs") hold it.
struct ConflictSides {
  std::string base;
  std::string ours;
  std::string theirs;
};

// Sides that conflict in `regions` separate places, each region's lines "ours<i>", "theirs<i>"
// (and "base<i>" in the ancestor), with `line_end` after every line.
inline ConflictSides conflict_sides(std::size_t regions, std::string_view line_end = "\n") {
  ConflictSides sides;
  const auto line = [&](std::string text) { return text + std::string(line_end); };
  for (std::size_t i = 0; i < regions; ++i) {
    // Git joins two changes with three or fewer unchanged lines between them into one region.
    std::string keep;
    for (const char* suffix : {"a", "b", "c", "d"}) keep += line("keep" + std::to_string(i) + suffix);
    sides.base += keep + line("base" + std::to_string(i));
    sides.ours += keep + line("ours" + std::to_string(i));
    sides.theirs += keep + line("theirs" + std::to_string(i));
  }
  const std::string tail = line("end");
  sides.base += tail;
  sides.ours += tail;
  sides.theirs += tail;
  return sides;
}

class ConflictRepository {
 public:
  // An empty repository "name" in the fixture's folder; `object_format` "sha1" or "sha256".
  explicit ConflictRepository(GitFixture& fixture, std::string_view object_format = "sha1",
                              std::string_view name = "repo")
      : fixture_(fixture), path_(fixture.root() / name) {
    std::filesystem::create_directories(path_);
    fixture_.git(path_, {"init", "--quiet", "--initial-branch=main", "--object-format=" + std::string(object_format)});
  }

  const std::filesystem::path& path() const { return path_; }

  // Commits every file's ancestor on main, its "theirs" on branch "other" and its "ours" on main,
  // then merges "other" into main, which stops with each file whose sides differ conflicted.
  // `unchanged` files are committed once and stay as they are.
  void merge(const std::map<std::string, ConflictSides>& files,
             const std::map<std::string, std::string>& unchanged = {}) {
    for (const auto& [file, text] : unchanged) fixture_.write_file(path_, file, text);
    for (const auto& [file, sides] : files) fixture_.write_file(path_, file, sides.base);
    fixture_.commit_all(path_, "base");
    fixture_.git(path_, {"checkout", "-q", "-b", "other"});
    for (const auto& [file, sides] : files) fixture_.write_file(path_, file, sides.theirs);
    fixture_.commit_all(path_, "other");
    fixture_.git(path_, {"checkout", "-q", "main"});
    for (const auto& [file, sides] : files) fixture_.write_file(path_, file, sides.ours);
    fixture_.commit_all(path_, "main");
    EXPECT_FALSE(fixture_.run_git(path_, {"merge", "-q", "other"}).succeeded()) << "the merge must stop";
  }

  std::string read(std::string_view file) const {
    std::ifstream stream(path_ / file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
  }
  void write(std::string_view file, std::string_view bytes) { fixture_.write_file(path_, file, bytes); }

  // The file's unmerged entries and all its entries, as git lists them.
  std::string unmerged(std::string_view file) {
    return fixture_.git(path_, {"ls-files", "-u", "-z", "--", ":(literal)" + std::string(file)});
  }
  std::string staged(std::string_view file) {
    return fixture_.git(path_, {"ls-files", "--stage", "-z", "--", ":(literal)" + std::string(file)});
  }

  // The conflict regions of the file as it is now.
  std::vector<ai::ConflictRegion> regions(std::string_view file) const {
    auto parsed = ai::parse_conflict_regions(read(file));
    EXPECT_TRUE(parsed) << file << " has no well-formed regions";
    return parsed ? std::move(*parsed) : std::vector<ai::ConflictRegion>{};
  }

  // Prepares the file as the resolution command does and stores a proposal for it in which region
  // i is replaced by `replacements[i]`; regions beyond the list get none. Returns its id.
  std::string propose(ai::ConflictSessionStore& store, std::string_view file,
                      const std::vector<std::string>& replacements) {
    auto prepared = ai::prepare_conflict(ai::OperationContext{}, path_, file, std::size_t{1} << 20);
    EXPECT_TRUE(prepared) << "cannot prepare " << file << ": " << prepared.error().code.text();
    if (!prepared) return {};
    std::vector<ai::ConflictReplacement> stored;
    for (std::size_t i = 0; i < replacements.size() && i < prepared->regions.size(); ++i) {
      stored.push_back({prepared->regions[i].id, prepared->regions[i].range, replacements[i]});
    }
    std::string id = ai::proposal_id(prepared->conflicted_bytes, std::chrono::system_clock::now());
    EXPECT_TRUE(store.insert(
        id, ai::ConflictSession::create(std::move(prepared->repo_path), std::string(file),
                                        std::move(prepared->conflicted_bytes), std::move(prepared->unmerged_index),
                                        std::move(stored), store.now())));
    return id;
  }

 private:
  GitFixture& fixture_;
  std::filesystem::path path_;
};

// While it lives, the configured git is a stand-in that logs its arguments (calls()) and runs the
// real git, but exits with 1 for a verb (the word after "-C <repository>") that fail() named.
class FailingGit {
 public:
  explicit FailingGit(const std::filesystem::path& folder) : folder_(folder), git_(folder, body(folder)) {}

  // From now on git fails `verb` ("add", "update-index"), or runs it again.
  void fail(std::string_view verb, bool failing = true) {
    const std::filesystem::path marker = folder_ / ("fail-" + std::string(verb));
    if (failing) {
      std::ofstream(marker).flush();
    } else {
      std::filesystem::remove(marker);
    }
  }
  // Every run so far, its arguments on a line.
  std::string calls() const { return git_.calls(); }

 private:
  static std::string body(const std::filesystem::path& folder) {
    return "if [ \"$1\" = -C ] && [ -e '" + (folder / "fail-").string() + "'\"$3\" ]; then exit 1; fi\n" +
           "exec \"$REAL_GIT\" \"$@\"";
  }

  std::filesystem::path folder_;
  LoggingGit git_;
};

}  // namespace pelmor::test
