// Every git run in src/ says what it is for: a read under the programs rule, or a run the user
// asked for. The calls are found in the sources themselves, so a run added anywhere is held to it;
// no git process is built outside the runner and the process layer under it (bare_git_read.h),
// where the rule could be forgotten.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The runner's entry points: each takes a GitRun, a GitStreamRun or a GitRunKind.
constexpr std::string_view entry_points[] = {"run_git(",           "run_git_to_end(",   "run_git_with_pathspec_file(",
                                             "run_git_streaming(", "run_git_by_lines(", "start_git_paced(",
                                             "git_process("};
// The builders of git processes and the files each may be called in: the program's builder, which
// the runner and the process layer under it wrap, and the runner's own, which its entry points
// share. A git process started anywhere else would be started outside the runner.
struct RawBuilder {
  std::string_view call;
  std::vector<std::string> homes;
};
const RawBuilder raw_builders[] = {
    {"git_command_with_environment(",
     {"src/git/bare_git_read.cpp", "src/git/git_program.cpp", "src/git/git_program.h", "src/git/git_runner.cpp",
      "src/git/git_runner.h"}},
    {"git_process(", {"src/git/git_runner.cpp"}},
};

struct Call {
  std::string place;  // file:line
  std::string mark;   // "read", "requested", "caller" (the kind comes in as a parameter) or empty
};

// The text with comments blanked out, line breaks kept.
std::string without_comments(std::string_view text) {
  std::string out(text);
  bool in_string = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (in_string) {
      if (out[i] == '\\')
        ++i;
      else if (out[i] == '"')
        in_string = false;
      continue;
    }
    if (out[i] == '"' && (i == 0 || out[i - 1] != '\'')) {
      // A raw string is left as it is: the sources' raw strings hold no quote before their end.
      in_string = !(i > 0 && out[i - 1] == 'R');
    } else if (out.compare(i, 2, "//") == 0) {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (out.compare(i, 2, "/*") == 0) {
      while (i < out.size() && out.compare(i, 2, "*/") != 0) {
        if (out[i] != '\n') out[i] = ' ';
        ++i;
      }
    }
  }
  return out;
}

bool is_name_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The argument text of the call whose "(" ends at `open`, up to its matching ")".
std::string_view arguments_at(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return text.substr(open + 1);
}

std::string mark_in(std::string_view text) {
  const bool read = text.find("GitRunKind::read") != std::string_view::npos;
  const bool requested = text.find("GitRunKind::requested") != std::string_view::npos;
  if (read && requested) return "read or requested";
  if (read) return "read";
  if (requested) return "requested";
  return "";
}

// The runner calls of one source file. A call without a mark among its arguments takes it from the
// function around it: a GitRun built there with one, or a GitRun or GitRunKind its caller hands in.
std::vector<Call> calls_in(std::string_view name, std::string_view source) {
  const std::string text = without_comments(source);
  std::vector<Call> calls;
  for (const std::string_view entry : entry_points) {
    for (std::size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) {
      if (at > 0 && is_name_character(text[at - 1])) continue;
      const std::size_t line_start = text.rfind('\n', at) + 1;
      const std::string_view before(text.data() + line_start, at - line_start);
      // A declaration or definition names its return type just before the name.
      const std::size_t last = before.find_last_not_of(' ');
      if (last != std::string_view::npos && !before.ends_with("return ") &&
          (is_name_character(before[last]) || before[last] == '>' || before[last] == '&'))
        continue;
      const std::size_t open = at + entry.size() - 1;
      std::string mark = mark_in(arguments_at(text, open));
      if (mark.empty()) {
        // The function around the call starts at the last line that opens at the left margin.
        std::size_t function_start = 0;
        for (std::size_t i = line_start; i > 0; i = text.rfind('\n', i - 2) + 1) {
          if (i < text.size() && (is_name_character(text[i]) || text[i] == '[')) {
            function_start = i;
            break;
          }
          if (i < 2) break;
        }
        const std::string_view function(text.data() + function_start, at - function_start);
        if (function.find("GitRunKind kind") != std::string_view::npos ||
            function.find("GitRun& run") != std::string_view::npos ||
            function.find("GitStreamRun& run") != std::string_view::npos ||
            function.find("(GitRun run") != std::string_view::npos)
          mark = "caller";
        else
          mark = mark_in(function);
      }
      const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
      calls.push_back({.place = std::string(name) + ":" + std::to_string(line), .mark = mark});
    }
  }
  return calls;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "file: call" for each builder of git processes that `source`, the file `name`, calls outside the
// builder's homes.
std::vector<std::string> builders_outside_their_homes(const std::string& name, std::string_view source) {
  const std::string text = without_comments(source);
  std::vector<std::string> found;
  for (const RawBuilder& builder : raw_builders) {
    const bool home = std::ranges::find(builder.homes, name) != builder.homes.end();
    if (!home && text.find(builder.call) != std::string::npos) found.push_back(name + ": " + std::string(builder.call));
  }
  return found;
}

struct Sources {
  std::vector<Call> calls;
  std::vector<std::string> raw_builders;  // "file: call" for each builder called outside its homes
};

Sources scan_sources() {
  const fs::path root = PELMOR_SOURCE_DIR;
  Sources found;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
    const std::string name = fs::relative(path, root).generic_string();
    const std::string source = read_file(path);
    const std::vector<Call> calls = calls_in(name, source);
    found.calls.insert(found.calls.end(), calls.begin(), calls.end());
    const std::vector<std::string> builders = builders_outside_their_homes(name, source);
    found.raw_builders.insert(found.raw_builders.end(), builders.begin(), builders.end());
  }
  std::ranges::sort(found.calls, {}, &Call::place);
  return found;
}

