#include "kept_walks.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace pelmor::git::inprocess {

namespace {

// Each walk holds what it has seen of a history (about a hundred bytes a commit) and an open
// repository: a few, for the repositories of the windows open at once.
constexpr std::size_t walks_kept = 3;

struct KeptWalks {
  std::mutex mutex;
  std::vector<KeptWalk> walks;  // least recently kept first
};

KeptWalks& kept() {
  static KeptWalks walks;
  return walks;
}

}  // namespace

std::optional<KeptWalk> take_kept_walk(std::string_view git_folder, const git_oid& head, std::size_t yielded) {
  KeptWalks& all = kept();
  std::optional<KeptWalk> taken;
  {
    std::lock_guard lock(all.mutex);
    const auto found = std::ranges::find(all.walks, git_folder, &KeptWalk::git_folder);
    if (found == all.walks.end() || found->yielded != yielded || git_oid_equal(&found->head, &head) == 0) {
      return std::nullopt;
    }
    taken = std::move(*found);
    all.walks.erase(found);
  }
  return taken;
}

void keep_walk(KeptWalk walk) {
  KeptWalks& all = kept();
  // Released outside the lock: freeing a long walk takes a while.
  std::vector<KeptWalk> dropped;
  std::lock_guard lock(all.mutex);
  const auto same = std::ranges::find(all.walks, walk.git_folder, &KeptWalk::git_folder);
  if (same != all.walks.end()) {
    dropped.push_back(std::move(*same));
    all.walks.erase(same);
  }
  if (all.walks.size() >= walks_kept) {
    dropped.push_back(std::move(all.walks.front()));
    all.walks.erase(all.walks.begin());
  }
  all.walks.push_back(std::move(walk));
}

}  // namespace pelmor::git::inprocess
