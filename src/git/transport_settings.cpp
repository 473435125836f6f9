#include "transport_settings.h"

#include "git/bare_git_read.h"
#include "git/porcelain_output.h"
#include "git/repository_programs.h"

namespace pelmor::git {

namespace {

// As git spells the keys in its listings: section and name in lower case, the subsection as written.
constexpr std::string_view transport_keys =
    "^(core\\.(sshcommand|askpass|gitproxy)|ssh\\.variant|"
    "remote\\..+\\.(uploadpack|receivepack|proxy|vcs)|protocol\\.(.+\\.)?allow|"
    "credential\\.(.+\\.)?helper|http\\.(.+\\.)?proxy[a-z]*|url\\..+\\.(insteadof|pushinsteadof))$";

}  // namespace

std::optional<std::string> repository_transport_key_in_listing(std::string_view listing) {
  const auto records = nul_records(listing);
  for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
    const std::string_view scope = records[i];
    if (scope != "local" && scope != "worktree") continue;
    const std::string_view entry = records[i + 1];
    return std::string(entry.substr(0, entry.find('\n')));
  }
  return std::nullopt;
}

std::expected<std::optional<std::string>, GitError> repository_transport_key(const std::filesystem::path& folder) {
  // Reading a configuration starts nothing: no look-up of programs for this run. Exit code 1: no
  // key matched.
  auto listing =
      bare_git_read(folder, {"config", "-z", "--show-scope", "--includes", "--get-regexp", std::string(transport_keys)},
                    plain_read_environment(), {1});
  if (!listing) return std::unexpected(std::move(listing.error()));
  return repository_transport_key_in_listing(*listing);
}

GitError remote_read_refusal(std::string_view key) {
  return invalid_input(std::string(remote_read_refused_code) + std::string(key) +
                       "\nThe repository's own configuration sets " + std::string(key) +
                       ", which only a fetch you start may use.");
}

}  // namespace pelmor::git
