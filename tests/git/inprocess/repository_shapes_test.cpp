// Every read of both backends on repositories of many shapes, made with the real git, compared
// field by field with git's own porcelain view of the same repository. A new shape is one row.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "git/inprocess/gix_git_handler.h"
#include "library_leak_suppression.h"
#include "library_test_support.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class Shape;
using Make = std::function<void(Shape&)>;

struct ShapeRow {
  std::string name;
  Make make;
  friend void PrintTo(const ShapeRow& row, std::ostream* out) { *out << row.name; }
};

// Splits at NUL; no empty piece after a final NUL.
Strings nul_fields(const std::string& bytes) {
  Strings fields;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\0', start);
    fields.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

Strings text_lines(const std::string& text) {
  Strings lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string lossy(const std::string& bytes) { return support::decode_utf8_lossy(bytes); }

std::string conflict_type(std::string_view code) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {"DD", "both_deleted"},  {"AU", "added_by_us"}, {"UD", "deleted_by_them"}, {"UA", "added_by_them"},
      {"DU", "deleted_by_us"}, {"AA", "both_added"},  {"UU", "both_modified"}};
  const auto found = types.find(code);
  return found == types.end() ? std::string() : found->second;
}

// One letter for a status entry of either backend's vocabulary.
char status_letter(const std::string& status, bool staged) {
  static const std::map<std::string, char> words = {{"added", 'A'},    {"deleted", 'D'},    {"modified", 'M'},
                                                    {"renamed", 'R'},  {"typechange", 'T'}, {"copied", 'C'},
                                                    {"untracked", '?'}};
  if (const auto found = words.find(status); found != words.end()) return found->second;
  if (status.size() == 1) return status[0];
  if (status.size() == 2) return staged ? status[0] : status[1];
  return '!';
}

// A branch as both backends list it.
struct BranchRow {
  bool current;
  bool remote;
  std::string upstream;
  UpstreamStatus status;
  std::uint32_t ahead, behind;
  bool operator==(const BranchRow&) const = default;
  friend void PrintTo(const BranchRow& r, std::ostream* out) {
    *out << (r.current ? "*" : "") << (r.remote ? "remote " : "") << "up=" << r.upstream << " s"
         << static_cast<int>(r.status) << " +" << r.ahead << " -" << r.behind;
  }
};

