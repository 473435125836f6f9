#pragma once
// The argument of sync_recent_repositories: the pages' recent repositories, of which this desktop's
// recently-used list takes the one just opened and the seeds. Read in object or array form.

#include <optional>
#include <string>
#include <vector>

#include "support/record_description.h"

namespace pelmor::recent {

struct RecentRepositoriesSyncRequest {
  std::vector<std::string> paths;             // the pages' whole list; this desktop has no use for it
  std::string category_label;                 // a translated category name; this desktop has no use for it
  std::optional<std::string> accessed_path;   // the repository just opened
  std::vector<std::string> linux_seed_paths;  // repositories to record as well
};

constexpr auto json_description(std::type_identity<RecentRepositoriesSyncRequest>) {
  using R = RecentRepositoriesSyncRequest;
  using support::field;
  return support::record<R>("RecentRepositoriesSyncRequest", field("paths", &R::paths),
                            field("categoryLabel", &R::category_label),
                            // Absent reads as null; the array form still needs all four values.
                            field("accessedPath", &R::accessed_path, {.read = support::ReadRule::optional}),
                            field("linuxSeedPaths", &R::linux_seed_paths));
}

// The seeds, then the repository just opened.
std::vector<std::string> paths_to_record(const RecentRepositoriesSyncRequest& request);

}  // namespace pelmor::recent

namespace pelmor::support {
extern template Decoded<recent::RecentRepositoriesSyncRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
