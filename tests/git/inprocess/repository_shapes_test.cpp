// Every read of both backends on repositories of many shapes, made with the real git, compared
// field by field with git's own porcelain view of the same repository. A new shape is one row.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <cstdlib>

#include "git/inprocess/gix_git_handler.h"
#include "library_leak_suppression.h"
#include "library_test_support.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Declared ahead because Make takes a Shape& and ShapeRow stores a Make, while the class itself
// comes later, after the helpers it uses.
class Shape;
using Make = std::function<void(Shape&)>;

// The name becomes the test's suffix through row_name, so it has to be unique among the rows and
// made of letters, digits and underscores, as GoogleTest requires. PrintTo makes GoogleTest show a
// row by that name in its messages instead of by its bytes.
struct ShapeRow {
  std::string name;
  Make make;
  friend void PrintTo(const ShapeRow& row, std::ostream* out) { *out << row.name; }
};

// Splits at NUL; no empty piece after a final NUL.
Strings nul_fields(const std::string& bytes) {
  // Empty pieces between two NULs are kept, because callers read fields by position. "a\0\0b\0"
  // gives "a", "" and "b"; an empty input gives no field at all.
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

// Splits at line feeds, with no extra empty line after a final one. A carriage return before the
// line feed stays on the line, and compare_diff relies on that to tell CRLF lines apart.
Strings text_lines(const std::string& text) {
  Strings lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The replies hold decoded text while git prints raw bytes, so git's side goes through the same
// decoder before the two are compared. Raw bytes are kept wherever a path is handed back to git.
std::string lossy(const std::string& bytes) { return support::decode_utf8_lossy(bytes); }

// The seven two-letter codes are those git's short status uses for unmerged paths. An unknown code
// gives an empty string, which then shows up as a mismatch in the conflict map. The std::less<>
// comparator allows the lookup by string_view without building a string.
std::string conflict_type(std::string_view code) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {"DD", "both_deleted"},  {"AU", "added_by_us"}, {"UD", "deleted_by_them"}, {"UA", "added_by_them"},
      {"DU", "deleted_by_us"}, {"AA", "both_added"},  {"UU", "both_modified"}};
  const auto found = types.find(code);
  return found == types.end() ? std::string() : found->second;
}

