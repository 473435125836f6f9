#include "network_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "bare_git_read.h"
#include "repository_programs.h"
#include "support/thread_role.h"
#include "support/utf8_decoder.h"
#include "text_trim.h"
#include "url_redaction.h"

namespace pelmor::git {
namespace {

// The subcommand and what follows it: past the "-c" pairs and the options before it.
std::span<const std::string> from_subcommand(std::span<const std::string> arguments) {
  std::size_t at = 0;
  while (at < arguments.size() && arguments[at].starts_with('-')) at += arguments[at] == "-c" ? 2 : 1;
  return arguments.subspan(std::min(at, arguments.size()));
}

bool is_any(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::ranges::find(words, word) != words.end();
}

// The settings this program may give, lower-cased as `git config --get-regexp` prints their keys.
struct Bound {
  std::string_view key;
  std::string_view value;
};
constexpr std::string_view ssh_command_key = "core.sshcommand";
// Connecting gives up after 30 s; an established link that answers nothing for 60 s is dropped.
constexpr std::array<Bound, 3> bounds{{
    {"http.lowspeedlimit", "1"},
    {"http.lowspeedtime", "60"},
    {ssh_command_key, "ssh -o ConnectTimeout=30 -o ServerAliveInterval=15 -o ServerAliveCountMax=4"},
}};

// The settings of `bounds` the user has set, key and value; nothing when their configuration cannot
// be read: then this program sets nothing that could stand in for a setting of theirs.
std::optional<std::vector<std::pair<std::string, std::string>>> configured_settings(
    const support::ProcessOptions& command, std::size_t arguments_at) {
  support::ProcessOptions query = command;
  query.argv.resize(arguments_at);
  query.argv.insert(query.argv.end(),
                    {"config", "--get-regexp", R"(^(http\.lowspeedlimit|http\.lowspeedtime|core\.sshcommand)$)"});
  query.stdin_bytes.reset();
  query.silence_limit.reset();
  // The run's own trace of itself is not to hear of this one.
  std::erase_if(query.environment, [](const auto& pair) { return pair.first.starts_with("GIT_TRACE"); });
  auto output = support::run_process(query);
  // Exit code 1: none of them is set.
  if (!output || output->signal != 0 || (output->exit_code != 0 && output->exit_code != 1)) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> settings;
  const std::string text = output->stdout_text();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line(text.data() + start, end - start);
    const std::size_t blank = std::min(line.find(' '), line.size());
    settings.emplace_back(line.substr(0, blank), trim(line.substr(std::min(blank + 1, line.size()))));
    start = end + 1;
  }
  return settings;
}

// The low-speed time in force, in whole seconds; nothing for 0, which turns it off.
std::optional<std::chrono::seconds> silence_limit_of(std::string_view value) {
  int seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (error != std::errc{} || end != value.data() + value.size() || seconds < 0) return default_silence_limit;
  if (seconds == 0) return std::nullopt;
  return std::chrono::seconds(seconds);
}

bool ssh_chosen_by_environment(const support::ProcessOptions& command) {
  for (const char* name : {"GIT_SSH_COMMAND", "GIT_SSH"}) {
    const bool in_command =
        std::ranges::any_of(command.environment, [name](const auto& pair) { return pair.first == name; });
    if (in_command || std::getenv(name) != nullptr) return true;
  }
  return false;
}

}  // namespace

bool talks_to_remote(const GitArgumentList& arguments) {
  const auto words = from_subcommand(arguments);
  if (words.empty()) return false;
  const std::string_view verb = words[0];
  if (verb == "clone") {
    // A copy of a repository on this machine waits on no peer.
    const auto separator = std::ranges::find(words, "--");
    if (separator == words.end() || separator + 1 == words.end()) return true;
    const std::string_view source = *(separator + 1);
    return !(source.starts_with("file://") || source.find(':') == std::string_view::npos);
  }
  if (is_any(verb, {"fetch", "pull", "push", "ls-remote"})) return true;
  if (words.size() < 2) return false;
  if (verb == "remote") return is_any(words[1], {"prune", "update"});
  if (verb == "submodule") return std::ranges::find(words, "update") != words.end();
  return false;
}

void bound_network_waits(support::ProcessOptions& command, std::size_t arguments_at) {
  const GitArgumentList arguments(command.argv.begin() + static_cast<std::ptrdiff_t>(arguments_at), command.argv.end());
  if (!talks_to_remote(arguments)) return;
#ifdef PELMOR_TEST_HOOKS
  if (support::current_thread_role() == support::ThreadRole::commands) {
    std::fprintf(stderr, "pelmor: git %s talks to a remote on the command pool\n",
                 from_subcommand(arguments).front().c_str());
    std::abort();
  }
#endif
  const auto configured = configured_settings(command, arguments_at);
  if (!configured) return;
  GitArgumentList settings;
  std::optional<std::chrono::seconds> silence = default_silence_limit;
  for (const auto& bound : bounds) {
    const auto set = std::ranges::find(*configured, bound.key, &std::pair<std::string, std::string>::first);
    if (set != configured->end()) {
      if (bound.key == "http.lowspeedtime") silence = silence_limit_of(set->second);
      continue;
    }
    if (bound.key == ssh_command_key && ssh_chosen_by_environment(command)) continue;
    settings.push_back("-c");
    settings.push_back(fmt::format("{}={}", bound.key, bound.value));
  }
  command.argv.insert(command.argv.begin() + static_cast<std::ptrdiff_t>(arguments_at), settings.begin(),
                      settings.end());
  command.silence_limit = silence;
}

std::string remote_did_not_answer_text(const GitArgumentList& arguments, const std::filesystem::path& working_directory,
                                       std::optional<std::chrono::seconds> silence) {
  auto words = from_subcommand(arguments);
  // Past the subcommand ("remote prune" counts as one) and its options: the remote as given.
  std::size_t at = words.size() > 1 && (words[0] == "remote" || words[0] == "submodule") ? 2 : 1;
  while (at < words.size() && words[at].starts_with('-')) ++at;
  const std::string remote =
      at < words.size() && words[at] != "--" ? redact_url_passwords(words[at]) : default_remote(working_directory);
  std::string text = fmt::format("The remote \"{}\" did not answer.", remote);
  if (silence) text += fmt::format(" Nothing came from it for {} seconds.", silence->count());
  return text;
}

std::string default_remote(const std::filesystem::path& working_directory) {
  const auto ask = [&working_directory](std::vector<std::string> arguments) -> std::string {
    // Reads that start no configured program: the settings every read gets, nothing looked up.
    auto output = bare_git_read(working_directory, arguments, plain_read_environment());
    return output ? std::string(trim(support::decode_utf8_lossy(*output))) : std::string();
  };
  // As git chooses: the current branch's remote, else "origin".
  const std::string branch = ask({"symbolic-ref", "--quiet", "--short", "HEAD"});
  const std::string remote = branch.empty() ? std::string() : ask({"config", "--get", "branch." + branch + ".remote"});
  return remote.empty() ? "origin" : remote;
}

bool gave_up_waiting(std::string_view git_errors) {
  return std::ranges::any_of(
      std::array<std::string_view, 4>{"Operation too slow", "Connection timed out", "Operation timed out",
                                      "Timeout, server"},
      [git_errors](std::string_view words) { return git_errors.find(words) != git_errors.npos; });
}

}  // namespace pelmor::git
