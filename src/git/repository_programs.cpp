#include "repository_programs.h"

#include <algorithm>
#include <chrono>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/bare_git_read.h"
#include "git/configuration_files.h"
#include "git/porcelain_output.h"
#include "git/submodule_path.h"

namespace pelmor::git {

namespace {

// The keys that name a program a read could start, or that decide whether a filter must succeed,
// as git spells them in its listings (section and name in lower case).
constexpr std::string_view program_keys =
    "core\\.fsmonitor|filter\\..+\\.(clean|smudge|process|required)|"
    "gpg\\.(program|openpgp\\.program|ssh\\.program|x509\\.program)";

// A program every read names explicitly: the user's, or this fallback.
struct GivenProgram {
  std::vector<std::string_view> keys;  // the keys that set it, a later one replacing an earlier one
  std::string_view fallback;
};

// The fsmonitor hook, also for the git runs inside submodules that a status starts, whose
// configuration no look-up here has read; the programs that check signatures (gpg.program is the
// older name of gpg.openpgp.program), with git's defaults.
const std::vector<GivenProgram> given_programs = {
    {{"core.fsmonitor"}, "false"},
    {{"gpg.program", "gpg.openpgp.program"}, "gpg"},
    {{"gpg.ssh.program"}, "ssh-keygen"},
    {{"gpg.x509.program"}, "gpgsm"},
};

struct Entry {
  std::string_view key;
  std::string_view value;  // a key without "=" is true
  bool user = false;       // from the system or the global configuration
  bool repository = false;
};

std::vector<Entry> parse_listing(std::string_view listing) {
  std::vector<Entry> entries;
  const auto records = nul_records(listing);
  for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
    const std::string_view scope = records[i];
    const std::string_view entry = records[i + 1];
    const auto line_end = entry.find('\n');
    // The command line's settings are this program's own, or the environment's, which apply anyway.
    entries.push_back({.key = entry.substr(0, line_end),
                       .value = line_end == std::string_view::npos ? "true" : entry.substr(line_end + 1),
                       .user = scope == "system" || scope == "global",
                       .repository = scope == "local" || scope == "worktree"});
  }
  return entries;
}

bool sets(const GivenProgram& program, std::string_view key) {
  return std::ranges::find(program.keys, key) != program.keys.end();
}

bool is_given(std::string_view key) {
  return std::ranges::any_of(given_programs, [&](const GivenProgram& program) { return sets(program, key); });
}

// What a filter key of the repository's is set to when the user's configuration does not set it.
std::string_view off_value(std::string_view key) {
  if (key.ends_with(".required")) return "false";
  return "";  // an empty filter command is no command
}

}  // namespace

ReadPrograms read_programs_from_listing(std::string_view listing) {
  const std::vector<Entry> entries = parse_listing(listing);
  ReadPrograms programs{.settings = {{"core.hooksPath", "/dev/null"}, {"diff.autoRefreshIndex", "false"}}};
  // Keys in the order git first lists them; git lists the system's, then the global, then the
  // repository's entries, so the last user entry of a key is the user's value.
  std::map<std::string_view, std::optional<std::string_view>> repository_keys;
  std::vector<std::string_view> order;
  for (const Entry& entry : entries) {
    if (!entry.repository || is_given(entry.key) || repository_keys.contains(entry.key)) continue;
    repository_keys.emplace(entry.key, std::nullopt);
    order.push_back(entry.key);
  }
  for (const Entry& entry : entries) {
    if (!entry.user) continue;
    if (const auto found = repository_keys.find(entry.key); found != repository_keys.end()) found->second = entry.value;
  }
  for (const std::string_view key : order) {
    programs.settings.emplace_back(std::string(key), std::string(repository_keys[key].value_or(off_value(key))));
  }
  for (const GivenProgram& program : given_programs) {
    std::string_view value = program.fallback;
    for (const Entry& entry : entries) {
      if (entry.user && sets(program, entry.key)) value = entry.value;
    }
    for (const std::string_view key : program.keys)
      programs.settings.emplace_back(std::string(key), std::string(value));
  }
  return programs;
}

namespace {

namespace fs = std::filesystem;

// The keys of the includes, listed beside the program keys so that the files they name are watched.
constexpr std::string_view include_keys = "include\\.path|includeif\\..+\\.path";

// Git reading a configuration or the index starts nothing, so these runs look nothing up
// themselves; they are the look-up the runner's reads wait for, so they run under the runner.
std::expected<std::string, GitError> plain_read(const fs::path& folder, const GitArgumentList& arguments,
                                                const std::vector<int>& allowed_exit_codes = {}) {
  return bare_git_read(folder, arguments, plain_read_environment(), allowed_exit_codes);
}

fs::path in_folder(const fs::path& folder, std::string_view named) {
  const fs::path path{std::string(named)};
  return path.is_relative() ? folder / path : path;
}

// A look-up kept with what it was read from.
struct FolderListing {
  std::string listing;  // as read_programs_from_listing takes it
  fs::path index;       // empty outside a repository
  ConfigurationFiles files;
  bool keep = false;
};

struct FolderGitlinks {
  std::vector<fs::path> checked_out;  // the gitlinks' folders that hold a .git
  bool any = false;                   // the index records a gitlink, checked out or not
  ConfigurationFiles files;
  bool keep = false;
};

// Folders looked up again and again are few: the open repositories and their nested ones. The
// answers are dropped all at once beyond this many, as if never kept.
constexpr std::size_t kept_folders_limit = 256;

template <typename Answer>
class KeptAnswers {
 public:
  std::optional<Answer> find(const fs::path& folder) {
    const std::scoped_lock lock(mutex_);
    const auto found = answers_.find(folder.string());
    if (found == answers_.end()) return std::nullopt;
    return found->second;
  }