// One letter for a status entry of either backend's vocabulary.
char status_letter(const std::string& status, bool staged) {
  // Words are tried first, then a single letter, then a two-letter code whose first column is the
  // index and whose second is the work tree. "AM" gives 'A' for the staged list and 'M' for the
  // changed list. Anything else becomes '!', a letter git_status stores for no path, so an unknown
  // word surfaces as a mismatch.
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
  // Equality covers the whole row, so one wrong count or upstream makes the branch map differ, and
  // PrintTo shows both versions of the row.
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
    // The check does not stop the test: after a failed run the caller goes on with whatever git
    // printed. Commands whose failure is an expected answer go through fixture.run_git directly
    // instead.
    auto output = fixture.run_git(repo, arguments);
    EXPECT_TRUE(output.succeeded()) << output.stderr_text();
    return output.stdout_bytes;
  }
  // For answers of a single value. It strips line feeds and spaces at the end alone, so leading
  // blanks would survive.
  std::string trimmed(Strings arguments) {
    std::string text = raw(std::move(arguments));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  // Binary mode keeps line feeds and NUL bytes as given, which the CRLF and binary shapes depend
  // on. Missing parent folders are created first, and an existing file is replaced whole.
  void write_bytes(const fs::path& relative, const std::string& bytes) {
    fs::create_directories((repo / relative).parent_path());
    std::ofstream(repo / relative, std::ios::binary) << bytes;
  }

  // Differences are gathered here rather than asserted one by one, so a single run lists all that
  // a backend gets wrong. read_all clears the list before each backend.
  Strings mismatches;
  template <class A, class B>
  void expect(const std::string& field, const A& got, const B& wanted) {
    // Needs just an operator== between the two types, and GoogleTest's printer for the message.
    // The types with a PrintTo of their own print readably here; others use the default form.
    if (!(got == wanted)) {
      std::ostringstream line;
      line << field << ": reply " << ::testing::PrintToString(got) << ", git " << ::testing::PrintToString(wanted);
      mismatches.push_back(line.str());
    }
  }

  // The operation git's long status names, in the words of the status record.
  std::string operation_in_progress() {
    // The first matching phrase wins, so the order of the tests is part of the result. The merge
    // phrases come last, after the more specific operations have been ruled out. The phrases are
    // git's English ones, so the run must not be translated.
    auto output = fixture.run_git(repo, {"-c", "core.quotepath=false", "status"});
    const std::string text = output.stdout_bytes;
    if (text.find("You are in the middle of an am session") != std::string::npos) return "am";
    if (text.find("rebase in progress") != std::string::npos) return "rebase";
    if (text.find("You are currently rebasing") != std::string::npos) return "rebase";
    if (text.find("You are currently cherry-picking") != std::string::npos) return "cherry-pick";
    // git prints this wording when a sequence still has picks to do but CHERRY_PICK_HEAD is gone,
    // the state sequence_waiting builds. The revert pair below works the same way.
    if (text.find("Cherry-pick currently in progress") != std::string::npos) return "cherry-pick";
    if (text.find("You are currently reverting") != std::string::npos) return "revert";
    if (text.find("Revert currently in progress") != std::string::npos) return "revert";
    if (text.find("You have unmerged paths") != std::string::npos ||
        text.find("you are still merging") != std::string::npos)
      return "merge";
    return "";
  }

  // Keys are raw paths as git printed them, since compare_diff later passes them back to git. They
  // are decoded just before a comparison with the reply. An untracked folder keeps its trailing
  // slash.
  struct GitStatus {
    std::map<std::string, char> staged, changed;  // raw path to letter
    std::set<std::string> untracked;
    std::map<std::string, std::string> conflicts;
    std::map<std::string, std::string> staged_from;  // a staged rename's source
  };
  GitStatus git_status() {
    GitStatus status;
    // With -z, names arrive unquoted and NUL-separated, so tabs, quotes and bytes that are not
    // UTF-8 come through unchanged.
    const Strings fields = nul_fields(raw({"status", "--porcelain=v1", "-z"}));
    for (std::size_t at = 0; at < fields.size(); ++at) {
      const std::string& entry = fields[at];
      // An entry is two code letters, a space and a path of at least one byte. Anything shorter
      // cannot be split as below.
      if (entry.size() < 4) continue;
      const std::string code = entry.substr(0, 2);
      const std::string path = entry.substr(3);
      // A rename or copy takes two fields, the new name and then the old one. "R  moved.txt"
      // followed by "b.txt" gives staged["moved.txt"] = 'R' and staged_from["moved.txt"] =
      // "b.txt". If the second field were not skipped here, the old name would be read as an entry
      // of its own.
      if (code[0] == 'R' || code[0] == 'C' || code[1] == 'R' || code[1] == 'C') {
        ++at;  // the old name follows
        if (code[0] == 'R' && at < fields.size()) status.staged_from[path] = fields[at];
      }
      // Untracked and ignored entries are taken out before the two columns are split, or '?' and
      // '!' would be stored as change letters. Ignored ones go into no list.
      if (code == "??") {
        status.untracked.insert(path);
      } else if (code == "!!") {
      } else if (code.find('U') != std::string::npos || code == "AA" || code == "DD") {
        // A 'U' in either column, or AA or DD, marks an unmerged path. These have to be recognised
        // before the split below, where AA would read as an added file with a further change.
        status.conflicts[path] = conflict_type(code);
      } else {
        // One path can land in both maps: "AM" is added in the index and modified again in the
        // work tree. A space means that side has no change.
        if (code[0] != ' ') status.staged[path] = code[0];
        if (code[1] != ' ') status.changed[path] = code[1];
      }
    }
    return status;
  }

  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> git_numstat(Strings arguments) {
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> counts;
    // The options are appended at the end, so callers must not pass a "--" or paths of their own.
    arguments.insert(arguments.end(), {"--numstat", "-z"});
    const Strings fields = nul_fields(raw(arguments));
    for (std::size_t at = 0; at < fields.size(); ++at) {
      // A record is "added<TAB>deleted<TAB>path". The last read takes the rest of the record, so a
      // tab inside a file name stays part of the name.
      std::istringstream line(fields[at]);
      std::string added, deleted, path;
      std::getline(line, added, '\t');
      std::getline(line, deleted, '\t');
      std::getline(line, path);
      // With -z a rename leaves the path empty and puts the two names in the next two fields.
      // "1<TAB>0<TAB>", "old", "new" is counted under "new", and the index moves past both names.
      if (path.empty() && at + 2 < fields.size()) {  // a rename: old and new names follow
        path = fields[at + 2];
        at += 2;
      }
      // git prints "-" for both counts of a binary file. Skipping it leaves the path out of the
      // map, and also keeps std::stoul from throwing on a dash.
      if (added == "-") continue;  // binary: no count
      counts[path] = {static_cast<std::uint32_t>(std::stoul(added)), static_cast<std::uint32_t>(std::stoul(deleted))};
    }
    return counts;
  }

  void compare_status(const GitOperationHandler& backend) {
    // A refused request is recorded as one mismatch and ends this comparison, since there is no
    // reply to compare. The other compare functions treat an error in the same way.
    auto reply = backend.get_repo_status({.repo_path = repo.string()});
    if (!reply) return expect("get_repo_status", display_text(reply.error()), std::string("a reply"));
    const GitStatus wanted = git_status();
    const std::string operation = operation_in_progress();

    // Turns a reply list into a path-to-letter map, so neither the order of the items nor the
    // backend's choice of words or letters matters to the comparison.
    const auto letters = [](const std::vector<FileStatusItem>& items, bool staged) {
      std::map<std::string, char> map;
      for (const auto& item : items) map[item.path] = status_letter(item.status, staged);
      return map;
    };
    // Decodes git's raw paths into the form the reply shows. Two raw names that decode to the same
    // text would share one key.
    const auto lossy_keys = [](const std::map<std::string, char>& map) {
      std::map<std::string, char> decoded;
      for (const auto& [path, letter] : map) decoded[lossy(path)] = letter;
      return decoded;
    };
    expect("stagedFiles", letters(reply->staged_files, true), lossy_keys(wanted.staged));
    // A submodule whose own files changed is a row of its own, marked dirty, not a changed file.
    auto changed = letters(reply->changed_files, false);
    // git's short status prints " M" for a submodule with changes inside, so such rows are added
    // to the reply's side. try_emplace leaves a letter alone where the path is already in the
    // changed list.
    for (const auto& submodule : reply->submodules)
      if (submodule.dirty) changed.try_emplace(submodule.path, 'M');
    expect("changedFiles", changed, lossy_keys(wanted.changed));
    std::set<std::string> untracked;
    for (const auto& path : wanted.untracked) untracked.insert(lossy(path));
    // Compared as sets: the order of the untracked files is not part of the check.
    expect("unversionedFiles", std::set<std::string>(reply->unversioned_files.begin(), reply->unversioned_files.end()),
           untracked);
    for (const auto& item : reply->unversioned_items) {
      // git ends an untracked folder's path with a slash, and the item's kind has to agree with
      // that. The paths themselves were compared just above.
      const bool folder = item.path.ends_with('/');
      expect("unversionedItems kind of " + item.path, item.kind == UnversionedItemKind::directory, folder);
    }

    std::map<std::string, std::string> conflicts;
    for (const auto& item : reply->conflicted_files) conflicts[item.path] = item.conflict_type;
    // Unmerged paths are conflicts with or without an operation: a stash that did not apply leaves them.
    std::map<std::string, std::string> wanted_conflicts;
    for (const auto& [path, type] : wanted.conflicts) wanted_conflicts[lossy(path)] = type;
    expect("conflictedFiles", conflicts, wanted_conflicts);

    // Since operation holds a single word, at most one of these five flags is expected to be true,
    // and all five are expected false when nothing is under way.
    expect("mergeInProgress", reply->merge_in_progress, operation == "merge");
    expect("rebaseInProgress", reply->rebase_in_progress, operation == "rebase");
    expect("amInProgress", reply->am_in_progress, operation == "am");
    expect("cherryPickInProgress", reply->cherry_pick_in_progress, operation == "cherry-pick");
    expect("revertInProgress", reply->revert_in_progress, operation == "revert");

    // On a detached HEAD git prints no branch name, and the reply is expected to show "detached@"
    // followed by git's own abbreviated commit id.
    const std::string branch = trimmed({"branch", "--show-current"});
    const std::string current = branch.empty() ? "detached@" + trimmed({"rev-parse", "--short", "HEAD"}) : branch;
    expect("currentBranch", reply->current_branch.value_or(""), current);
    expect("shallow", reply->shallow, trimmed({"rev-parse", "--is-shallow-repository"}) == "true");

    // The counts of git's status -v: its diffs pair paths by status.renames (else diff.renames).
    auto renames = fixture.run_git(repo, {"config", "status.renames"});
    // A failed lookup means the key is not set. status.renames wins over diff.renames, and with
    // neither set the value falls back to "true".
    if (!renames.succeeded()) renames = fixture.run_git(repo, {"config", "diff.renames"});
    std::string setting = renames.succeeded() ? renames.stdout_bytes : "true";
    while (!setting.empty() && setting.back() == '\n') setting.pop_back();
    // The setting is passed explicitly because `git diff` does not read status.renames. With the
    // value "copies", for instance, a staged copy is counted as a pair, just as the status pairs
    // it.
    const auto staged_counts = git_numstat({"-c", "diff.renames=" + setting, "diff", "--cached"});
    const auto changed_counts = git_numstat({"-c", "diff.renames=" + setting, "diff"});
    const auto compare_counts = [&](const std::vector<FileStatusItem>& items,
                                    const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>& counts,
                                    const std::string& list) {
      // Looks for git's count of each listed item. An item without one, such as a binary file, is
      // not checked here.
      for (const auto& item : items) {
        // A staged rename's or copy's counts are the pair's; in the work tree git pairs only what
        // was added with intent to add, which the status lists as the new file.
        const char letter = status_letter(item.status, list == "stagedFiles");
        if (list == "changedFiles" && (letter == 'R' || letter == 'C')) continue;
        for (const auto& [path, pair] : counts) {
          // The counts are keyed by raw path and the item by decoded path, so the raw one is
          // decoded for the match and kept raw for the too_big lookup.
          if (lossy(path) != item.path) continue;
          if (!item.additions && !item.deletions && too_big.contains(path)) continue;
          // The numbers are compared with absent read as zero, and the presence check below then
          // tells the two apart: a pure rename has to carry 0 and 0 rather than no counts.
          expect(list + " counts of " + item.path, std::pair(item.additions.value_or(0), item.deletions.value_or(0)),
                 pair);
          expect(list + " counts present for " + item.path, item.additions.has_value(), true);
        }
      }
    };
    compare_counts(reply->staged_files, staged_counts, "stagedFiles");
    compare_counts(reply->changed_files, changed_counts, "changedFiles");

    // A row for each gitlink of the index or of HEAD, and for each path .gitmodules configures.
    std::set<std::string> submodules, wanted_submodules;
    // Collected as a set, so the order of the submodule rows is not compared.
    for (const auto& submodule : reply->submodules) submodules.insert(submodule.path);
    // 160000 is git's mode for a gitlink. A record reads "160000 <id> <stage><TAB><path>", and an
    // unmerged gitlink has several such records, which the set folds into one path.
    for (const auto& record : nul_fields(fixture.run_git(repo, {"ls-files", "--stage", "-z"}).stdout_bytes))
      if (record.starts_with("160000 ")) wanted_submodules.insert(lossy(record.substr(record.find('\t') + 1)));
    // HEAD is read as well, so a gitlink removed from the index but still committed keeps its row.
    for (const auto& record : nul_fields(fixture.run_git(repo, {"ls-tree", "-r", "-z", "HEAD"}).stdout_bytes))
      if (record.starts_with("160000 ")) wanted_submodules.insert(lossy(record.substr(record.find('\t') + 1)));
    if (fs::exists(repo / ".gitmodules")) {
      // Prints lines such as "submodule.outer.path outer"; the value starts after the first space.
      // A .gitmodules entry counts here even where the index has no gitlink for it.
      const auto configured = fixture.run_git(repo, {"config", "--file", ".gitmodules", "--get-regexp", "\\.path$"});
      for (const auto& line : text_lines(configured.stdout_bytes))
        if (const auto space = line.find(' '); space != std::string::npos)
          wanted_submodules.insert(line.substr(space + 1));
    }
    expect("submodules", submodules, wanted_submodules);
    // Must be set before the diffs below, because compare_diff uses it to leave submodule paths
    // out.
    gitlinks = wanted_submodules;

    // The diff of every listed change, asked for by the name the reply shows.
    for (const auto& [path, letter] : wanted.changed) compare_diff(backend, path, false);
    // An untracked folder is listed with a trailing slash and has no diff of its own, so just
    // plain files are asked for.
    for (const auto& path : wanted.untracked)
      if (!path.ends_with('/')) compare_diff(backend, path, false);
    for (const auto& [path, letter] : wanted.staged) {
      // Where the staged entry is a rename, the old name goes along, so that git's own diff can be
      // limited to the pair. Otherwise an empty string stands for no source.
      const auto from = wanted.staged_from.find(path);
      compare_diff(backend, path, true, from == wanted.staged_from.end() ? "" : from->second);
    }
  }

  // git's diff lines: kind, content, the end-of-file marker and a carriage return at the end.
  struct Line {
    // '+', '-' or a space for a context line. The carriage return and the missing final line feed
    // are kept out of content because the reply reports them as separate flags.
    char kind;
    std::string content;
    bool no_newline;
    bool carriage_return;
    bool operator==(const Line&) const = default;
    friend void PrintTo(const Line& line, std::ostream* out) {
      *out << line.kind << line.content << (line.carriage_return ? "<CR>" : "") << (line.no_newline ? "<EOF>" : "");
    }
  };
  // `from`: the source of a staged rename, diffed as git pairs the two. A copy shows as the new
  // file it is.
  void compare_diff(const GitOperationHandler& backend, const std::string& raw_path, bool staged,
                    const std::string& from = "") {
    // A submodule's commit is no file to diff, its folder there or not. The path itself, never what
    // a link there points at (a link to itself has no target).
    if (gitlinks.contains(lossy(raw_path)) ||
        (fs::is_directory(fs::symlink_status(repo / raw_path)) && fs::exists(repo / raw_path / ".git")))
      return;
    // The backend gets the decoded name, the one its status reply shows, and has to find the file
    // by it even if the name on disk is not UTF-8. git is asked with the raw bytes below.
    auto reply = backend.get_diff({.repo_path = repo.string(), .file_path = lossy(raw_path), .staged = staged});
    const std::string field = std::string(staged ? "staged" : "unstaged") + " diff of " + lossy(raw_path);
    if (!reply) return expect(field, display_text(reply.error()), std::string("a diff"));
    // A diff too big to show says so in place of its lines.
    if (too_big.contains(raw_path) && reply->too_large_bytes) return;
    expect(field + " line ending", reply->line_ending, line_ending(raw_path, staged));
    // The path's own change: nothing of a folder of the same name on the other side.
    const auto own = [](const std::string& path) {
      // "literal" stops characters such as * from acting as patterns. A plain path also matches
      // what lies beneath a folder of that name, so "staged" would bring in "staged/in.txt"; the
      // exclusion removes that.
      return Strings{":(literal)" + path, ":(exclude,literal)" + path + "/"};
    };
    Strings arguments = {"diff"};
    if (staged) arguments.push_back("--cached");
    // Rename detection needs both names in the path list: with the new one alone, git would show a
    // file added from nothing.
    if (!from.empty()) arguments.push_back("-M");
    arguments.push_back("--");
    if (!from.empty()) std::ranges::copy(own(from), std::back_inserter(arguments));
    std::ranges::copy(own(raw_path), std::back_inserter(arguments));
    // Lists index entries that match the path, which may also be files inside a tracked folder of
    // that name. The next step therefore looks for the exact path.
    const Strings tracked = nul_fields(raw({"ls-files", "-z", "--", raw_path}));
    // In file_and_folder_swapped the index lists "thing/inside.txt" but not "thing", so the file
    // "thing" counts as untracked. Its diff is then taken with --no-index, which exits with 1 when
    // the two sides differ; that is why run_git is used there and not raw().
    const bool untracked = !staged && std::ranges::find(tracked, raw_path) == tracked.end();
    // An untracked file's diff is its whole content added, even where a tracked folder of its name
    // was deleted.
    const std::string text =
        untracked ? fixture.run_git(repo, {"diff", "--no-index", "--", "/dev/null", raw_path}).stdout_bytes
                  : raw(arguments);
    // The line feed in front ties the match to the start of a line. Text inside a hunk begins with
    // '+', '-' or a space, so file content cannot be mistaken for this message.
    const bool binary = text.find("\nBinary files ") != std::string::npos;
    expect(field + " isBinary", reply->is_binary, binary);
    if (binary) return;  // shown as binary, without lines, even where one side is a symlink
    std::vector<Line> wanted;
    bool in_hunk = false;
    // Reads git's patch text into Line values. The index line and the "---" and "+++" headers come
    // before the first "@@" and are skipped by in_hunk; without it "--- a/a.txt" would count as a
    // removed line.
    for (const auto& line : text_lines(text)) {
      // A type change is two diffs, the old file's deletion and the new one's addition.
      if (line.starts_with("diff --git ")) in_hunk = false;
      if (line.starts_with("@@")) in_hunk = true;
      if (!in_hunk || line.empty() || line.starts_with("@@")) continue;
      if (line[0] == '\\') {
        if (!wanted.empty()) wanted.back().no_newline = true;
        continue;
      }
      // The diff's own line feed is already gone, so a '\r' at the end belongs to the file. "+x\r"
      // becomes kind '+', content "x" and carriage_return true: of three bytes, the prefix and the
      // '\r' are cut off.
      const bool cr = line.back() == '\r';
      wanted.push_back({line[0] == '+'   ? '+'
                        : line[0] == '-' ? '-'
                                         : ' ',
                        lossy(line.substr(1, line.size() - 1 - (cr ? 1 : 0))), false, cr});
    }
    std::vector<Line> got;
    // The hunks are joined into one list, as the lines from git were. Which lines are shown, and
    // in what order, is compared; the line numbers in the hunk headers are not.
    for (const auto& hunk : reply->hunks) {
      for (const auto& line : hunk.lines) {
        const char kind = line.kind == DiffLineKind::add ? '+' : line.kind == DiffLineKind::remove ? '-' : ' ';
        got.push_back({kind, line.content, line.no_newline_at_end, line.carriage_return});
      }
    }
    expect(field, got, wanted);
  }

  // The label git gives the path's own line endings, in the index or the work tree; unknown where
  // git names none of lf, crlf and mixed (no line end, binary, deleted).
  LineEndingStyle line_ending(const std::string& raw_path, bool staged) {
    const auto output = fixture.run_git(
        repo, {"ls-files", "--eol", "-z", "--cached", "--others", "--exclude-standard", "--", raw_path});
    // A record looks like "i/lf w/crlf attr/...<TAB>path". The words before the tab describe the
    // index side, the work tree side and the attributes.
    for (const auto& record : nul_fields(output.stdout_bytes)) {
      const std::size_t tab = record.find('\t');
      // The path argument can also match files below a folder of that name, so the exact path is
      // checked before the record is used.
      if (tab == std::string::npos || record.substr(tab + 1) != raw_path) continue;
      std::istringstream words(record.substr(0, tab));
      for (std::string word; words >> word;) {
        // The prefix picks the side: "i/" for a staged diff, "w/" for one against the work tree.
        // Words such as "w/none" or "w/-text" match none of the three endings and leave the result
        // unknown.
        if (!word.starts_with(staged ? "i/" : "w/")) continue;
        if (word.ends_with("/lf")) return LineEndingStyle::lf;
        if (word.ends_with("/crlf")) return LineEndingStyle::crlf;
        if (word.ends_with("/mixed")) return LineEndingStyle::mixed;
      }
    }
    return LineEndingStyle::unknown;
  }

  struct Decoration {
    std::string name;
    CommitRefKind kind;
    // The ordering lets decorations sit in a std::set, so the order in which a commit's references
    // are listed does not matter.
    auto operator<=>(const Decoration&) const = default;
    friend void PrintTo(const Decoration& d, std::ostream* out) { *out << d.name << "/" << static_cast<int>(d.kind); }
  };

  void compare_history(const GitOperationHandler& backend, const GitOperationHandler& history_reader,
                       CommitLogScope scope) {
    // git's log below is read without a limit, so a shape has to stay within 500 commits for the
    // two hash lists to agree.
    auto reply = history_reader.get_commit_history({.repo_path = repo.string(), .limit = 500, .scope = scope});
    const std::string field = scope == CommitLogScope::all_refs ? "all refs history" : "history";
    if (!reply) return expect(field, display_text(reply.error()), std::string("a history"));
    // Five NUL-ended fields per commit: id, short id, parents, subject and decorations. The
    // encoding is forced so that a shape's own log encoding setting cannot change git's side.
    Strings arguments = {"log", "--encoding=UTF-8", "--format=%H%x00%h%x00%P%x00%s%x00%D%x00", "--decorate=full"};
    if (scope == CommitLogScope::all_refs) {
      // HEAD is named as well because a detached HEAD can hold commits that no branch, tag or
      // remote branch reaches, as in the detached_head_commits shape.
      arguments.insert(arguments.end(), {"--topo-order", "--branches", "--tags", "--remotes", "HEAD"});
    }
    const Strings fields = nul_fields(raw(arguments));
    Strings hashes, wanted_hashes;
    for (const auto& item : *reply) hashes.push_back(item.hash);
    // git ends each commit's text with a line feed, so from the second commit on the id field
    // starts with one, which is stripped below. The piece left after the last commit is too short
    // to fill five fields, and the bound drops it.
    for (std::size_t at = 0; at + 4 < fields.size(); at += 5) {
      std::string hash = fields[at];
      while (!hash.empty() && hash.front() == '\n') hash.erase(0, 1);
      wanted_hashes.push_back(hash);
      // A commit missing from the reply is passed over here; the comparison of the hash lists
      // after the loop reports it.
      const auto found = std::ranges::find(*reply, hash, &CommitHistoryItem::hash);
      if (found == reply->end()) continue;
      expect(field + " short hash of " + hash, found->short_hash, fields[at + 1]);
      std::istringstream parents(fields[at + 2]);
      // Splitting at blanks gives an empty list for a root commit and several ids for a merge, in
      // git's order.
      Strings wanted_parents{std::istream_iterator<std::string>(parents), std::istream_iterator<std::string>()};
      expect(field + " parents of " + hash, found->parent_hashes, wanted_parents);
      expect(field + " subject of " + hash, found->message, lossy(fields[at + 3]));
      std::set<Decoration> decorations, wanted_decorations;
      for (const auto& decoration : found->ref_decorations) decorations.insert({decoration.name, decoration.kind});
      // With full decoration the field reads like "HEAD -> refs/heads/main, tag: refs/tags/v1.0".
      // It is cut at the commas, then the leading blanks and the two markers are removed.
      std::istringstream names(fields[at + 4]);
      for (std::string name; std::getline(names, name, ',');) {
        while (name.starts_with(" ")) name.erase(0, 1);
        if (name.starts_with("HEAD -> ")) name.erase(0, 8);
        if (name.starts_with("tag: ")) name.erase(0, 5);
        // A detached HEAD and a remote's symbolic HEAD are not expected among the decorations.
        // References outside the three namespaces below, such as refs/stash, add nothing either.
        if (name == "HEAD" || name.ends_with("/HEAD")) continue;
        // The numbers cut off the namespace: 11 characters of "refs/heads/", and below 13 of
        // "refs/remotes/" and 10 of "refs/tags/".
        if (name.starts_with("refs/heads/"))
          wanted_decorations.insert({lossy(name.substr(11)), CommitRefKind::local_branch});
        if (name.starts_with("refs/remotes/"))
          wanted_decorations.insert({lossy(name.substr(13)), CommitRefKind::remote_branch});
        if (name.starts_with("refs/tags/")) wanted_decorations.insert({lossy(name.substr(10)), CommitRefKind::tag});
      }
      expect(field + " decorations of " + hash, decorations, wanted_decorations);
    }
    // Compared as lists, so the order of the commits must match git's as well.
    expect(field + " commits", hashes, wanted_hashes);
    // The details do not depend on the scope, so they are read once, with the history of the
    // checkout.
    if (scope != CommitLogScope::current_checkout) return;
    // The details and files of the newest few commits.
    for (std::size_t at = 0; at < std::min<std::size_t>(wanted_hashes.size(), 4); ++at)
      compare_commit(backend, wanted_hashes[at]);
  }

  void compare_commit(const GitOperationHandler& backend, const std::string& hash) {
    auto details = backend.get_commit_details({.repo_path = repo.string(), .commit_hash = hash});
    if (!details) return expect("details of " + hash, display_text(details.error()), std::string("details"));
    // %aN and %aE are the author after .mailmap is applied. The NUL after %P keeps the third field
    // in place for a root commit, where it is empty; without it fields.at(2) would throw.
    const Strings fields = nul_fields(raw({"log", "-1", "--encoding=UTF-8", "--format=%aN%x00%aE%x00%P%x00", hash}));
    expect("details author of " + hash, details->author, lossy(fields.at(0)));
    expect("details email of " + hash, details->author_email, lossy(fields.at(1)));
    std::istringstream parents(fields.at(2));
    Strings wanted_parents{std::istream_iterator<std::string>(parents), std::istream_iterator<std::string>()};
    expect("details parents of " + hash, details->parent_hashes, wanted_parents);
    Strings trailers, wanted_trailers;
    for (const auto& trailer : details->trailers) trailers.push_back(trailer.key + ": " + trailer.value);
    // "only" drops the rest of the message and "unfold" joins a continued trailer into one line,
    // so each printed line is one trailer.
    for (auto line : text_lines(raw({"log", "-1", "--encoding=UTF-8", "--format=%(trailers:only,unfold)", hash}))) {
      while (line.ends_with(' ')) line.pop_back();  // an empty value's separator
      if (!line.empty()) wanted_trailers.push_back(lossy(line));
    }
    // Both sides lose their trailing blanks: a trailer with an empty value is built above as "Key:
    // " and would otherwise differ from git's trimmed line.
    for (auto& trailer : trailers)
      while (trailer.ends_with(' ')) trailer.pop_back();
    expect("details trailers of " + hash, trailers, wanted_trailers);
    Strings tags;
    for (const auto& line : text_lines(raw({"tag", "--points-at", hash}))) tags.push_back(lossy(line));
    Strings got_tags = details->tags;
    // Both lists are sorted first, so just the set of tags counts, not the order in which the
    // reply gives them.
    std::ranges::sort(got_tags);
    std::ranges::sort(tags);
    expect("details tags of " + hash, got_tags, tags);

    if (wanted_parents.size() > 1) return;  // a merge's files are read against its first parent elsewhere
    auto files = backend.get_commit_files({.repo_path = repo.string(), .commit_hash = hash});
    if (!files) return expect("files of " + hash, display_text(files.error()), std::string("files"));
    std::map<std::string, std::string> got, wanted;
    for (const auto& file : *files) got[file.path] = file.status;
    // A type change is expected as "modified" here, although the status lists have a word of their
    // own for it.
    static const std::map<char, std::string> words = {{'A', "added"},   {'D', "deleted"}, {'M', "modified"},
                                                      {'R', "renamed"}, {'C', "copied"},  {'T', "modified"}};
    // --root makes a commit without parents list its files as added; without it git prints nothing
    // for one. With --no-renames a moved file is expected as two rows, one deleted and one added.
    const Strings listed =
        nul_fields(raw({"diff-tree", "-r", "-z", "--root", "--no-commit-id", "--no-renames", "--name-status", hash}));
    // Status and path alternate as separate fields: "M", "a.txt", "A", "c.txt".
    for (std::size_t at = 0; at + 1 < listed.size(); at += 2) {
      const char letter = listed[at][0];
      if (letter == 'R' || letter == 'C') ++at;
      // A letter without a word in the table is kept as it is, so it shows in the mismatch rather
      // than being dropped.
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
    // Empty on a detached HEAD, so that no branch is then expected to be current.
    const std::string current = trimmed({"branch", "--show-current"});
    const Strings lines = text_lines(
        raw({"for-each-ref", "--format=%(refname)%00%(upstream:short)%00%(upstream:track,nobracket)%00%(upstream)",
             "refs/heads", "refs/remotes"}));
    for (const auto& line : lines) {
      // Empty columns in the middle are kept but no piece follows the last NUL, so a branch
      // without an upstream yields three fields, two of them empty. The size checks below allow
      // for fewer.
      const Strings f = nul_fields(line);
      const bool remote = f[0].starts_with("refs/remotes/");
      // Cuts "refs/remotes/" (13 characters) or "refs/heads/" (11), which leaves the remote's name
      // in front of a remote branch, as in "origin/main".
      const std::string name = lossy(f[0].substr(remote ? 13 : 11));
      if (remote && name.ends_with("/HEAD")) continue;
      // Remote branches are expected without an upstream, with status none and both counts zero.
      BranchRow row{name == current && !remote, remote, remote ? "" : lossy(f.size() > 1 ? f[1] : ""),
                    UpstreamStatus::none,       0,      0};
      // Empty when branch and upstream are level, "gone" when the upstream reference does not
      // exist, otherwise a text like "ahead 1, behind 2".
      const std::string track = f.size() > 2 ? f[2] : "";
      if (!row.upstream.empty()) row.status = track == "gone" ? UpstreamStatus::missing : UpstreamStatus::tracked;
      std::istringstream words(track);
      // Reads word and number in pairs. "ahead 1, behind 2" gives "ahead" with "1,", whose comma
      // is removed, and then "behind" with "2". "gone" has no second word, so the loop ends
      // without touching the counts.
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
    // An absent message is read as an empty one, which is what git prints for a tag without a
    // subject.
    for (const auto& tag : *reply) got[tag.name] = {tag.hash, tag.message.value_or("")};
    for (const auto& line :
         text_lines(raw({"for-each-ref", "--format=%(refname:lstrip=2)%00%(objectname:short)%00%(contents:subject)",
                         "refs/tags"}))) {
      const Strings f = nul_fields(line);
      // The hash is that of the object the tag reference holds, so an annotated tag shows its tag
      // object rather than the commit. Removing two name parts, instead of asking for the short
      // name, keeps a tag called "main" from being printed as "tags/main" when a branch shares its
      // name.
      wanted[lossy(f.at(0))] = {f.size() > 1 ? f[1] : "", lossy(f.size() > 2 ? f[2] : "")};
    }
    expect("tags", got, wanted);
    Strings order, wanted_order;
    for (const auto& tag : *reply) order.push_back(tag.name);
    // Newest version first. git applies the repository's versionsort settings here, which the
    // prerelease shape changes.
    for (const auto& line : text_lines(raw({"tag", "-l", "--sort=-version:refname"})))
      wanted_order.push_back(lossy(line));
    expect("tag order", order, wanted_order);
  }

  void compare_remotes(const GitOperationHandler& backend) {
    auto reply = backend.get_remotes({.repo_path = repo.string()});
    if (!reply) return expect("get_remotes", display_text(reply.error()), std::string("remotes"));
    std::map<std::string, std::string> got, wanted;
    for (const auto& remote : *reply) got[remote.name] = remote.url;
    // get-url prints one URL even for a remote that has several, the first; partial_clone_two_urls
    // rests on this. The raw name is used to ask git, and the decoded one as the key.
    for (const auto& name : text_lines(raw({"remote"})))
      wanted[lossy(name)] = lossy(trimmed({"remote", "get-url", name}));
    expect("remotes", got, wanted);
  }

  void compare_markers(const GitOperationHandler& backend) {
    auto reply = backend.get_commit_markers({.repo_path = repo.string()});
    if (!reply) return expect("get_commit_markers", display_text(reply.error()), std::string("markers"));
    // Needs a commit at HEAD, since git cannot resolve the name in a repository without any.
    expect("localHead", reply->local_head.value_or(""), trimmed({"rev-parse", "HEAD"}));
    // Fails when the branch has no upstream or HEAD is detached. This is an expected answer, read
    // as an empty name, so it must not go through raw().
    auto upstream = fixture.run_git(repo, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"});
    std::string name = upstream.succeeded() ? upstream.stdout_bytes : "";
    while (!name.empty() && name.back() == '\n') name.pop_back();
    expect("upstreamRef", reply->upstream_ref.value_or(""), name);
  }

  // The repository opens at git's top folder (its Git directory when it is bare).
  void compare_opening(const GitOperationHandler& backend) {
    auto reply = backend.validate_repo_path(repo.string());
    if (!reply) return expect("validate_repo_path", display_text(reply.error()), std::string("opened"));
    const bool bare = trimmed({"rev-parse", "--is-bare-repository"}) == "true";
    const std::string top = trimmed({"rev-parse", bare ? "--absolute-git-dir" : "--show-toplevel"});
    // Both paths are made canonical first, so that a temporary folder reached through a symbolic
    // link does not count as a difference.
    expect("validate_repo_path folder", fs::weakly_canonical(reply->repo_path.value_or("")).string(),
           fs::weakly_canonical(top).string());
  }

  // Every read of `backend`; the history of the in-process backend is read by its own reader.
  Strings read_all(const GitOperationHandler& backend) {
    // Runs once per backend on the same repository, so the previous backend's findings must go
    // first. The result is returned as a copy, which stays valid when the next call clears the
    // list.
    mismatches.clear();
    compare_opening(backend);
    compare_status(backend);
    compare_history(backend, backend, CommitLogScope::current_checkout);
    compare_history(backend, backend, CommitLogScope::all_refs);
    compare_branches(backend);
    compare_tags(backend);
    compare_remotes(backend);
    compare_markers(backend);
    return mismatches;
  }

  // Paths too big to count or show in a reply: their counts may be left out, their diffs refused.
  std::set<std::string> too_big;
  // The submodules of the status compared last.
  std::set<std::string> gitlinks;
};

// Joins the helpers of Shape with a row of the table; the row's function receives the test object
// itself as its Shape.
class RepositoryShapes : public Shape, public ::testing::WithParamInterface<ShapeRow> {};

TEST_P(RepositoryShapes, EveryReadOfBothBackendsAgreesWithGit) {
  // The repository is built once and both backends read it. A shape may point repo at another
  // folder, such as a clone, and the reads then follow it there.
  GetParam().make(*this);
  const CliGitHandler cli;
  // The in-process handler is given a command-line handler of its own, separate from the one
  // tested on the line above.
  const GixGitHandler in_process(std::make_shared<const CliGitHandler>());
  for (const auto& [label, backend] : {std::pair<std::string, const GitOperationHandler*>{"GitCliOnly", &cli},
                                       std::pair<std::string, const GitOperationHandler*>{"Default", &in_process}}) {
    const Strings found = read_all(*backend);
    std::string joined;
    for (const auto& line : found) joined += "\n  " + line;
    // One assertion per backend lists all mismatches together, and a failure of the first backend
    // does not keep the second from being read.
    EXPECT_TRUE(found.empty()) << label << ":" << joined;
  }
}

// A small history: two commits on main.
void base(Shape& s) {
  // Other shapes build on this exact content: a.txt ends as "one\n2\nthree\n", which copy.txt
  // repeats to form a copy, b.txt holds one line, and HEAD~1 exists. The trailer in the second
  // message gives the commit details something to find.
  s.write("a.txt", "one\ntwo\nthree\n");
  s.write("b.txt", "bee\n");
  s.commit_all("first");
  s.write("a.txt", "one\n2\nthree\n");
  s.commit_all("second\n\nbody line\n\nSigned-off-by: A <a@example.com>\n");
}

// Conflicts of every kind git's status prints, a binary file's and a submodule's among them.
void every_unmerged_kind(Shape& s) {
  const auto commit = [&](const std::string& message, const std::string& submodule_commit) {
    // "sub" exists in the index alone, with no folder on disk, so adding everything would stage
    // its removal. The exclusion leaves it out, and the next command sets its commit directly.
    s.git({"add", "--all", "--", ":!sub"});
    s.git({"update-index", "--add", "--cacheinfo", "160000," + submodule_commit + ",sub"});
    s.git({"commit", "--quiet", "-m", message});
    return s.head();
  };
  s.write("uu.txt", "base\n");
  s.write("du.txt", "base\n");
  s.write("ud.txt", "base\n");
  s.write("renamed.txt", "moved by both\n");
  // The length is given because the text starts with a NUL, where a plain C string would end. The
  // NUL also makes git treat the file as binary.
  s.write_bytes("binary.dat", std::string("\0\1base", 6));
  const std::string first = s.commit_all("base");
  // A gitlink may name any commit id, so the first commit of this same repository serves as the
  // common base of the submodule conflict.
  commit("submodule", first);
  s.git({"checkout", "--quiet", "-b", "topic"});
  // The topic side: uu.txt changed, ud.txt removed, du.txt changed, aa.txt added. main does the
  // opposite or a different change below, giving UU, UD, DU and AA.
  s.write("uu.txt", "theirs\n");
  fs::remove(s.repo / "ud.txt");
  s.write("du.txt", "theirs\n");
  s.write("aa.txt", "theirs\n");
  s.write_bytes("binary.dat", std::string("\0\1theirs", 8));
  s.git({"mv", "renamed.txt", "renamed-theirs.txt"});
  // commit-tree makes a commit without parents and prints its id; the first 40 characters leave
  // out the line feed. As main's commit is made likewise, neither side descends from the other and
  // git cannot settle on one.
  commit("topic side", s.git({"commit-tree", "-m", "theirs", "HEAD^{tree}"}).substr(0, 40));
  s.git({"checkout", "--quiet", "main"});
  s.write("uu.txt", "ours\n");
  fs::remove(s.repo / "du.txt");
  s.write("ud.txt", "ours\n");
  s.write("aa.txt", "ours\n");
  s.write_bytes("binary.dat", std::string("\0\1ours", 6));
  // Both sides moved the same file to different names. The merge leaves the old name as DD, main's
  // new name as AU and topic's new name as UA.
  s.git({"mv", "renamed.txt", "renamed-ours.txt"});
  commit("main side", s.git({"commit-tree", "-m", "ours", "HEAD^{tree}"}).substr(0, 40));
  // Run without a check on its result, since stopping on conflicts is the state wanted here.
  s.fixture.run_git(s.repo, {"merge", "topic"});
}

// A patch of topic's applied with `git am -3` to a main that changed the same line: stopped.
void am_session(Shape& s) {
  s.make_diverged_branches();
  const std::string patch = s.git({"format-patch", "--stdout", "main..topic"});
  s.fixture.write_file(s.fixture.root(), "topic.patch", patch);
  // The command is expected to stop with a conflict, so its exit status is not checked. The
  // session left open is what the reads then look at.
  s.fixture.run_git(s.repo, {"am", "-3", (s.fixture.root() / "topic.patch").string()});
}

// A clone whose remote maps its branches elsewhere than refs/remotes/<remote>/.
void custom_fetch_refspec(Shape& s) {
  base(s);
  const fs::path clone = s.fixture.root() / "clone";
  s.fixture.git(s.fixture.root(), {"clone", "--quiet", s.repo.string(), clone.string()});
  // From here on s.write, s.git and all reads act on the clone and no longer on the repository it
  // was made from.
  s.repo = clone;
  s.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/mirror/*"});
  // With the new mapping in place this creates refs/remotes/mirror/main. The references the clone
  // made under origin/ are then stale and are deleted, so main's upstream is found through the
  // refspec alone.
  s.git({"fetch", "--quiet", "origin"});
  s.git({"update-ref", "-d", "refs/remotes/origin/main"});
  s.git({"update-ref", "-d", "refs/remotes/origin/HEAD"});
  s.write("local.txt", "ahead\n");
  // Puts main one commit ahead of its upstream, so the ahead count cannot be right by being zero.
  s.commit_all("ahead of the mirror");
}

// `git <verb> A B C` stopped on B's conflict, B resolved and committed: C waits in the todo, with
// neither CHERRY_PICK_HEAD nor REVERT_HEAD left.
void sequence_waiting(Shape& s, const std::string& verb) {
  // The topic branch gets three commits: A adds a.txt, B changes f.txt from "base" to "topic", C
  // adds c.txt. Just B touches a file that the other side changes too, so the sequence stops
  // there.
  s.write("f.txt", "base\n");
  s.commit_all("base");
  s.git({"checkout", "--quiet", "-b", "topic"});
  s.write("a.txt", "a\n");
  s.commit_all("A");
  s.write("f.txt", "topic\n");
  s.commit_all("B");
  s.write("c.txt", "c\n");
  s.commit_all("C");
  // topic~2 is A, topic~1 is B and topic is C, applied to main in that order.
  Strings picked = {verb, "topic~2", "topic~1", "topic"};
  if (verb == "revert") {
    // Reverted newest first on topic itself; main's change of f.txt makes B's revert conflict.
    s.write("f.txt", "later\n");
    s.commit_all("later");
    // With the extra commit on top, topic~1 is now C, topic~2 is B and topic~3 is A. C reverts
    // cleanly, B stops, and A is left waiting.
    picked = {verb, "--no-edit", "topic~1", "topic~2", "topic~3"};
  } else {
    s.git({"checkout", "--quiet", "main"});
    s.write("f.txt", "main\n");
    s.commit_all("main change");
  }
  // Stops at B with a conflict in f.txt, so failure is expected and not checked.
  s.fixture.run_git(s.repo, picked);
  s.write("f.txt", "resolved\n");
  s.git({"add", "f.txt"});
  // A plain commit rather than `--continue`: it ends the step in hand but leaves the rest of the
  // sequence pending. --no-edit takes the message git prepared.
  s.git({"commit", "--quiet", "--no-edit"});
}

// A merge whose message holds git's shortlog of the merged branch, and one trailer git finds.
void merge_with_shortlog(Shape& s) {
  s.make_diverged_branches();
  s.write("shortlog.txt", "x\n");
  s.git({"add", "shortlog.txt"});
  // These are ordinary commits with one parent; just the text looks like a merge. compare_commit
  // therefore goes on to their files, which it leaves out for real merges. The indented "setup:
  // ..." lines resemble trailers and test that they are not taken for any.
  s.git({"commit", "--quiet", "-m",
         "Merge branch 'topic'\n\n* topic:\n  setup: read the configuration once\n  refs: fewer walks\n"});
  s.write("second.txt", "y\n");
  s.git({"add", "second.txt"});
  s.git({"commit", "--quiet", "-m",
         "Merge branch 'other'\n\n* other:\n  setup: once\n\nSigned-off-by: Ana <ana@example.com>\n"});
}

// A signed annotated tag (its signature block in its message), a branch and a tag of one name each
// way round, and names git's version sort orders by leading zeros and long digit runs.
void tags_signed_and_shared_names(Shape& s) {
  base(s);
  // The tag object is written by hand, which needs no signing key. The signature block is part of
  // the message, and the subject is still expected to be "release one".
  const std::string object = "object " + s.head() +
                             "\ntype commit\ntag signed\ntagger Ada <ada@example.com> 1700000000 +0000\n\n"
                             "release one\n-----BEGIN PGP SIGNATURE-----\n\niQEzBAABCAAdFiEE\n=abcd\n"
                             "-----END PGP SIGNATURE-----\n";
  auto made = s.fixture.run_git(s.repo, {"mktag"}, object);
  // An ASSERT leaves just this helper when it fails; the test body goes on and reads the
  // repository as it stands.
  ASSERT_TRUE(made.succeeded()) << made.stderr_text();
  std::string id = made.stdout_bytes;
  while (!id.empty() && id.back() == '\n') id.pop_back();
  s.git({"update-ref", "refs/tags/signed", id});
  // The branch release points at HEAD and the tag release at HEAD~1, so a lookup that mixes the
  // two up gives a different commit. The tag main shares its name with the branch that is checked
  // out.
  s.git({"branch", "release"});
  s.git({"tag", "main"});
  s.git({"tag", "release", "HEAD~1"});
  // Pairs such as v1.02 and v1.2, or v007 and v7, differ in zeros alone, and the long run of nines
  // does not fit a 64-bit integer, so the order cannot come from plain number parsing.
  for (const char* name : {"v1.02", "v1.2", "v1.10", "v1.010", "v007", "v7", "v99999999999999999999999", "v3"})
    s.git({"tag", name});
}

// A blobless clone (its fetch line carries the filter), with a second URL for its remote.
void partial_clone_two_urls(Shape& s) {
  base(s);
  // Set on the source before it is cloned, because git serves a filtered clone just when the
  // source allows it.
  s.git({"config", "uploadpack.allowFilter", "true"});
  const fs::path clone = s.fixture.root() / "partial";
  s.fixture.git(s.fixture.root(),
                {"clone", "--quiet", "--filter=blob:none", "file://" + s.repo.string(), clone.string()});
  s.repo = clone;
  // A second value for the same key, so the remote has two URLs and the first is the one expected.
  // Remote "mirror" below repeats this for a remote that was added by hand and not fetched from.
  s.git({"config", "--add", "remote.origin.url", "https://example.com/second.git"});
  s.git({"remote", "add", "mirror", "https://example.com/mirror-first.git"});
  s.git({"config", "--add", "remote.mirror.url", "https://example.com/mirror-second.git"});
}

// Logs set to print Latin-1: every name and subject still reads as the UTF-8 stored.
void log_output_encoding(Shape& s) {
  base(s);
  s.git({"config", "i18n.logOutputEncoding", "ISO-8859-1"});
  s.write("c.txt", "see\n");
  s.git({"add", "c.txt"});
  // The name is set for this one commit. Both the author and the subject hold UTF-8 bytes beyond
  // ASCII, so reading them as Latin-1, or converting them twice, would show.
  s.git({"-c", "user.name=Jos\xc3\xa9 \xc3\x91", "commit", "--quiet", "-m", "caf\xc3\xa9 cr\xc3\xa8me"});
  s.git({"tag", "-a", "t\xc3\xa9", "-m", "\xc3\xa9t\xc3\xa9"});
}

// A submodule holding a submodule of its own, both checked out; the innermost one is changed.
void nested_submodule_changed(Shape& s) {
  const fs::path plain = s.fixture.init_repository("plain");
  s.fixture.write_file(plain, "m.txt", "module\n");
  s.fixture.commit_all(plain, "module");
  const fs::path nested = s.fixture.init_repository("nested");
  s.fixture.write_file(nested, "n.txt", "nested\n");
  // git refuses local file transport for submodules unless it is allowed, hence the setting on
  // each of these commands.
  s.fixture.git(nested, {"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", plain.string(), "inner"});
  s.fixture.commit_all(nested, "nested module");
  base(s);
  for (const char* folder : {"outer", "other"})
    s.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", nested.string(), folder});
  // `submodule add` checks out the first level; this step is what fills outer/inner and
  // other/inner. Without it the writes below would land in empty folders rather than in
  // checked-out modules.
  s.git({"-c", "protocol.file.allow=always", "submodule", "update", "--init", "--recursive", "--quiet"});
  s.commit_all("two modules");
  // Two kinds of change two levels down: a tracked file modified under one module and an untracked
  // file under the other. Neither module has a new commit.
  s.write("outer/inner/m.txt", "changed deep inside\n");
  s.write("other/inner/untracked.txt", "new\n");
}

// A mailmap whose keys differ from the commits' people by case only, and a commit whose author
// line holds two "<": git splits it at the first.
void mailmap_case_and_odd_person(Shape& s) {
  // The first entry matches by address alone, the second by address and name together. git ignores
  // case in both, so the differing capitals still have to match.
  s.write(
      ".mailmap",
      "Proper Name <proper@example.com> <ADA@EXAMPLE.COM>\nOther <other@example.com> ada tester <Ada@Example.com>\n");
  s.write("a.txt", "a\n");
  s.commit_all("mapped");
  // The odd commit reuses HEAD's tree, so the index and work tree stay unchanged against it once
  // main moves there.
  const std::string tree = s.trimmed({"rev-parse", "HEAD^{tree}"});
  const std::string object = "tree " + tree + "\nparent " + s.head() +
                             "\nauthor Name <x <y@example.com> 1700000000 +0000\n"
                             "committer Ada Tester <ada@example.com> 1700000000 +0000\n\nodd person\n";
  // --literally stores the object without git's format check, which would turn the malformed
  // author line down.
  auto made = s.fixture.run_git(s.repo, {"hash-object", "-t", "commit", "-w", "--literally", "--stdin"}, object);
  ASSERT_TRUE(made.succeeded()) << made.stderr_text();
  std::string id = made.stdout_bytes;
  while (!id.empty() && id.back() == '\n') id.pop_back();
  // Moves the branch without a checkout; since both commits hold the same tree, the status stays
  // clean.
  s.git({"update-ref", "refs/heads/main", id});
}

// A submodule initialised and then its folder deleted; a gitlink .gitmodules does not list, checked
// out and unchanged; and one more such gitlink whose folder is missing.
void submodules_deleted_and_unlisted(Shape& s) {
  const fs::path plain = s.fixture.init_repository("plain");
  s.fixture.write_file(plain, "m.txt", "module\n");
  const std::string module_commit = s.fixture.commit_all(plain, "module");
  base(s);
  s.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", plain.string(), "deleted"});
  // Writes gitlinks straight into the index, so .gitmodules, which lists "deleted" alone, knows
  // nothing of them.
  s.git({"update-index", "--add", "--cacheinfo", "160000," + module_commit + ",unlisted"});
  s.git({"update-index", "--add", "--cacheinfo", "160000," + module_commit + ",unlisted-gone"});
  // Commits the index as it is. Adding everything first would stage the removal of the two
  // gitlinks, whose folders do not exist at this point.
  s.git({"commit", "--quiet", "-m", "modules"});
  // plain has a single commit, so the clone's HEAD is the very commit the gitlink records and the
  // module counts as unchanged.
  s.fixture.git(s.repo, {"clone", "--quiet", plain.string(), "unlisted"});
  // The folder goes, while the index entry and .gitmodules keep the submodule, so its row is still
  // expected.
  fs::remove_all(s.repo / "deleted");
}

// A tracked folder replaced by an untracked file of its name (its line ends unlike the folder's
// file), a tracked file replaced by an untracked folder, and one replaced by a folder in the index.
void file_and_folder_swapped(Shape& s) {
  base(s);
  // The folder's file ends its lines with LF and the file that replaces it uses CRLF, so a line
  // ending taken from the wrong one of the two is noticed.
  s.write("thing/inside.txt", "lf\n");
  s.write("other", "was a file\n");
  s.write("staged", "was a file\r\n");
  s.commit_all("a folder and files");
  fs::remove_all(s.repo / "thing");
  s.write("thing", "one\r\ntwo\r\n");
  fs::remove(s.repo / "other");
  s.write("other/in.txt", "now a folder\n");
  // Takes the file out of the index and the work tree. "staged" is then a staged deletion and
  // "staged/in.txt" a staged addition, and the diff of the first must not contain the second.
  s.git({"rm", "--quiet", "staged"});
  s.write("staged/in.txt", "now a folder\n");
  s.git({"add", "staged/in.txt"});
}

// GoogleTest would otherwise number the cases; this way a single shape can be picked by name with
// a test filter.
std::string row_name(const ::testing::TestParamInfo<ShapeRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Shapes, RepositoryShapes,
    ::testing::Values(ShapeRow{"plain_changes",
                               [](Shape& s) {
                                 // Gives each plain kind one entry: a.txt changed and b.txt
                                 // deleted in the work tree, staged.txt added in the index, an
                                 // untracked folder shown as "untracked/" and an untracked file.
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
                                 // The merge is meant to stop, so run_git is used, which leaves
                                 // the exit status unchecked. The cherry-pick and rebase rows do
                                 // the same.
                                 s.fixture.run_git(s.repo, {"merge", "topic"});
                               }},
                      ShapeRow{"every_unmerged_kind", every_unmerged_kind},
                      ShapeRow{"cherry_pick_conflict",
                               [](Shape& s) {
                                 s.make_diverged_branches();
                                 s.fixture.run_git(s.repo, {"cherry-pick", "topic"});
                               }},
                      ShapeRow{"cherry_pick_sequence_waiting", [](Shape& s) { sequence_waiting(s, "cherry-pick"); }},
                      ShapeRow{"revert_sequence_waiting", [](Shape& s) { sequence_waiting(s, "revert"); }},
                      ShapeRow{"merge_with_shortlog", merge_with_shortlog},
                      ShapeRow{"tags_signed_and_shared_names", tags_signed_and_shared_names},
                      ShapeRow{"partial_clone_two_urls", partial_clone_two_urls},
                      ShapeRow{"log_output_encoding", log_output_encoding},
                      ShapeRow{"nested_submodule_changed", nested_submodule_changed},
                      ShapeRow{"per_worktree_configuration",
                               [](Shape& s) {
                                 base(s);
                                 // Has to come before the next command: with the extension on,
                                 // --worktree writes to the work tree's own configuration file,
                                 // which is the file this row is about. untracked.txt must then be
                                 // missing from the reply.
                                 s.git({"config", "extensions.worktreeConfig", "true"});
                                 s.git({"config", "--worktree", "status.showUntrackedFiles", "no"});
                                 s.write("untracked.txt", "not listed\n");
                                 s.write("a.txt", "changed\n");
                               }},
                      ShapeRow{"per_worktree_configuration_format_1",
                               [](Shape& s) {
                                 base(s);
                                 // The same shape under repository format version 1, the version
                                 // in which git takes extensions as binding.
                                 s.git({"config", "core.repositoryformatversion", "1"});
                                 s.git({"config", "extensions.worktreeConfig", "true"});
                                 s.git({"config", "--worktree", "status.showUntrackedFiles", "no"});
                                 s.write("untracked.txt", "not listed\n");
                                 s.write("a.txt", "changed\n");
                               }},
                      ShapeRow{"prerelease_suffix_unlisted",
                               [](Shape& s) {
                                 base(s);
                                 // Tags with this suffix sort before their release. Newest first,
                                 // the expected order is v2.0-rc1, v1.1, v1.0, v1.0-rc2, v1.0-rc1.
                                 s.git({"config", "versionsort.suffix", "-rc"});
                                 for (const char* name : {"v1.0", "v1.0-rc1", "v1.0-rc2", "v2.0-rc1", "v1.1"})
                                   s.git({"tag", name});
                               }},
                      ShapeRow{"mailmap_case_and_odd_person", mailmap_case_and_odd_person},
                      ShapeRow{"rebase_conflict",
                               [](Shape& s) {
                                 s.make_diverged_branches();
                                 s.fixture.run_git(s.repo, {"rebase", "topic"});
                               }},
                      ShapeRow{"am_session", am_session},
                      ShapeRow{"names_not_utf8",
                               [](Shape& s) {
                                 base(s);
                                 // A lone 0xE9 byte is not valid UTF-8, so the reply's name
                                 // differs from the one on disk and the diff must still find the
                                 // file. In such literals the character after the escape must not
                                 // be a hex digit, or the compiler would read it as part of the
                                 // escape.
                                 s.write("tracked\xe9latin1.txt", "one\n");
                                 s.write("staged\xe9.txt", "one\n");
                                 s.commit_all("latin-1 names");
                                 s.write("tracked\xe9latin1.txt", "one\nmore\n");
                                 s.write("staged\xe9.txt", "one\ntwo\n");
                                 s.git({"add", "staged\xe9.txt"});
                                 // An untracked folder with such a name, so the trailing slash and
                                 // the folder kind are tested on a decoded path too.
                                 s.write("d\xe9r/inner.txt", "inside\n");
                               }},
                      ShapeRow{"staged_rename_and_untracked_file_not_utf8",
                               [](Shape& s) {
                                 base(s);
                                 // The text has no line end, and the move leaves it untouched. The
                                 // source of this staged rename is the name that is not UTF-8,
                                 // which reaches git's side of the diff as raw bytes through
                                 // staged_from.
                                 s.write("lat\xe9.txt", "two\ntwo");
                                 s.commit_all("latin-1 name");
                                 s.git({"mv", "lat\xe9.txt", "moved.txt"});
                                 s.write("untracked\xe9.txt", "new\n");
                               }},
                      ShapeRow{"submodules_deleted_and_unlisted", submodules_deleted_and_unlisted},
                      ShapeRow{"file_and_folder_swapped", file_and_folder_swapped},
                      ShapeRow{"lone_gitlink_without_gitmodules",
                               [](Shape& s) {
                                 const fs::path plain = s.fixture.init_repository("plain");
                                 s.fixture.write_file(plain, "m.txt", "module\n");
                                 const std::string commit = s.fixture.commit_all(plain, "module");
                                 base(s);
                                 s.fixture.git(s.repo, {"clone", "--quiet", plain.string(), "lone"});
                                 // The gitlink records the clone's own HEAD, so nothing has
                                 // changed, and the row can come from the index and HEAD alone.
                                 s.git({"update-index", "--add", "--cacheinfo", "160000," + commit + ",lone"});
                                 s.git({"commit", "--quiet", "-m", "a gitlink alone"});
                               }},
                      ShapeRow{"end_of_file_and_line_ends",
                               [](Shape& s) {
                                 // Each file tests one ending: eof.txt loses its final line feed,
                                 // crlf.txt turns each LF into CRLF, gains.txt gets a final line
                                 // feed, and staged-eof.txt loses one in the index. In eof.txt the
                                 // line "b" shows as removed and added again, the added one marked
                                 // as the end without a line feed.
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
                      ShapeRow{"line_ends_git_names_no_style",
                               [](Shape& s) {
                                 // A carriage return alone makes git read the file as binary
                                 // ("-text"); a file without a line end has none to name.
                                 s.write("tracked-cr.txt", "one\r\ntwo\r\n");
                                 s.commit_all("crlf");
                                 s.write("tracked-cr.txt", "one\r\ntwo\r");
                                 s.write("lone-cr.txt", "one\r\ntwo\r");
                                 s.write("stray-cr.txt", "a\rb\r\n");
                                 s.write("controls.txt", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\r\n"));
                                 s.write("no-end.txt", "x");
                                 // This file and the next do have a style git names, so an answer
                                 // of unknown for all files would fail.
                                 s.write("mixed.txt", "a\r\nb\n");
                                 s.write("crlf.txt", "a\r\nb\r\n");
                               }},
                      ShapeRow{"local_upstream",
                               [](Shape& s) {
                                 base(s);
                                 // topic follows the local branch main, and the commit below puts
                                 // it one behind. git prints "behind 1", which gives an upstream
                                 // "main", status tracked and counts 0 and 1.
                                 s.git({"branch", "--track", "topic", "main"});
                                 s.write("c.txt", "see\n");
                                 s.commit_all("third");
                               }},
                      ShapeRow{"upstream_gone",
                               [](Shape& s) {
                                 base(s);
                                 // main is configured to follow a branch of origin, but no such
                                 // remote or tracking reference exists. What is expected is
                                 // whatever git itself prints for this.
                                 s.git({"config", "branch.main.remote", "origin"});
                                 s.git({"config", "branch.main.merge", "refs/heads/main"});
                               }},
                      ShapeRow{"custom_fetch_refspec", custom_fetch_refspec},
                      ShapeRow{"detached_head_commits",
                               [](Shape& s) {
                                 base(s);
                                 // No branch is current from here on, so the reply must show
                                 // "detached@" with the short id, and the new commit belongs in
                                 // the history of all references through HEAD alone.
                                 s.git({"checkout", "--quiet", "--detach"});
                                 s.write("detached.txt", "only here\n");
                                 s.commit_all("reachable from HEAD only");
                               }},
                      ShapeRow{"reference_kinds",
                               [](Shape& s) {
                                 base(s);
                                 // A light tag, an annotated one and a tag that points at another
                                 // tag: for the last two the listed hash is that of the tag
                                 // object. alias is a symbolic reference, listed as a branch next
                                 // to main, and other sits one commit back.
                                 s.git({"tag", "light"});
                                 s.git({"tag", "-a", "annotated", "-m", "annotated subject\n\nbody"});
                                 s.git({"tag", "-a", "tag-of-tag", "annotated", "-m", "a tag of a tag"});
                                 s.git({"symbolic-ref", "refs/heads/alias", "refs/heads/main"});
                                 s.git({"branch", "other", "HEAD~1"});
                               }},
                      ShapeRow{"untracked_files_all",
                               [](Shape& s) {
                                 base(s);
                                 // The files are then listed one by one, "d/one.txt" and
                                 // "d/e/two.txt", in place of the folder "d/".
                                 s.git({"config", "status.showUntrackedFiles", "all"});
                                 s.write("d/one.txt", "1\n");
                                 s.write("d/e/two.txt", "2\n");
                               }},
                      ShapeRow{"renames_off",
                               [](Shape& s) {
                                 base(s);
                                 // The move then counts as two staged entries, b.txt deleted and
                                 // moved.txt added, with counts of 0 and 1 and of 1 and 0 lines.
                                 s.git({"config", "status.renames", "false"});
                                 s.git({"mv", "b.txt", "moved.txt"});
                               }},
                      ShapeRow{"staged_pure_rename_and_copy",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"mv", "b.txt", "moved.txt"});
                                 s.git({"config", "status.renames", "copies"});
                                 // Same content as a.txt, but a.txt itself is unchanged here. git
                                 // looks for copy sources among the changed files, so this one is
                                 // listed as added, while b.txt to moved.txt is a rename with
                                 // counts of 0 and 0.
                                 s.write("copy.txt", "one\n2\nthree\n");
                                 s.git({"add", "copy.txt"});
                               }},
                      ShapeRow{"renames_and_copies",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"config", "status.renames", "copies"});
                                 s.write("copy.txt", "one\n2\nthree\n");
                                 s.git({"add", "copy.txt"});
                                 // With a.txt changed and staged as well, it becomes a possible
                                 // source, and copy.txt is now listed as a copy of it. Its diff is
                                 // still that of a new file, since git_status notes a source for
                                 // staged renames alone.
                                 s.write("a.txt", "one\n2\nthree\nchanged\n");
                                 s.git({"add", "a.txt"});
                               }},
                      ShapeRow{"rename_with_intent_to_add",
                               [](Shape& s) {
                                 base(s);
                                 fs::rename(s.repo / "a.txt", s.repo / "z.txt");
                                 // Intent to add puts the name in the index without content, so
                                 // git can pair the deleted a.txt with z.txt in the work tree
                                 // column. This is how a rename reaches the changed files.
                                 s.git({"add", "-N", "z.txt"});
                               }},
                      ShapeRow{"replace_reference",
                               [](Shape& s) {
                                 base(s);
                                 const std::string second = s.head();
                                 s.write("c.txt", "see\n");
                                 s.commit_all("third");
                                 // second~1 is the first commit, so HEAD now appears to have it as
                                 // its parent and "second" drops out of main's history.
                                 s.git({"replace", "--graft", "HEAD", second + "~1"});
                               }},
                      ShapeRow{"grafts_file",
                               [](Shape& s) {
                                 base(s);
                                 s.write("c.txt", "see\n");
                                 const std::string third = s.commit_all("third");
                                 // A graft line with an id and nothing after it gives that commit
                                 // no parents, so the history ends at "third".
                                 s.fixture.write_file(s.repo, ".git/info/grafts", third + "\n");
                               }},
                      ShapeRow{"commit_in_another_encoding",
                               [](Shape& s) {
                                 base(s);
                                 s.git({"config", "i18n.commitEncoding", "ISO-8859-1"});
                                 s.write("c.txt", "see\n");
                                 s.git({"add", "c.txt"});
                                 // The byte is Latin-1, as the setting above declares, and git
                                 // records that encoding in the commit. The subject is expected
                                 // converted to UTF-8.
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
                                 // The object format is fixed when a repository is created, so a
                                 // new one is made and repo moved to it before base writes
                                 // anything. Its ids are 64 characters long instead of 40.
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
                                 // out/ is outside the sparse set, so git removed the file from
                                 // the work tree. Writing it back with other content tests how a
                                 // file that should be absent is reported.
                                 s.write("out/b.txt", "out, written back\n");
                               }},
                      ShapeRow{"file_too_big_to_count",
                               [](Shape& s) {
                                 std::string lines;
                                 // 900,000 lines of 19 bytes are about 17 MB, and one added line
                                 // makes the file a change. small.txt changes beside it and still
                                 // has to carry its counts.
                                 for (int line = 0; line < 900'000; ++line) lines += "line of a big file\n";
                                 s.write("big.txt", lines);
                                 s.write("small.txt", "small\n");
                                 s.commit_all("big");
                                 s.write("big.txt", lines + "one more\n");
                                 s.write("small.txt", "small\nchanged\n");
                                 // Allows this path to come without counts and with a diff refused
                                 // for its size. Counts that are given are still compared with
                                 // git's.
                                 s.too_big.insert("big.txt");
                               }}),
    row_name);

// Repositories of shapes nobody wrote down: from a seed, a random sequence of git operations, each
// allowed to fail as it would for a user (a merge that conflicts, a checkout a change blocks), and
// then every read compared as above. PELMOR_SHAPE_SEED and PELMOR_SHAPE_CASES choose the cases
// (`make fuzz-shapes SEED=… CASES=…`); a failure names its seed and the operations, to replay it.
std::uint32_t environment_number(const char* name, std::uint32_t fallback) {
  // Unset and empty both mean the fallback. Text that is not a number is read as 0 by strtoul,
  // which selects seed 0 or no cases at all.
  const char* text = std::getenv(name);
  return text == nullptr || *text == '\0' ? fallback : static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}
std::uint32_t shape_seed() { return environment_number("PELMOR_SHAPE_SEED", 20261219); }
int shape_cases() { return static_cast<int>(environment_number("PELMOR_SHAPE_CASES", 6)); }

class ShapeGenerator {
 public:
  // Keeps a reference, so the Shape must outlive the generator. The whole run follows from the
  // seed: the same seed replays the same choices.
  ShapeGenerator(Shape& shape, std::uint32_t seed) : s_(shape), random_(seed) {}

  void run(int steps) {
    // Repositories to add as submodules: one plain, one holding a submodule of its own.
    const fs::path plain = s_.fixture.init_repository("module-plain");
    // Built with the fixture rather than through git() below, since these steps are the same for
    // any seed and need no place in the log.
    s_.fixture.write_file(plain, "m.txt", "module\n");
    s_.fixture.commit_all(plain, "module");
    const fs::path nested = s_.fixture.init_repository("module-nested");
    s_.fixture.write_file(nested, "n.txt", "nested\n");
    s_.fixture.git(nested,
                   {"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", plain.string(), "inner"});
    s_.fixture.commit_all(nested, "nested module");
    modules_ = {plain, nested};
    // A first commit is made before the random steps because the reads ask git for HEAD, which
    // needs a commit to resolve.
    write_random_file();
    git({"add", "-A"});
    git({"commit", "--quiet", "-m", "start"});
    // pick(17) gives 0 to 16: operation has cases 0 to 15 and a default for 16. A new case has to
    // raise this number too, or it takes the place of the default.
    for (int step = 0; step < steps; ++step) operation(pick(17));
  }

  std::string log() const {
    std::string text;
    for (const auto& line : log_) text += "\n    " + line;
    return text;
  }

 private:
  // The bounds are inclusive, hence count - 1, and count must be at least 1. The standard leaves
  // the mapping from engine to range to the library, so a seed may give other operations under
  // another standard library.
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  template <class T>
  const T& choose(const std::vector<T>& items) {
    // The list must not be empty. The result refers into it, so with a temporary list it is valid
    // until the end of the statement, long enough for callers that copy it into an argument list.
    return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
  }

  void note(const std::string& line) { log_.push_back(line); }
  // Writes the command down before running it and drops the result, since a refused command is a
  // valid step. The quotes are for the reader of the log; no shell is involved.
  void git(Strings arguments) {
    std::string line = "git";
    for (const auto& argument : arguments) line += " '" + argument + "'";
    note(line);
    s_.fixture.run_git(s_.repo, std::move(arguments));
  }
  Strings listed(Strings arguments) {
    arguments.push_back("-z");
    return nul_fields(s_.fixture.run_git(s_.repo, std::move(arguments)).stdout_bytes);
  }
  Strings tracked_files() {
    // Keeps regular files that are really there: deleted entries, submodule folders and symbolic
    // links are left out, so the operations on a chosen file find one. symlink_status looks at the
    // link itself, not at its target.
    Strings files;
    for (const auto& path : listed({"ls-files"}))
      if (fs::is_regular_file(fs::symlink_status(s_.repo / path))) files.push_back(path);
    return files;
  }
  Strings branches() {
    // On a detached HEAD git adds a line in brackets that is no branch name. A command given that
    // line is refused, which counts as a normal step.
    return text_lines(s_.fixture.run_git(s_.repo, {"branch", "--format=%(refname:short)"}).stdout_bytes);
  }

  void write_random_file() {
    // The names cover what tends to break path handling: a space, a tab, a quote, a leading dash,
    // capitals, nested folders, and bytes beyond ASCII both as UTF-8 and not.
    static const Strings names = {
        "a.txt",     "b.txt",    "sp ace.txt", "d/e.txt",      "d/f/g.txt",   "\xc3\xbcn\xc3\xaf.txt",
        "-lead.txt", "CAPS.TXT", "tab\tname",  "quote\"d.txt", "lat\xe9.txt", "bin.dat"};
    static const Strings words = {"one", "two", "three", "four", "five", "\xc3\xa9t\xc3\xa9", "tab\there"};
    const std::string name = choose(names);
    std::string content;
    if (name == "bin.dat") {
      content = std::string("\0\1", 2) + choose(words);
    } else {
      const std::string end = pick(4) == 0 ? "\r\n" : "\n";
      for (int line = pick(4) + 1; line > 0; --line) content += choose(words) + end;
      // One file in five loses its last byte. After "\r\n" this leaves a carriage return alone at
      // the end, the case in which git names no line ending.
      if (pick(5) == 0) content.pop_back();  // no line end at the end
    }
    note("write " + name);
    // A folder may sit at this name, and then nothing is written although the log has the step.
    // The random numbers are already drawn by then, so a replay stays in step.
    if (fs::is_directory(fs::symlink_status(s_.repo / name))) return;
    s_.write_bytes(name, content);
  }

  void operation(int kind) {
    // Read anew at each step, because the step before may have added, moved or removed files.
    // Cases that need a file do nothing when the list is empty.
    const Strings files = tracked_files();
    switch (kind) {
      case 0:
      case 1:
        return write_random_file();
      case 2:
        // Half of the time one file is staged without a commit, which leaves index and work tree
        // in different states for later steps. The "--" keeps "-lead.txt" from being read as an
        // option.
        if (pick(2) == 0 && !files.empty()) return git({"add", "--", choose(files)});
        git({"add", "-A"});
        // Adding everything first also marks conflicts as resolved, so this commit may end a merge
        // that is under way. With nothing to commit git refuses.
        return git({"commit", "--quiet", "-m",
                    "change " + std::to_string(++commits_) +
                        (pick(2) == 0 ? "\n\nWhy.\n\nSigned-off-by: Ada <ada@example.com>" : "")});
      case 3: {
        if (files.empty()) return;
        const std::string file = choose(files);
        note("delete " + file);
        // Removed from the work tree alone, so it shows as an unstaged deletion until a later step
        // stages it.
        fs::remove(s_.repo / file);
        return;
      }
      case 4:
        if (files.empty()) return;
        // -k makes git skip a file it cannot move instead of failing, and the counter gives a new
        // target name each time.
        return git({"mv", "-k", choose(files), "moved-" + std::to_string(++moves_) + ".txt"});
      case 5: {
        if (files.empty()) return;
        const std::string file = choose(files);
        note("chmod +x " + file);
        // Changes the mode without the content. Once core.filemode has been set to false by
        // another step, git no longer reports it.
        fs::permissions(s_.repo / file, fs::perms::owner_exec, fs::perm_options::add);
        return;
      }
      case 6: {
        // Not .gitmodules: git itself stops reading a repository whose .gitmodules is a symlink.
        if (files.empty()) return;
        const std::string file = choose(files);
        if (file == ".gitmodules") return;
        note("symlink " + file);
        // The old file must go first, as create_symlink fails where the name is taken. The target
        // is relative to the link's folder and may not exist, and for a.txt the link points at
        // itself.
        fs::remove(s_.repo / file);
        fs::create_symlink("a.txt", s_.repo / file);
        return;
      }
      case 7:
        // The two draws give the three actions a third each: create a branch, create and check out
        // one, or check out an existing one. The first two share a counter, so their names do not
        // clash.
        if (pick(3) == 0) return git({"branch", "b" + std::to_string(++branches_)});
        if (pick(2) == 0) return git({"checkout", "--quiet", "-b", "b" + std::to_string(++branches_)});
        return git({"checkout", "--quiet", choose(branches())});
      case 8:
        // May choose the current branch, where nothing happens, or run into conflicts, which stay
        // in place for the following steps and the final reads.
        return git({"merge", "--no-edit", choose(branches())});
      case 9:
        if (pick(2) == 0) return git({"stash", "push", "--quiet", "--include-untracked"});
        // Popping can conflict and leave unmerged paths with no operation under way, a state
        // compare_status allows for.
        return git({"stash", "pop", "--quiet"});
      case 10:
        if (pick(2) == 0) return git({"cherry-pick", choose(branches())});
        // Goes back one or two commits; if that commit does not exist or is a merge, git refuses.
        return git({"revert", "--no-edit", "HEAD~" + std::to_string(pick(2) + 1)});
      case 11:
        // Light and annotated tags draw on the same counter, so a number is not used twice. The
        // "v1." names grow past 9 in long runs, where sorting as text and as versions differ.
        if (pick(2) == 0) return git({"tag", "t" + std::to_string(++tags_)});
        return git({"tag", "-a", "v1." + std::to_string(++tags_), "-m", "release\n\nnotes"});
      case 12: {
        // Settings that alter what git reports, applied in the middle of the sequence, so earlier
        // files may have been stored under other rules. Later picks may override earlier ones.
        static const std::vector<Strings> settings = {
            {"status.showUntrackedFiles", "all"}, {"status.showUntrackedFiles", "normal"},
            {"status.renames", "true"},           {"diff.renames", "false"},
            {"core.autocrlf", "input"},           {"i18n.logOutputEncoding", "ISO-8859-1"},
            {"core.filemode", "false"},           {"core.ignoreCase", "false"}};
        const Strings& setting = choose(settings);
        return git({"config", setting[0], setting[1]});
      }
      case 13: {
        const fs::path& module = choose(modules_);
        // The numbered folder under mods/ avoids clashes. Choosing the nested module checks out
        // its first level alone, leaving the inner folder empty.
        return git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", module.string(),
                    "mods/s" + std::to_string(++modules_added_)});
      }
      case 14:
        // Placed next to the repository and not in it, so it does not show up as untracked. git
        // refuses a branch that is checked out elsewhere, and a branch taken here blocks later
        // checkouts in turn.
        return git({"worktree", "add", "--quiet", (s_.fixture.root() / ("wt" + std::to_string(++worktrees_))).string(),
                    choose(branches())});
      case 15:
        if (pick(3) == 0) return git({"sparse-checkout", "disable"});
        // Keeps everything but the top-level folder d, where two of the random names lie, so later
        // writes can bring back files that git expects to be absent.
        return git({"sparse-checkout", "set", "--no-cone", "/*", "!/d/"});
      default:
        // Leaves or ends what is under way.
        if (pick(2) == 0) return git({"merge", "--abort"});
        // Staging everything marks conflicts as resolved, which --continue asks for. The editor is
        // set to the command `true`, which accepts the message as it is, so the run does not wait
        // for input. If the chosen operation is not under way, git refuses.
        git({"add", "-A"});
        return git({"-c", "core.editor=true", choose(Strings{"cherry-pick", "revert", "rebase"}), "--continue"});
    }
  }

  Shape& s_;
  // All choices draw from this one engine in turn, so an added or removed draw changes what the
  // same seed builds from that point on.
  std::mt19937 random_;
  Strings log_;
  std::vector<fs::path> modules_;
  // Counters for new names. They advance even when git refuses the command, so a name is not tried
  // a second time.
  int commits_ = 0, moves_ = 0, branches_ = 0, tags_ = 0, modules_added_ = 0, worktrees_ = 0;
};

class GeneratedShapes : public Shape, public ::testing::WithParamInterface<int> {};

TEST_P(GeneratedShapes, EveryReadOfBothBackendsAgreesWithGit) {
  // Cases use consecutive seeds from the base on. With a case count of 1 the parameter is 0, so
  // the seed printed by a failure, set as the base, builds that same repository again.
  const std::uint32_t seed = shape_seed() + static_cast<std::uint32_t>(GetParam());
  ShapeGenerator generator(*this, seed);
  // Thirty random steps follow the first commit. As with the table of shapes, the repository is
  // then read by both backends without further changes.
  generator.run(30);
  const CliGitHandler cli;
  const GixGitHandler in_process(std::make_shared<const CliGitHandler>());
  for (const auto& [label, backend] : {std::pair<std::string, const GitOperationHandler*>{"GitCliOnly", &cli},
                                       std::pair<std::string, const GitOperationHandler*>{"Default", &in_process}}) {
    const Strings found = read_all(*backend);
    std::string joined;
    for (const auto& line : found) joined += "\n  " + line;
    EXPECT_TRUE(found.empty()) << label << ", seed " << seed << " (PELMOR_SHAPE_SEED=" << seed
                               << " PELMOR_SHAPE_CASES=1):" << joined << "\n  after:" << generator.log();
  }
}

// The count is read when the tests are registered, so the environment variable has to be set
// before the program starts. The end of the range is exclusive: 6 gives the parameters 0 to 5.
INSTANTIATE_TEST_SUITE_P(Seeded, GeneratedShapes, ::testing::Range(0, shape_cases()));

}  // namespace
}  // namespace pelmor::git
