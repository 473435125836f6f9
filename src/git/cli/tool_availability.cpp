/*
 * Asks git for its --tool-help text and looks the tool up in the section of those it cannot find,
 * giving a sentence for the user only on a match.
 */
#include "tool_availability.h"

#include <fmt/format.h>

#include <algorithm>

#include "git/git_runner.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace {

constexpr std::string_view unavailable_heading = "The following tools are valid, but not currently available:";

}  // namespace

bool listed_as_unavailable(std::string_view tool_help, std::string_view tool) {
  const auto heading = tool_help.find(unavailable_heading);
  if (heading == std::string_view::npos || tool.empty()) return false;
  std::string_view rest = tool_help.substr(heading + unavailable_heading.size());
  while (!rest.empty()) {
    // find gives npos when the last line has no line break; min turns that into the rest of the
    // text, and the clamped remove_prefix then empties it, which ends the loop.
    const auto end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty()) continue;
    // The section's entries are indented; the first line that is not ends it.
    if (line.front() != '\t' && line.front() != ' ') break;
    const std::string_view entry = trim(line);
    // Only the first word of an entry is compared, and as a whole, so vimdiff does not match an
    // entry for vimdiff2.
    const std::string_view name = entry.substr(0, std::min(entry.find_first_of(" \t"), entry.size()));
    if (name == tool) return true;
  }
  return false;
}

std::optional<std::string> tool_unavailable(const std::filesystem::path& repository, std::string_view tool, bool merge,
                                            const GitArgumentList& overrides) {
  GitArgumentList args = overrides;
  // The "-c" settings must stand before the subcommand, where git reads them as its own options.
  args.insert(args.end(), {merge ? "mergetool" : "difftool", "--tool-help"});
  auto help = run_git({.kind = GitRunKind::read, .arguments = args, .working_directory = repository});
  if (!help || !listed_as_unavailable(*help, tool)) return std::nullopt;
  return fmt::format(
      "The {} tool '{}' is not installed: git finds no program for it. Install it, or choose another tool in "
      "Settings.",
      merge ? "merge" : "diff", tool);
}

}  // namespace pelmor::git
