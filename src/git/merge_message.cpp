/*
 * Reads the quoted branch name out of a merge message's first line, trying each known opening in
 * turn.
 */
#include "merge_message.h"

#include <array>

#include "git/text_trim.h"

namespace pelmor::git {

namespace {

std::optional<std::string> parse_merge_subject_branch(std::string_view subject, std::string_view prefix) {
  if (!subject.starts_with(prefix)) return std::nullopt;
  std::string_view rest = subject.substr(prefix.size());
  // Without a closing apostrophe, find gives npos and substr keeps the whole rest. "topic' into
  // dev" gives "topic".
  rest = trim(rest.substr(0, rest.find('\'')));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

}  // namespace

std::optional<std::string> merge_message_branch(std::string_view message) {
  std::string_view subject = message.substr(0, message.find('\n'));
  // Lines ending in CR LF leave a CR here.
  if (subject.ends_with('\r')) subject.remove_suffix(1);
  for (std::string_view prefix : std::array<std::string_view, 2>{"Merge branch '", "Merge remote-tracking branch '"}) {
    if (auto branch = parse_merge_subject_branch(subject, prefix)) return branch;
  }
  return std::nullopt;
}

}  // namespace pelmor::git