TEST(GitRunnerCallers, EveryRunInTheSourcesSaysWhatItIsFor) {
  const Sources sources = scan_sources();
  ASSERT_FALSE(sources.calls.empty()) << "no runner call found under " << PELMOR_SOURCE_DIR;
  std::vector<std::string> unmarked;
  for (const Call& call : sources.calls) {
    std::cout << call.mark << '\t' << call.place << '\n';
    if (call.mark != "read" && call.mark != "requested" && call.mark != "caller") unmarked.push_back(call.place);
  }
  EXPECT_EQ(unmarked, std::vector<std::string>{}) << "each run names GitRunKind::read or GitRunKind::requested";
  EXPECT_EQ(sources.raw_builders, std::vector<std::string>{})
      << "git starts through run_git or its streaming forms, which build its process";
}

// The scan itself finds what it must: a call without a mark, one with a mark in its run, one whose
// run was built before it, one whose kind its caller gives, and not the declarations.
TEST(GitRunnerCallers, TheScanTellsMarkedRunsFromUnmarkedOnes) {
  const std::string source = R"(std::expected<std::string, GitError> run_git(const GitRun& run);
void plain() {
  auto out = run_git({.arguments = {"status"}});  // GitRunKind::read in a comment is no mark
}
void marked() {
  auto out = run_git({.kind = GitRunKind::requested,
                      .arguments = {"commit"}});
}
void built_before() {
  GitRun run{.kind = GitRunKind::read, .arguments = {"log"}};
  auto out = run_git_to_end(run);
}
auto handed(GitRunKind kind) {
  return run_git({.kind = kind, .arguments = {"apply"}});
}
auto forwarded(const GitRun& run) { return run_git_to_end(run); }
void other() { support::ProcessOptions command = git_process(GitRunKind::read, folder); }
void last() { auto out = run_git_with_pathspec_file(make_run(), paths); }
)";
  std::vector<std::pair<std::string, std::string>> found;
  for (const Call& call : calls_in("f.cpp", source)) found.emplace_back(call.place, call.mark);
  std::ranges::sort(found);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"f.cpp:11", "read"}, {"f.cpp:14", "caller"}, {"f.cpp:16", "caller"},  {"f.cpp:17", "read"},
      {"f.cpp:18", ""},     {"f.cpp:3", ""},        {"f.cpp:6", "requested"}};
  EXPECT_EQ(found, expected);
}

