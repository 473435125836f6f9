/*
 * Turns full reference names into the branch and tag labels of commits, along two paths that share
 * one table of namespaces. One path parses the decoration text git log prints for a single commit;
 * the other runs git for-each-ref once and groups the labels by commit id. Both pass each name
 * through decoration_of, which drops whatever is no label, and put each list in order at the end.
 * The log path needs git log to have run with log_decoration_arguments, since a shortened name
 * matches no prefix.
 */
#include "ref_decorations.h"

#include <array>
#include <optional>

#include "git/git_runner.h"
#include "git/record_fields.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace {

struct RefNamespace {
  std::string_view prefix;
  CommitRefKind kind;
};

constexpr std::array<RefNamespace, 3> labelled_namespaces = {{
    {"refs/heads/", CommitRefKind::local_branch},
    {"refs/remotes/", CommitRefKind::remote_branch},
    {"refs/tags/", CommitRefKind::tag},
}};

// Cuts the namespace off: "refs/remotes/origin/main" becomes "origin/main", a remote branch. A
// name outside the three namespaces, such as a bare "HEAD", gives nullopt.
std::optional<CommitRefDecoration> decoration_of(std::string_view ref_name) {
  for (const RefNamespace& space : labelled_namespaces) {
    if (!ref_name.starts_with(space.prefix)) continue;
    const std::string_view name = ref_name.substr(space.prefix.size());
    // A remote's symbolic head only repeats one of its branches.
    if (space.kind == CommitRefKind::remote_branch && name.ends_with("/HEAD")) return std::nullopt;
    return CommitRefDecoration{.name = std::string(name), .kind = space.kind};
  }
  return std::nullopt;
}

}  // namespace

const GitArgumentList& log_decoration_arguments() {
  static const GitArgumentList arguments = {"--decorate=full", "--decorate-refs=refs/heads/",
                                            "--decorate-refs=refs/remotes/", "--decorate-refs=refs/tags/"};
  return arguments;
}

std::vector<CommitRefDecoration> decorations_from_log(std::string_view decorated) {
  std::vector<CommitRefDecoration> labels;
  // No reference name holds a space, so ", " only ever separates two of them.
  while (!decorated.empty()) {
    const auto separator = decorated.find(", ");
    std::string_view name = decorated.substr(0, separator);
    // On the last name find gives npos: substr has taken the whole rest, and emptying the view
    // ends the loop.
    decorated.remove_prefix(separator == std::string_view::npos ? decorated.size() : separator + 2);
    if (name.starts_with("HEAD -> ")) name.remove_prefix(8);
    if (name.starts_with("tag: ")) name.remove_prefix(5);
    if (auto decoration = decoration_of(name)) labels.push_back(std::move(*decoration));
  }
  order_ref_decorations(labels);
  return labels;
}

std::expected<CommitRefDecorations, GitError> collect_commit_ref_decorations(const std::filesystem::path& repository) {
  auto listing = run_git({.kind = GitRunKind::read,
                          .arguments = {"for-each-ref", "--format=%(objectname)%1f%(*objectname)%1f%(refname)",
                                        "refs/heads", "refs/remotes", "refs/tags"},
                          .working_directory = repository});
  if (!listing) return std::unexpected(std::move(listing.error()));
  CommitRefDecorations decorations;
  for (std::string_view line : nonblank_lines(*listing)) {
    std::vector<std::string_view> fields = split_fields(line, 3);
    // Pads a line that split into fewer fields with empty views, so that the three indexes below
    // are always valid.
    fields.resize(3);
    auto decoration = decoration_of(trim(fields[2]));
    if (!decoration) continue;
    const std::string_view object = trim(fields[0]);
    const std::string_view peeled = trim(fields[1]);
    // An annotated tag is shown on its commit, not on the tag object.
    const std::string_view target = decoration->kind == CommitRefKind::tag && !peeled.empty() ? peeled : object;
    if (target.empty()) continue;
    decorations[std::string(target)].push_back(std::move(*decoration));
  }
  for (auto& [commit, labels] : decorations) order_ref_decorations(labels);
  return decorations;
}

}  // namespace pelmor::git
