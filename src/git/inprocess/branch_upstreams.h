#pragma once
// The upstreams that branch.<name>.remote and branch.<name>.merge configure, read from one pass
// over one snapshot of the configuration, and resolved as git resolves them: the merge reference
// mapped through the remote's fetch refspecs, or a reference of this repository where the remote
// is ".". The library's own upstream look-up reads the whole configuration again for every branch
// (and its 1.5 release leaks a block for each entry it scans), which made a list of many branches
// cost the square of their number.

#include <git2.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library_error.h"

namespace pelmor::git::inprocess {

struct Upstream {
  std::string reference;   // "refs/remotes/origin/main", "refs/heads/main"
  std::string short_name;  // "origin/main", "main"
};

// What the configuration says of the branches and remotes, as git reads it: a branch's last
// remote and its first merge value, each remote's fetch refspecs in order.
struct UpstreamSettings {
  struct Branch {
    std::optional<std::string> remote;
    std::optional<std::string> merge;
  };
  std::unordered_map<std::string, Branch> branches;                    // by short name
  std::unordered_map<std::string, std::vector<std::string>> refspecs;  // remote to its fetch refspecs
};

// One read of the repository's configuration.
std::expected<UpstreamSettings, LibraryError> read_upstream_settings(git_repository& repository);

// The upstream of the local branch `branch_reference` ("refs/heads/main"); absent when it has none
// configured or no refspec of its remote maps its merge reference.
std::optional<Upstream> branch_upstream(git_repository& repository, const UpstreamSettings& settings,
                                        std::string_view branch_reference);

// The reference a fetch refspec ("+refs/heads/*:refs/remotes/origin/*") maps `reference` to, as
// git maps a branch's merge reference; absent when the refspec does not map it.
std::optional<std::string> mapped_by_refspec(std::string_view refspec, std::string_view reference);

}  // namespace pelmor::git::inprocess