// What git says, read from its porcelain output, and the mismatches of one backend against it.
class Shape : public test::LibraryTest {
 public:
  // The repository's raw output of a git run; the test fails when git does.
  std::string raw(Strings arguments) {
    auto output = fixture.run_git(repo, arguments);
    EXPECT_TRUE(output.succeeded()) << output.stderr_text();
    return output.stdout_bytes;
  }
  std::string trimmed(Strings arguments) {
    std::string text = raw(std::move(arguments));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  void write_bytes(const fs::path& relative, const std::string& bytes) {
    fs::create_directories((repo / relative).parent_path());
    std::ofstream(repo / relative, std::ios::binary) << bytes;
  }

  Strings mismatches;
  template <class A, class B>
  void expect(const std::string& field, const A& got, const B& wanted) {
    if (!(got == wanted)) {
      std::ostringstream line;
      line << field << ": reply " << ::testing::PrintToString(got) << ", git " << ::testing::PrintToString(wanted);
      mismatches.push_back(line.str());
    }
  }

  // The operation git's long status names, in the words of the status record.
  std::string operation_in_progress() {
    auto output = fixture.run_git(repo, {"-c", "core.quotepath=false", "status"});
    const std::string text = output.stdout_bytes;
    if (text.find("You are in the middle of an am session") != std::string::npos) return "am";
    if (text.find("rebase in progress") != std::string::npos) return "rebase";
    if (text.find("You are currently rebasing") != std::string::npos) return "rebase";
    if (text.find("You are currently cherry-picking") != std::string::npos) return "cherry-pick";
    if (text.find("You are currently reverting") != std::string::npos) return "revert";
    if (text.find("You have unmerged paths") != std::string::npos ||
        text.find("you are still merging") != std::string::npos)
      return "merge";
    return "";
  }

  struct GitStatus {
    std::map<std::string, char> staged, changed;  // raw path to letter
    std::set<std::string> untracked;
    std::map<std::string, std::string> conflicts;
  };
  GitStatus git_status() {
    GitStatus status;
    const Strings fields = nul_fields(raw({"status", "--porcelain=v1", "-z"}));
    for (std::size_t at = 0; at < fields.size(); ++at) {
      const std::string& entry = fields[at];
      if (entry.size() < 4) continue;
      const std::string code = entry.substr(0, 2);
      const std::string path = entry.substr(3);
      if (code[0] == 'R' || code[0] == 'C' || code[1] == 'R' || code[1] == 'C') ++at;  // the old name follows
      if (code == "??") {
        status.untracked.insert(path);
      } else if (code == "!!") {
      } else if (code.find('U') != std::string::npos || code == "AA" || code == "DD") {
        status.conflicts[path] = conflict_type(code);
      } else {
        if (code[0] != ' ') status.staged[path] = code[0];
        if (code[1] != ' ') status.changed[path] = code[1];
      }
    }
    return status;
  }

  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> git_numstat(Strings arguments) {
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> counts;
    arguments.insert(arguments.end(), {"--numstat", "-z"});
    const Strings fields = nul_fields(raw(arguments));
    for (std::size_t at = 0; at < fields.size(); ++at) {
      std::istringstream line(fields[at]);
      std::string added, deleted, path;
      std::getline(line, added, '\t');
      std::getline(line, deleted, '\t');
      std::getline(line, path);
      if (path.empty() && at + 2 < fields.size()) {  // a rename: old and new names follow
        path = fields[at + 2];
        at += 2;
      }
      if (added == "-") continue;  // binary: no count
      counts[path] = {static_cast<std::uint32_t>(std::stoul(added)), static_cast<std::uint32_t>(std::stoul(deleted))};
    }
    return counts;
  }

  void compare_status(const GitOperationHandler& backend) {
    auto reply = backend.get_repo_status({.repo_path = repo.string()});
    if (!reply) return expect("get_repo_status", display_text(reply.error()), std::string("a reply"));
    const GitStatus wanted = git_status();
    const std::string operation = operation_in_progress();

    const auto letters = [](const std::vector<FileStatusItem>& items, bool staged) {
      std::map<std::string, char> map;
      for (const auto& item : items) map[item.path] = status_letter(item.status, staged);
      return map;
    };
    const auto lossy_keys = [](const std::map<std::string, char>& map) {
      std::map<std::string, char> decoded;
      for (const auto& [path, letter] : map) decoded[lossy(path)] = letter;
      return decoded;
    };
    expect("stagedFiles", letters(reply->staged_files, true), lossy_keys(wanted.staged));
    expect("changedFiles", letters(reply->changed_files, false), lossy_keys(wanted.changed));
    std::set<std::string> untracked;
    for (const auto& path : wanted.untracked) untracked.insert(lossy(path));
    expect("unversionedFiles", std::set<std::string>(reply->unversioned_files.begin(), reply->unversioned_files.end()),
           untracked);
    for (const auto& item : reply->unversioned_items) {
      const bool folder = item.path.ends_with('/');
      expect("unversionedItems kind of " + item.path, item.kind == UnversionedItemKind::directory, folder);
    }

    std::map<std::string, std::string> conflicts;
    for (const auto& item : reply->conflicted_files) conflicts[item.path] = item.conflict_type;
    std::map<std::string, std::string> wanted_conflicts;
    if (!operation.empty())
      for (const auto& [path, type] : wanted.conflicts) wanted_conflicts[lossy(path)] = type;
    expect("conflictedFiles", conflicts, wanted_conflicts);

    expect("mergeInProgress", reply->merge_in_progress, operation == "merge");
    expect("rebaseInProgress", reply->rebase_in_progress, operation == "rebase");
    expect("amInProgress", reply->am_in_progress, operation == "am");
    expect("cherryPickInProgress", reply->cherry_pick_in_progress, operation == "cherry-pick");
    expect("revertInProgress", reply->revert_in_progress, operation == "revert");

    const std::string branch = trimmed({"branch", "--show-current"});
    const std::string current = branch.empty() ? "detached@" + trimmed({"rev-parse", "--short", "HEAD"}) : branch;
    expect("currentBranch", reply->current_branch.value_or(""), current);
    expect("shallow", reply->shallow, trimmed({"rev-parse", "--is-shallow-repository"}) == "true");

    // The counts of git's status -v: its diffs pair paths by status.renames (else diff.renames).
    auto renames = fixture.run_git(repo, {"config", "status.renames"});
    if (!renames.succeeded()) renames = fixture.run_git(repo, {"config", "diff.renames"});
    std::string setting = renames.succeeded() ? renames.stdout_bytes : "true";
    while (!setting.empty() && setting.back() == '\n') setting.pop_back();
    const auto staged_counts = git_numstat({"-c", "diff.renames=" + setting, "diff", "--cached"});
    const auto changed_counts = git_numstat({"-c", "diff.renames=" + setting, "diff"});
    const auto compare_counts = [&](const std::vector<FileStatusItem>& items,
                                    const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>& counts,
                                    const std::string& list) {
      for (const auto& item : items) {
        // A rename's or a copy's counts are the pair's, not its new file's.
        const char letter = status_letter(item.status, list == "stagedFiles");
        if (letter == 'R' || letter == 'C') continue;
        for (const auto& [path, pair] : counts) {
          if (lossy(path) != item.path) continue;
          if (!item.additions && !item.deletions && too_big.contains(path)) continue;
          expect(list + " counts of " + item.path, std::pair(item.additions.value_or(0), item.deletions.value_or(0)),
                 pair);
          expect(list + " counts present for " + item.path, item.additions.has_value(), true);
        }
      }
    };
    compare_counts(reply->staged_files, staged_counts, "stagedFiles");
    compare_counts(reply->changed_files, changed_counts, "changedFiles");

    // The diff of every listed change, asked for by the name the reply shows.
    for (const auto& [path, letter] : wanted.changed) compare_diff(backend, path, false);
    for (const auto& [path, letter] : wanted.staged) compare_diff(backend, path, true);
  }

  // git's diff lines: kind, content, the end-of-file marker and a carriage return at the end.
  struct Line {
    char kind;
    std::string content;
    bool no_newline;
    bool carriage_return;
    bool operator==(const Line&) const = default;
    friend void PrintTo(const Line& line, std::ostream* out) {
      *out << line.kind << line.content << (line.carriage_return ? "<CR>" : "") << (line.no_newline ? "<EOF>" : "");
    }
  };
  void compare_diff(const GitOperationHandler& backend, const std::string& raw_path, bool staged) {
    if (fs::is_directory(repo / raw_path) && fs::exists(repo / raw_path / ".git")) return;  // a submodule
    auto reply = backend.get_diff({.repo_path = repo.string(), .file_path = lossy(raw_path), .staged = staged});
    const std::string field = std::string(staged ? "staged" : "unstaged") + " diff of " + lossy(raw_path);
    if (!reply) return expect(field, display_text(reply.error()), std::string("a diff"));
    // A diff too big to show says so in place of its lines.
    if (too_big.contains(raw_path) && reply->too_large_bytes) return;
    Strings arguments = {"diff"};
    if (staged) arguments.push_back("--cached");
    arguments.insert(arguments.end(), {"--", raw_path});
    const std::string text = raw(arguments);
    expect(field + " isBinary", reply->is_binary, text.find("\nBinary files ") != std::string::npos);
    std::vector<Line> wanted;
    bool in_hunk = false;
    for (const auto& line : text_lines(text)) {
      if (line.starts_with("@@")) in_hunk = true;
      if (!in_hunk || line.empty() || line.starts_with("@@")) continue;
      if (line[0] == '\\') {
        if (!wanted.empty()) wanted.back().no_newline = true;
        continue;
      }
      const bool cr = line.back() == '\r';
      wanted.push_back({line[0] == '+'   ? '+'
                        : line[0] == '-' ? '-'
                                         : ' ',
                        lossy(line.substr(1, line.size() - 1 - (cr ? 1 : 0))), false, cr});
    }
    std::vector<Line> got;
    for (const auto& hunk : reply->hunks) {
      for (const auto& line : hunk.lines) {
        const char kind = line.kind == DiffLineKind::add ? '+' : line.kind == DiffLineKind::remove ? '-' : ' ';
        got.push_back({kind, line.content, line.no_newline_at_end, line.carriage_return});
      }
    }
    expect(field, got, wanted);
  }

  struct Decoration {
    std::string name;
    CommitRefKind kind;
    auto operator<=>(const Decoration&) const = default;
    friend void PrintTo(const Decoration& d, std::ostream* out) { *out << d.name << "/" << static_cast<int>(d.kind); }
  };

  void compare_history(const GitOperationHandler& backend, const GitOperationHandler& history_reader,
                       CommitLogScope scope) {
    auto reply = history_reader.get_commit_history({.repo_path = repo.string(), .limit = 500, .scope = scope});
    const std::string field = scope == CommitLogScope::all_refs ? "all refs history" : "history";
    if (!reply) return expect(field, display_text(reply.error()), std::string("a history"));
    Strings arguments = {"log", "--format=%H%x00%h%x00%P%x00%s%x00%D%x00", "--decorate=full"};
    if (scope == CommitLogScope::all_refs) {
      arguments.insert(arguments.end(), {"--topo-order", "--branches", "--tags", "--remotes", "HEAD"});
    }
    const Strings fields = nul_fields(raw(arguments));
    Strings hashes, wanted_hashes;
    for (const auto& item : *reply) hashes.push_back(item.hash);
    for (std::size_t at = 0; at + 4 < fields.size(); at += 5) {
      std::string hash = fields[at];
      while (!hash.empty() && hash.front() == '\n') hash.erase(0, 1);
      wanted_hashes.push_back(hash);
      const auto found = std::ranges::find(*reply, hash, &CommitHistoryItem::hash);
      if (found == reply->end()) continue;
      expect(field + " short hash of " + hash, found->short_hash, fields[at + 1]);
      std::istringstream parents(fields[at + 2]);
      Strings wanted_parents{std::istream_iterator<std::string>(parents), std::istream_iterator<std::string>()};
      expect(field + " parents of " + hash, found->parent_hashes, wanted_parents);
      expect(field + " subject of " + hash, found->message, lossy(fields[at + 3]));
      std::set<Decoration> decorations, wanted_decorations;
      for (const auto& decoration : found->ref_decorations) decorations.insert({decoration.name, decoration.kind});
      std::istringstream names(fields[at + 4]);
      for (std::string name; std::getline(names, name, ',');) {
        while (name.starts_with(" ")) name.erase(0, 1);
        if (name.starts_with("HEAD -> ")) name.erase(0, 8);
        if (name.starts_with("tag: ")) name.erase(0, 5);
        if (name == "HEAD" || name.ends_with("/HEAD")) continue;
        if (name.starts_with("refs/heads/"))
          wanted_decorations.insert({lossy(name.substr(11)), CommitRefKind::local_branch});
        if (name.starts_with("refs/remotes/"))
          wanted_decorations.insert({lossy(name.substr(13)), CommitRefKind::remote_branch});
        if (name.starts_with("refs/tags/")) wanted_decorations.insert({lossy(name.substr(10)), CommitRefKind::tag});
      }
      expect(field + " decorations of " + hash, decorations, wanted_decorations);
    }
    expect(field + " commits", hashes, wanted_hashes);
    if (scope != CommitLogScope::current_checkout) return;
    // The details and files of the newest few commits.
    for (std::size_t at = 0; at < std::min<std::size_t>(wanted_hashes.size(), 4); ++at)
      compare_commit(backend, wanted_hashes[at]);
  }

  void compare_commit(const GitOperationHandler& backend, const std::string& hash) {
    auto details = backend.get_commit_details({.repo_path = repo.string(), .commit_hash = hash});
    if (!details) return expect("details of " + hash, display_text(details.error()), std::string("details"));
    const Strings fields = nul_fields(raw({"log", "-1", "--format=%aN%x00%aE%x00%P%x00", hash}));
    expect("details author of " + hash, details->author, lossy(fields.at(0)));
    expect("details email of " + hash, details->author_email, lossy(fields.at(1)));
    std::istringstream parents(fields.at(2));
    Strings wanted_parents{std::istream_iterator<std::string>(parents), std::istream_iterator<std::string>()};
    expect("details parents of " + hash, details->parent_hashes, wanted_parents);
    Strings tags;
    for (const auto& line : text_lines(raw({"tag", "--points-at", hash}))) tags.push_back(lossy(line));
    Strings got_tags = details->tags;
    std::ranges::sort(got_tags);
    std::ranges::sort(tags);
    expect("details tags of " + hash, got_tags, tags);

    if (wanted_parents.size() > 1) return;  // a merge's files are read against its first parent elsewhere
    auto files = backend.get_commit_files({.repo_path = repo.string(), .commit_hash = hash});
    if (!files) return expect("files of " + hash, display_text(files.error()), std::string("files"));
    std::map<std::string, std::string> got, wanted;
    for (const auto& file : *files) got[file.path] = file.status;
    static const std::map<char, std::string> words = {{'A', "added"},   {'D', "deleted"}, {'M', "modified"},
                                                      {'R', "renamed"}, {'C', "copied"},  {'T', "modified"}};
    const Strings listed =
        nul_fields(raw({"diff-tree", "-r", "-z", "--root", "--no-commit-id", "--no-renames", "--name-status", hash}));
    for (std::size_t at = 0; at + 1 < listed.size(); at += 2) {
      const char letter = listed[at][0];
      if (letter == 'R' || letter == 'C') ++at;
      wanted[lossy(listed[at + 1])] = words.contains(letter) ? words.at(letter) : std::string(1, letter);
    }
    expect("files of " + hash, got, wanted);
  }

  void compare_branches(const GitOperationHandler& backend) {
    auto reply = backend.get_branches({.repo_path = repo.string()});
    if (!reply) return expect("get_branches", display_text(reply.error()), std::string("branches"));
    std::map<std::string, BranchRow> got, wanted;
    for (const auto& branch : *reply)
      got[branch.name] = {branch.is_current,      branch.is_remote, branch.upstream.value_or(""),
                          branch.upstream_status, branch.ahead,     branch.behind};
    const std::string current = trimmed({"branch", "--show-current"});
    const Strings lines = text_lines(
        raw({"for-each-ref", "--format=%(refname)%00%(upstream:short)%00%(upstream:track,nobracket)%00%(upstream)",
             "refs/heads", "refs/remotes"}));
    for (const auto& line : lines) {
      const Strings f = nul_fields(line);
      const bool remote = f[0].starts_with("refs/remotes/");
      const std::string name = lossy(f[0].substr(remote ? 13 : 11));
      if (remote && name.ends_with("/HEAD")) continue;
      BranchRow row{name == current && !remote, remote, remote ? "" : lossy(f.size() > 1 ? f[1] : ""),
                    UpstreamStatus::none,       0,      0};
      const std::string track = f.size() > 2 ? f[2] : "";
      if (!row.upstream.empty()) row.status = track == "gone" ? UpstreamStatus::missing : UpstreamStatus::tracked;
      std::istringstream words(track);
      for (std::string word, number; words >> word >> number;) {
        if (number.ends_with(",")) number.pop_back();
        if (word == "ahead") row.ahead = std::stoul(number);
        if (word == "behind") row.behind = std::stoul(number);
      }
      wanted[name] = row;
    }
    expect("branches", got, wanted);
  }

  void compare_tags(const GitOperationHandler& backend) {
    auto reply = backend.get_tags({.repo_path = repo.string()});
    if (!reply) return expect("get_tags", display_text(reply.error()), std::string("tags"));
    std::map<std::string, std::pair<std::string, std::string>> got, wanted;
    for (const auto& tag : *reply) got[tag.name] = {tag.hash, tag.message.value_or("")};
    for (const auto& line : text_lines(raw(
             {"for-each-ref", "--format=%(refname:short)%00%(objectname:short)%00%(contents:subject)", "refs/tags"}))) {
      const Strings f = nul_fields(line);
      wanted[lossy(f.at(0))] = {f.size() > 1 ? f[1] : "", lossy(f.size() > 2 ? f[2] : "")};
    }
    expect("tags", got, wanted);
  }

  void compare_markers(const GitOperationHandler& backend) {
    auto reply = backend.get_commit_markers({.repo_path = repo.string()});
    if (!reply) return expect("get_commit_markers", display_text(reply.error()), std::string("markers"));
    expect("localHead", reply->local_head.value_or(""), trimmed({"rev-parse", "HEAD"}));
    auto upstream = fixture.run_git(repo, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"});
    std::string name = upstream.succeeded() ? upstream.stdout_bytes : "";
    while (!name.empty() && name.back() == '\n') name.pop_back();
    expect("upstreamRef", reply->upstream_ref.value_or(""), name);
  }

  // Every read of `backend`; the history of the in-process backend is read by its own reader.
  Strings read_all(const GitOperationHandler& backend) {
    mismatches.clear();
    compare_status(backend);
    compare_history(backend, backend, CommitLogScope::current_checkout);
    compare_history(backend, backend, CommitLogScope::all_refs);
    compare_branches(backend);
    compare_tags(backend);
    compare_markers(backend);
    return mismatches;
  }

  // Paths too big to count or show in a reply: their counts may be left out, their diffs refused.
  std::set<std::string> too_big;
};

class RepositoryShapes : public Shape, public ::testing::WithParamInterface<ShapeRow> {};

TEST_P(RepositoryShapes, EveryReadOfBothBackendsAgreesWithGit) {
  GetParam().make(*this);
  const CliGitHandler cli;
  const GixGitHandler in_process(std::make_shared<const CliGitHandler>());
  for (const auto& [label, backend] : {std::pair<std::string, const GitOperationHandler*>{"GitCliOnly", &cli},
                                       std::pair<std::string, const GitOperationHandler*>{"Default", &in_process}}) {
    const Strings found = read_all(*backend);
    std::string joined;
    for (const auto& line : found) joined += "\n  " + line;
    EXPECT_TRUE(found.empty()) << label << ":" << joined;
  }
}

// A small history: two commits on main.
void base(Shape& s) {
  s.write("a.txt", "one\ntwo\nthree\n");
  s.write("b.txt", "bee\n");
  s.commit_all("first");
  s.write("a.txt", "one\n2\nthree\n");
  s.commit_all("second\n\nbody line\n\nSigned-off-by: A <a@example.com>\n");
}

// Conflicts of every kind git's status prints, a binary file's and a submodule's among them.
void every_unmerged_kind(Shape& s) {
  const auto commit = [&](const std::string& message, const std::string& submodule_commit) {
    s.git({"add", "--all", "--", ":!sub"});
    s.git({"update-index", "--add", "--cacheinfo", "160000," + submodule_commit + ",sub"});
    s.git({"commit", "--quiet", "-m", message});
    return s.head();
  };
  s.write("uu.txt", "base\n");
  s.write("du.txt", "base\n");
  s.write("ud.txt", "base\n");
  s.write("renamed.txt", "moved by both\n");
  s.write_bytes("binary.dat", std::string("\0\1base", 6));
  const std::string first = s.commit_all("base");
  commit("submodule", first);
  s.git({"checkout", "--quiet", "-b", "topic"});
  s.write("uu.txt", "theirs\n");
  fs::remove(s.repo / "ud.txt");
  s.write("du.txt", "theirs\n");
  s.write("aa.txt", "theirs\n");
  s.write_bytes("binary.dat", std::string("\0\1theirs", 8));
  s.git({"mv", "renamed.txt", "renamed-theirs.txt"});
  commit("topic side", s.git({"commit-tree", "-m", "theirs", "HEAD^{tree}"}).substr(0, 40));
  s.git({"checkout", "--quiet", "main"});
  s.write("uu.txt", "ours\n");
  fs::remove(s.repo / "du.txt");
  s.write("ud.txt", "ours\n");
  s.write("aa.txt", "ours\n");
  s.write_bytes("binary.dat", std::string("\0\1ours", 6));
  s.git({"mv", "renamed.txt", "renamed-ours.txt"});
  commit("main side", s.git({"commit-tree", "-m", "ours", "HEAD^{tree}"}).substr(0, 40));
  s.fixture.run_git(s.repo, {"merge", "topic"});
}

// A patch of topic's applied with `git am -3` to a main that changed the same line: stopped.
void am_session(Shape& s) {
  s.make_diverged_branches();
  const std::string patch = s.git({"format-patch", "--stdout", "main..topic"});
  s.fixture.write_file(s.fixture.root(), "topic.patch", patch);
  s.fixture.run_git(s.repo, {"am", "-3", (s.fixture.root() / "topic.patch").string()});
}

// A clone whose remote maps its branches elsewhere than refs/remotes/<remote>/.
void custom_fetch_refspec(Shape& s) {
  base(s);
  const fs::path clone = s.fixture.root() / "clone";
  s.fixture.git(s.fixture.root(), {"clone", "--quiet", s.repo.string(), clone.string()});
  s.repo = clone;
  s.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/mirror/*"});
  s.git({"fetch", "--quiet", "origin"});
  s.git({"update-ref", "-d", "refs/remotes/origin/main"});
  s.git({"update-ref", "-d", "refs/remotes/origin/HEAD"});
  s.write("local.txt", "ahead\n");
  s.commit_all("ahead of the mirror");
}

std::string row_name(const ::testing::TestParamInfo<ShapeRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Shapes, RepositoryShapes,
    ::testing::Values(ShapeRow{"plain_changes",
                               [](Shape& s) {
                                 base(s);
                                 s.write("a.txt", "one\n2\nthree\nfour\n");
                                 s.write("staged.txt", "new\n");
                                 s.git({"add", "staged.txt"});
                                 s.write("untracked/inner.txt", "u\n");
                                 s.write("loose.txt", "l\n");
                                 fs::remove(s.repo / "b.txt");
                               }},
                      ShapeRow{"merge_conflict",
                               [](Shape& s) {
                                 s.make_diverged_branches();
                                 s.fixture.run_git(s.repo, {"merge", "topic"});
                               }},
                      ShapeRow{"every_unmerged_kind", every_unmerged_kind},
                      ShapeRow{"cherry_pick_conflict",
                               [](Shape& s) {
                                 s.make_diverged_branches();
                                 s.fixture.run_git(s.repo, {"cherry-pick", "topic"});
                               }},
                      ShapeRow{"rebase_conflict",
                               [](Shape& s) {
                                 s.make_diverged_branches();
                                 s.fixture.run_git(s.repo, {"rebase", "topic"});
                               }},
                      ShapeRow{"am_session", am_session},
                      ShapeRow{"names_not_utf8",
                               [](Shape& s) {
                                 base(s);
                                 s.write("tracked\xe9latin1.txt", "one\n");
                                 s.write("staged\xe9.txt", "one\n");
                                 s.commit_all("latin-1 names");
                                 s.write("tracked\xe9latin1.txt", "one\nmore\n");
                                 s.write("staged\xe9.txt", "one\ntwo\n");
                                 s.git({"add", "staged\xe9.txt"});
                                 s.write("d\xe9r/inner.txt", "inside\n");
                               }},
                      ShapeRow{"end_of_file_and_line_ends",
                               [](Shape& s) {
                                 s.write("eof.txt", "a\nb\n");
                                 s.write("crlf.txt", "x\ny\n");
                                 s.write("gains.txt", "p\nq");
                                 s.write("staged-eof.txt", "s\nt\n");
                                 s.commit_all("line ends");
                                 s.write("eof.txt", "a\nb");
                                 s.write("crlf.txt", "x\r\ny\r\n");
                                 s.write("gains.txt", "p\nq\n");
                                 s.write("staged-eof.txt", "s\nt");
                                 s.git({"add", "staged-eof.txt"});
                               }},
                      ShapeRow{"local_upstream",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"branch", "--track", "topic", "main"});
                                 s.write("c.txt", "see\n");
                                 s.commit_all("third");
                               }},
                      ShapeRow{"upstream_gone",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"config", "branch.main.remote", "origin"});
                                 s.git({"config", "branch.main.merge", "refs/heads/main"});
                               }},
                      ShapeRow{"custom_fetch_refspec", custom_fetch_refspec},
                      ShapeRow{"detached_head_commits",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"checkout", "--quiet", "--detach"});
                                 s.write("detached.txt", "only here\n");
                                 s.commit_all("reachable from HEAD only");
                               }},
                      ShapeRow{"reference_kinds",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"tag", "light"});
                                 s.git({"tag", "-a", "annotated", "-m", "annotated subject\n\nbody"});
                                 s.git({"tag", "-a", "tag-of-tag", "annotated", "-m", "a tag of a tag"});
                                 s.git({"symbolic-ref", "refs/heads/alias", "refs/heads/main"});
                                 s.git({"branch", "other", "HEAD~1"});
                               }},
                      ShapeRow{"untracked_files_all",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"config", "status.showUntrackedFiles", "all"});
                                 s.write("d/one.txt", "1\n");
                                 s.write("d/e/two.txt", "2\n");
                               }},
                      ShapeRow{"renames_off",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"config", "status.renames", "false"});
                                 s.git({"mv", "b.txt", "moved.txt"});
                               }},
                      ShapeRow{"renames_and_copies",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"config", "status.renames", "copies"});
                                 s.write("copy.txt", "one\n2\nthree\n");
                                 s.git({"add", "copy.txt"});
                                 s.write("a.txt", "one\n2\nthree\nchanged\n");
                                 s.git({"add", "a.txt"});
                               }},
                      ShapeRow{"rename_with_intent_to_add",
                               [](Shape& s) {
                                 base(s);
                                 fs::rename(s.repo / "a.txt", s.repo / "z.txt");
                                 s.git({"add", "-N", "z.txt"});
                               }},
                      ShapeRow{"replace_reference",
                               [](Shape& s) {
                                 base(s);
                                 const std::string second = s.head();
                                 s.write("c.txt", "see\n");
                                 s.commit_all("third");
                                 s.git({"replace", "--graft", "HEAD", second + "~1"});
                               }},
                      ShapeRow{"grafts_file",
                               [](Shape& s) {
                                 base(s);
                                 s.write("c.txt", "see\n");
                                 const std::string third = s.commit_all("third");
                                 s.fixture.write_file(s.repo, ".git/info/grafts", third + "\n");
                               }},
                      ShapeRow{"commit_in_another_encoding",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"config", "i18n.commitEncoding", "ISO-8859-1"});
                                 s.write("c.txt", "see\n");
                                 s.git({"add", "c.txt"});
                                 s.git({"commit", "--quiet", "-m", "caf\xe9 au lait"});
                               }},
                      ShapeRow{"shallow_clone",
                               [](Shape& s) {
                                 base(s);
                                 const fs::path clone = s.fixture.root() / "shallow";
                                 s.fixture.git(s.fixture.root(), {"clone", "--quiet", "--depth", "1",
                                                                  "file://" + s.repo.string(), clone.string()});
                                 s.repo = clone;
                               }},
                      ShapeRow{"sha256_objects",
                               [](Shape& s) {
                                 s.repo = s.fixture.root() / "sha256";
                                 s.fixture.git(s.fixture.root(), {"init", "--quiet", "--object-format=sha256", "-b",
                                                                  "main", s.repo.string()});
                                 base(s);
                                 s.write("a.txt", "one\n2\nthree\nfour\n");
                                 s.write("new.txt", "n\n");
                                 s.git({"add", "new.txt"});
                               }},
                      ShapeRow{"sparse_cone_with_file_outside",
                               [](Shape& s) {
                                 s.write("in/a.txt", "in\n");
                                 s.write("out/b.txt", "out\n");
                                 s.commit_all("two folders");
                                 s.git({"sparse-checkout", "set", "--cone", "in"});
                                 s.write("out/b.txt", "out, written back\n");
                               }},
                      ShapeRow{"file_too_big_to_count",
                               [](Shape& s) {
                                 std::string lines;
                                 for (int line = 0; line < 900'000; ++line) lines += "line of a big file\n";
                                 s.write("big.txt", lines);
                                 s.write("small.txt", "small\n");
                                 s.commit_all("big");
                                 s.write("big.txt", lines + "one more\n");
                                 s.write("small.txt", "small\nchanged\n");
                                 s.too_big.insert("big.txt");
                               }}),
    row_name);

}  // namespace
}  // namespace pelmor::git