  void keep(const fs::path& folder, const Answer& answer) {
    const std::scoped_lock lock(mutex_);
    if (answers_.size() >= kept_folders_limit) answers_.clear();
    answers_.insert_or_assign(folder.string(), answer);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
};

KeptAnswers<FolderListing>& kept_listings() {
  static KeptAnswers<FolderListing> answers;
  return answers;
}

KeptAnswers<FolderGitlinks>& kept_gitlinks() {
  static KeptAnswers<FolderGitlinks> answers;
  return answers;
}

// Asks git for the program listing of `folder` (with origins, and the includes among the entries),
// and for the repository's own files, present or not: config, config.worktree, and HEAD (an
// include can depend on the branch checked out).
FolderListing read_folder_listing(const fs::path& folder) {
  const auto started = std::chrono::system_clock::now();
  FolderListing read{.files = {.environment = configuration_environment()}};
  for (const fs::path& path : user_configuration_paths()) watch_file(read.files, path);
  const auto places = plain_read(folder, {"rev-parse", "--git-path", "config", "--git-path", "config.worktree",
                                          "--git-path", "HEAD", "--git-path", "index"});
  std::vector<std::string_view> named;
  if (places) {
    for (std::string_view rest = *places; !rest.empty();) {
      const std::size_t end = rest.find('\n');
      named.push_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
  }
  bool resolved = named.size() == 4;
  if (resolved) {
    for (std::size_t i = 0; i < 3; ++i) watch_file(read.files, in_folder(folder, named[i]));
    read.index = in_folder(folder, named[3]);
  }
  // Exit code 1: no key matched.
  const auto listing = plain_read(folder,
                                  {"config", "-z", "--show-scope", "--show-origin", "--includes", "--get-regexp",
                                   "^(" + std::string(program_keys) + "|" + std::string(include_keys) + ")$"},
                                  {1});
  if (!listing) return read;
  // Records: scope, origin, then the key and its value.
  const auto records = nul_records(*listing);
  for (std::size_t i = 0; i + 2 < records.size(); i += 3) {
    const std::string_view origin = records[i + 1];
    const std::string_view entry = records[i + 2];
    const std::string_view key = entry.substr(0, entry.find('\n'));
    if (origin.starts_with("file:")) watch_file(read.files, in_folder(folder, origin.substr(5)));
    if (key.starts_with("include.") || key.starts_with("includeif.")) {
      const std::string_view value = key.size() == entry.size() ? std::string_view() : entry.substr(key.size() + 1);
      const fs::path included = included_file(value, origin, folder);
      if (included.empty())
        resolved = false;
      else
        watch_file(read.files, included);
      continue;
    }
    read.listing.append(records[i]).push_back('\0');
    read.listing.append(entry).push_back('\0');
  }
  read.keep = resolved && settled_before(read.files, started);
  return read;
}

// The program listing of `folder`: the one kept, while nothing it was read from has changed.
FolderListing folder_listing(const fs::path& folder) {
  if (auto kept = kept_listings().find(folder); kept && still_current(kept->files)) return std::move(*kept);
  FolderListing read = read_folder_listing(folder);
  if (read.keep) kept_listings().keep(folder, read);
  return read;
}

// The index of `folder` as its kept listing names it, while that stands; empty otherwise.
fs::path kept_index(const fs::path& folder) {
  const auto kept = kept_listings().find(folder);
  return kept && still_current(kept->files) ? kept->index : fs::path();
}

// The gitlinks of the index of `folder` whose folders hold a .git of their own (a folder, or a
// file naming its place under the super-project's .git/modules), whether .gitmodules names them
// or not.
FolderGitlinks read_folder_gitlinks(const fs::path& folder, const fs::path& index) {
  const auto started = std::chrono::system_clock::now();
  FolderGitlinks read{.files = {.environment = configuration_environment()}};
  if (!index.empty()) watch_file(read.files, index);
  // Entries "<mode> <object> <stage>\t<path>"; a gitlink's mode is 160000.
  const auto entries = plain_read(folder, {"ls-files", "-z", "--stage"});
  if (!entries) return read;
  for (const std::string_view entry : nul_records(*entries)) {
    const auto tab = entry.find('\t');
    if (!entry.starts_with("160000 ")) continue;
    read.any = true;
    if (tab == std::string_view::npos) continue;
    const std::string_view path = entry.substr(tab + 1);
    if (path.empty() || !is_submodule_path_inside_repository(path)) continue;
    const fs::path nested = folder / fs::path(std::string(path));
    watch_file(read.files, nested / ".git", true);
    if (read.files.files.back().state.exists) read.checked_out.push_back(nested);
  }
  read.keep = !index.empty() && settled_before(read.files, started);
  return read;
}

FolderGitlinks folder_gitlinks(const fs::path& folder, const fs::path& index) {
  if (auto kept = kept_gitlinks().find(folder); kept && still_current(kept->files)) return std::move(*kept);
  FolderGitlinks read = read_folder_gitlinks(folder, index);
  if (read.keep) kept_gitlinks().keep(folder, read);
  return read;
}

// Repositories inside repositories are looked into down to this depth; git would go on, but a
// tree that deep is not one anybody checks out.
constexpr int nested_depth_limit = 8;

// The program listings of the checked-out repositories git visits from `top`, whose index is
// `index`, and of those inside them. A read in the super-project may make git look inside them (a
// status, the line counts), and git then reads their configuration too.
void add_nested_listings(const fs::path& top, const fs::path& index, int depth, std::string& listing) {
  if (depth > nested_depth_limit) return;
  for (const fs::path& nested : folder_gitlinks(top, index).checked_out) {
    const FolderListing own = folder_listing(nested);
    listing += own.listing;
    add_nested_listings(nested, own.index, depth + 1, listing);
  }
}

}  // namespace

ReadPrograms read_programs(const std::filesystem::path& repository) {
  const FolderListing own = folder_listing(repository);
  std::string listing = own.listing;
  const FolderGitlinks gitlinks = folder_gitlinks(repository, own.index);
  for (const fs::path& nested : gitlinks.checked_out) {
    const FolderListing inner = folder_listing(nested);
    listing += inner.listing;
    add_nested_listings(nested, inner.index, 2, listing);
  }
  ReadPrograms programs = read_programs_from_listing(listing);
  programs.index_holds_gitlink = gitlinks.any;
  return programs;
}

EnvironmentPairs read_environment(const ReadPrograms& programs) {
  const auto& settings = programs.settings;
  EnvironmentPairs pairs = {{"GIT_CONFIG_COUNT", std::to_string(settings.size())}};
  for (std::size_t i = 0; i < settings.size(); ++i) {
    pairs.emplace_back("GIT_CONFIG_KEY_" + std::to_string(i), settings[i].first);
    pairs.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(i), settings[i].second);
  }
  return pairs;
}

EnvironmentPairs plain_read_environment() {
  EnvironmentPairs pairs = {{"GIT_OPTIONAL_LOCKS", "0"}};
  const EnvironmentPairs settings = read_environment(read_programs_from_listing({}));
  pairs.insert(pairs.end(), settings.begin(), settings.end());
  return pairs;
}

namespace {

// Whether `folder` or one above it holds a .git: a run in no repository (a clone, an init, the
// global configuration) has none nested in it.
bool inside_a_work_tree(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  std::error_code error;
  for (std::filesystem::path at = std::filesystem::absolute(folder, error); !error && !at.empty();
       at = at.parent_path()) {
    if (std::filesystem::exists(at / ".git", error)) return true;
    if (at == at.parent_path()) break;
  }
  return false;
}

}  // namespace

ReadPrograms requested_programs_from_listings(std::string_view repository_listing, std::string_view nested_listing) {
  ReadPrograms programs{.settings = {{"core.fsmonitor", "false"}}};
  const std::vector<Entry> own = parse_listing(repository_listing);
  std::vector<std::string_view> done;
  for (const Entry& entry : parse_listing(nested_listing)) {
    if (!entry.repository || is_given(entry.key) || std::ranges::find(done, entry.key) != done.end()) continue;
    done.push_back(entry.key);
    // The value git takes in the repository itself: its last entry of the key.
    std::optional<std::string_view> value;
    for (const Entry& mine : own) {
      if (mine.key == entry.key) value = mine.value;
    }
    programs.settings.emplace_back(std::string(entry.key), std::string(value.value_or(off_value(entry.key))));
  }
  return programs;
}

EnvironmentPairs requested_run_environment(const std::filesystem::path& repository) {
  std::string nested;
  // The repository's own listing is needed only beside a nested one: its index is the one a kept
  // listing names, or else one git is asked for the gitlinks of without keeping them.
  if (inside_a_work_tree(repository)) add_nested_listings(repository, kept_index(repository), 1, nested);
  if (nested.empty()) return read_environment(requested_programs_from_listings({}, {}));
  return read_environment(requested_programs_from_listings(folder_listing(repository).listing, nested));
}

}  // namespace pelmor::git
