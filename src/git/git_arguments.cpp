/*
 * Builds git command lines in a fixed order of options, revisions and paths, and turns path lists
 * into literal pathspecs. The add functions go through enter, which inserts the separators and
 * moves the section forward. A refused name is remembered while the chain of calls goes on, and
 * build reports it at the end.
 */
#include "git_arguments.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace pelmor::git {

namespace {

[[noreturn]] void abort_misplaced_word() {
  std::fputs("git arguments: a word added after the revisions or paths, where git would read it as one\n", stderr);
  std::abort();
}

}  // namespace

GitArguments::GitArguments(std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) add(word);
}

void GitArguments::enter(Section section) {
  // Sections compare in the order they are declared, so going back to an earlier one aborts.
  if (section < section_) abort_misplaced_word();
  // Added on the step out of the options only, so a second revision gets no second marker.
  if (section == Section::revisions && section_ == Section::options) arguments_.emplace_back("--end-of-options");
  if (section == Section::paths && section_ != Section::paths) arguments_.emplace_back("--");
  section_ = section;
}

GitArguments& GitArguments::add(std::string_view word) {
  enter(Section::options);
  arguments_.emplace_back(word);
  return *this;
}

GitArguments& GitArguments::add_name(std::string_view label, std::string_view name) {
  // Does not call enter: a name may stand among the options or the revisions and leaves the
  // section as it is.
  if (section_ == Section::paths) abort_misplaced_word();
  // The first refusal is kept. The name is still appended, but build returns the error instead of
  // the list.
  if (name.starts_with('-') && !refusal_) refusal_ = invalid_input(fmt::format("{} cannot start with '-'", label));
  arguments_.emplace_back(name);
  return *this;
}

GitArguments& GitArguments::add_revision(std::string_view label, std::string_view revision) {
  enter(Section::revisions);
  return add_name(label, revision);
}

GitArguments& GitArguments::add_paths(const std::vector<std::string>& paths) {
  // Adds "--" even when `paths` is empty.
  enter(Section::paths);
  arguments_.insert(arguments_.end(), paths.begin(), paths.end());
  return *this;
}

std::expected<GitArgumentList, GitError> GitArguments::build() const {
  if (refusal_) return std::unexpected(*refusal_);
  return arguments_;
}

std::vector<std::string> selected_literal_pathspecs(const std::vector<std::string>& paths) {
  std::vector<std::string> pathspecs;
  std::unordered_set<std::string_view> seen;
  for (const auto& path : paths) {
    // The set holds views into `paths`, which outlives it, so no path is copied just to find
    // repeats.
    if (seen.insert(path).second) pathspecs.push_back(":(literal)" + path);
  }
  return pathspecs;
}

std::vector<std::vector<std::string>> literal_pathspec_batches(const std::vector<std::string>& paths) {
  // Far below what Linux takes for all arguments and the environment together (2 MiB at least).
  constexpr std::size_t most_bytes_per_batch = std::size_t{256} * 1024;
  std::vector<std::vector<std::string>> batches;
  std::size_t bytes = 0;
  for (std::string& pathspec : selected_literal_pathspecs(paths)) {
    // The extra byte is the NUL that ends an argument. A pathspec longer than the limit still gets
    // a batch, alone, rather than being dropped or split.
    if (batches.empty() || bytes + pathspec.size() + 1 > most_bytes_per_batch) {
      batches.emplace_back();
      bytes = 0;
    }
    bytes += pathspec.size() + 1;
    batches.back().push_back(std::move(pathspec));
  }
  return batches;
}

}  // namespace pelmor::git