// A git process built anywhere but in the runner is found, however it is then started.
TEST(GitRunnerCallers, TheScanFindsGitStartedOutsideTheRunner) {
  const std::string started_by_hand = R"(auto run() {
  support::ProcessOptions command = git_process(GitRunKind::read, folder);
  return support::run_process(command);
})";
  const std::string built_by_hand = "auto c = git_command_with_environment({});";
  const std::string mentioned = "// not git_process(GitRunKind::read) but run_git_streaming(run)\nauto c = 1;";
  const struct {
    std::string name;
    std::string source;
    std::vector<std::string> found;
  } cases[] = {
      {"src/git/cli/x.cpp", started_by_hand, {"src/git/cli/x.cpp: git_process("}},
      {"src/git/git_runner.cpp", started_by_hand, {}},
      {"src/commands/y.cpp", built_by_hand, {"src/commands/y.cpp: git_command_with_environment("}},
      {"src/git/git_program.cpp", built_by_hand, {}},
      {"src/git/git_program.cpp", started_by_hand, {"src/git/git_program.cpp: git_process("}},
      {"src/ai/z.cpp", mentioned, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(builders_outside_their_homes(c.name, c.source), c.found) << c.name;
  }
}

// The places that start git without a user's action: the commands the pages call by themselves
// (on their refreshes, on a watch event, on the automatic fetch's timer, for a preview or an
// avatar); the program starts git on no thread of its own. Every run they start is a read. The runs are followed in
// the sources from each command's body, through the functions it calls by name (the Git
// service's operations included), to the runner: none may be a run the user asked for.
struct Definition {
  std::string place;  // file:line
  std::string body;
};

using Definitions = std::map<std::string, std::vector<Definition>, std::less<>>;

// The functions defined at the left margin of `text` (free functions and members), by name.
void add_definitions(std::string_view name, const std::string& text, Definitions& definitions) {
  static const std::regex head(R"(^[A-Za-z_][^;{}()]*?\b(?:[A-Za-z_]\w*::)*([A-Za-z_]\w*)\()");
  std::size_t line_start = 0;
  while (line_start < text.size()) {
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    const std::string line = text.substr(line_start, line_end - line_start);
    std::smatch match;
    if (!line.empty() && line[0] != '#' && std::regex_search(line, match, head)) {
      // The body is the braces after the parameter list, if a ';' does not come first.
      const std::size_t open = text.find_first_of("{;", line_start + static_cast<std::size_t>(match.position(1)));
      if (open != std::string::npos && text[open] == '{') {
        int depth = 0;
        std::size_t close = open;
        for (; close < text.size(); ++close) {
          if (text[close] == '{') ++depth;
          if (text[close] == '}' && --depth == 0) break;
        }
        const auto line_number = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
        definitions[match[1].str()].push_back(
            {std::string(name) + ":" + std::to_string(line_number + 1), text.substr(open, close - open + 1)});
      }
    }
    line_start = line_end + 1;
  }
}

