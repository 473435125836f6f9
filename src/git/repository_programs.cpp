#include "repository_programs.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/bare_git_read.h"
#include "git/porcelain_output.h"
#include "git/submodule_path.h"

namespace pelmor::git {

namespace {

// The keys that name a program a read could start, or that decide whether a filter must succeed,
// as git spells them in its listings (section and name in lower case).
constexpr std::string_view program_keys =
    "^(core\\.fsmonitor|filter\\..+\\.(clean|smudge|process|required)|"
    "gpg\\.(program|openpgp\\.program|ssh\\.program|x509\\.program))$";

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

// Git reading a configuration or the index starts nothing, so these runs look nothing up
// themselves. Exit code 1: no key matched.
std::string configuration_listing(const std::filesystem::path& folder, GitArgumentList arguments) {
  auto output = bare_git_read(folder, arguments, plain_read_environment(), {1});
  return output ? std::move(*output) : std::string();
}

std::string program_listing(const std::filesystem::path& folder) {
  return configuration_listing(
      folder, {"config", "-z", "--show-scope", "--includes", "--get-regexp", std::string(program_keys)});
}

// Repositories inside repositories are looked into down to this depth; git would go on, but a
// tree that deep is not one anybody checks out.
constexpr int nested_depth_limit = 8;

// The program listings of the checked-out repositories git visits from `top`: every gitlink of
// its index whose folder holds a .git of its own (a folder, or a file naming its place under the
// super-project's .git/modules), whether .gitmodules names it or not, and those inside them. A read
// in the super-project may make git look inside them (a status, the line counts), and git then
// reads their configuration too.
void add_nested_listings(const std::filesystem::path& top, int depth, std::string& listing) {
  if (depth > nested_depth_limit) return;
  // Entries "<mode> <object> <stage>\t<path>"; a gitlink's mode is 160000.
  const std::string index = configuration_listing(top, {"ls-files", "-z", "--stage"});
  for (const std::string_view entry : nul_records(index)) {
    const auto tab = entry.find('\t');
    if (!entry.starts_with("160000 ") || tab == std::string_view::npos) continue;
    const std::string_view path = entry.substr(tab + 1);
    if (path.empty() || !is_submodule_path_inside_repository(path)) continue;
    const std::filesystem::path folder = top / std::filesystem::path(std::string(path));
    std::error_code error;
    if (!std::filesystem::exists(folder / ".git", error)) continue;
    listing += program_listing(folder);
    add_nested_listings(folder, depth + 1, listing);
  }
}

}  // namespace

ReadPrograms read_programs(const std::filesystem::path& repository) {
  std::string listing = program_listing(repository);
  add_nested_listings(repository, 1, listing);
  return read_programs_from_listing(listing);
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
  if (inside_a_work_tree(repository)) add_nested_listings(repository, 1, nested);
  if (nested.empty()) return read_environment(requested_programs_from_listings({}, {}));
  return read_environment(requested_programs_from_listings(program_listing(repository), nested));
}

}  // namespace pelmor::git
