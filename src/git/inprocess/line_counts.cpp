#include "line_counts.h"

#include "git/git_runner.h"
#include "git/porcelain_output.h"
#include "support/side_by_side.h"

namespace pelmor::git::inprocess {

LineCounts collect_numstat(const std::filesystem::path& folder, bool cached, const std::set<std::string>& paired) {
  // -z: paths exactly as they are, never quoted, so each count finds its file.
  // The staged diff pairs renames as the status found them, whatever diff.renames says.
  const GitArgumentList args = cached ? GitArgumentList{"diff", "--cached", "--numstat", "-M", "--no-textconv", "-z"}
                                      : GitArgumentList{"diff-files", "--numstat", "--no-textconv", "-z"};
  LineCounts counts;
  auto output =
      run_git({.kind = GitRunKind::read, .arguments = args, .working_directory = folder, .optional_locks = false});
  if (!output) return counts;
  for (auto& entry : parse_numstat(*output)) {
    if (entry.renamed && !paired.contains(entry.path)) continue;
    counts.insert_or_assign(std::move(entry.path), std::pair{entry.additions, entry.deletions});
  }
  return counts;
}

void BackgroundLineCounts::start() noexcept {
  if (pending_.valid()) return;
  pending_ = support::read_side_by_side(
      [folder = folder_, cached = cached_, paired = paired_] { return collect_numstat(folder, cached, paired); });
}

LineCounts BackgroundLineCounts::take() {
  if (!pending_.valid()) return {};
  return pending_.get();
}

}  // namespace pelmor::git::inprocess