// The names a body calls: plain and qualified calls, not members of other objects, and the
// operations named as &GitService::name.
std::set<std::string> called_names(const std::string& body) {
  static const std::regex call(R"((^|[^.>\w])(?:\w+::)*([A-Za-z_]\w*)\s*\()");
  static const std::regex operation(R"(&(?:\w+::)*GitService::(\w+))");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), call); it != std::sregex_iterator(); ++it)
    names.insert((*it)[2].str());
  for (auto it = std::sregex_iterator(body.begin(), body.end(), operation); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

// The runner itself, where both kinds are handled, is where the following stops.
bool is_runner(std::string_view place) {
  return place.starts_with("src/git/git_runner.") || place.starts_with("src/git/repository_programs.") ||
         place.starts_with("src/git/network_run.") || place.starts_with("src/git/git_program.");
}

// The file, the folder and the module (src/<module>) of a definition's place.
std::string file_of(std::string_view place) { return std::string(place.substr(0, place.rfind(':'))); }
std::string folder_of(std::string_view place) { return std::string(place.substr(0, place.rfind('/'))); }
std::string module_of(std::string_view place) {
  const std::size_t first = place.find('/');
  return std::string(place.substr(0, place.find('/', first + 1)));
}

// The definitions a call of `name` from `caller` (a place) may reach: one of the caller's own file
// if there is one, else those of its folder, else of its module, else any; the support code below
// every module calls nothing above it.
std::vector<const Definition*> reached_by(const Definitions& definitions, const std::string& name,
                                          const std::string& caller) {
  std::vector<const Definition*> tiers[4];
  const auto at = definitions.find(name);
  if (at == definitions.end()) return {};
  for (const Definition& definition : at->second) {
    if (file_of(definition.place) == file_of(caller)) tiers[0].push_back(&definition);
    if (folder_of(definition.place) == folder_of(caller)) tiers[1].push_back(&definition);
    if (module_of(definition.place) == module_of(caller)) tiers[2].push_back(&definition);
    if (!caller.starts_with("src/support/") || definition.place.starts_with("src/support/"))
      tiers[3].push_back(&definition);
  }
  for (const auto& tier : tiers) {
    if (!tier.empty()) return tier;
  }
  return {};
}

// The places, file:line of a definition reached from `start`, that name a run the user asked for,
// each with the chain of names that reaches it.
std::vector<std::string> requested_runs_reached(const Definitions& definitions, const std::string& start) {
  std::vector<std::string> found;
  std::set<std::string> seen;
  struct Step {
    const Definition* definition;
    std::string chain;
  };
  std::vector<Step> queue;
  const auto at = definitions.find(start);
  if (at == definitions.end()) return found;
  for (const Definition& definition : at->second) queue.push_back({&definition, start});
  while (!queue.empty()) {
    const Step step = queue.back();
    queue.pop_back();
    const Definition& definition = *step.definition;
    if (is_runner(definition.place) || !seen.insert(definition.place).second) continue;
    if (definition.body.find("GitRunKind::requested") != std::string::npos)
      found.push_back(step.chain + " at " + definition.place);
    for (const std::string& called : called_names(definition.body)) {
      for (const Definition* next : reached_by(definitions, called, definition.place))
        queue.push_back({next, step.chain + " > " + called});
    }
  }
  return found;
}

Definitions scan_definitions() {
  const fs::path root = PELMOR_SOURCE_DIR;
  Definitions definitions;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
    add_definitions(fs::relative(path, root).generic_string(), without_comments(read_file(path)), definitions);
  }
  return definitions;
}

// The command bodies the pages call without a user's action.
// clang-format off
constexpr std::string_view started_by_the_program[] = {
    "auto_fetch_remote", "fetch_avatar", "get_ai_commit_context_preview", "get_ai_conflict_context_preview",
    "get_ai_writing_context_preview", "get_branches", "get_commit_details", "get_commit_files", "get_commit_history",
    "get_commit_markers", "get_commit_message_recovery", "get_diff", "get_identity", "get_identity_signing_context",
    "get_numstat", "get_remotes", "get_repo_diff_tool", "get_repo_status", "get_ssh_allowed_signer_status",
    "get_tags", "list_stash_untracked_paths", "stash_list", "verify_commits",
};
// clang-format on

TEST(GitRunnerCallers, WhatTheProgramStartsByItselfIsARead) {
  const Definitions definitions = scan_definitions();
  for (const std::string_view command : started_by_the_program) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(definitions.contains(command)) << "no body found for " << command;
    EXPECT_EQ(requested_runs_reached(definitions, std::string(command)), std::vector<std::string>{});
  }
}

// The following finds a run the user asked for behind an operation of the Git service and a
// helper, and takes a member call of another object for no call of the function of that name.
TEST(GitRunnerCallers, TheFollowingReachesRunsThroughCallsAndOperations) {
  const std::string source = R"(auto page_read(Request request, AppContext app) {
  return through_git_service<&git::GitService::operation>(app, request);
}
std::expected<Reply, GitError> operation(const Request& request) {
  return helper(request.path);
}
static auto helper(const std::string& path) {
  return run_git({.kind = GitRunKind::requested, .arguments = {"add"}});
}
auto plain_read() {
  other.helper();
  return run_git({.kind = GitRunKind::read, .arguments = {"status"}});
}
)";
  Definitions definitions;
  add_definitions("f.cpp", source, definitions);
  EXPECT_EQ(requested_runs_reached(definitions, "page_read"),
            std::vector<std::string>{"page_read > operation > helper at f.cpp:7"});
  EXPECT_EQ(requested_runs_reached(definitions, "plain_read"), std::vector<std::string>{});
}

}  // namespace
