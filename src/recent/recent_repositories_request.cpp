/*
 * Lists the paths to record from a decoded request, and holds the one instantiation of its JSON
 * reader that the header declares extern.
 */
#include "recent/recent_repositories_request.h"

#include "support/json_record.h"

namespace pelmor::recent {

std::vector<std::string> paths_to_record(const RecentRepositoriesSyncRequest& request) {
  std::vector<std::string> paths = request.linux_seed_paths;
  // A path that is also a seed is listed twice.
  if (request.accessed_path) paths.push_back(*request.accessed_path);
  return paths;
}

}  // namespace pelmor::recent

namespace pelmor::support {
template Decoded<recent::RecentRepositoriesSyncRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
