#pragma once
// Authors' pictures: which sources the user allows (the repository's forges first or not at all, and
// Libravatar or nothing for every repository) and the pictures found, kept for the life of the
// process. A real change of either choice forgets what was found, as it may no longer be the answer.
// Any thread may call any method.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "avatar/libravatar_provider.h"
#include "settings/settings_enumerations.h"

namespace pelmor::avatar {

// A picture is found for an address in one repository: the same address elsewhere may differ.
struct AvatarKey {
  std::string email;
  std::string repo_path;
  auto operator<=>(const AvatarKey&) const = default;
};

class AvatarService {
 public:
  explicit AvatarService(git::AvatarProviderMode mode = git::AvatarProviderMode::libravatar,
                         bool try_platform_first = true);

  // Installs the Libravatar provider for "Libravatar" and removes it for "Off".
  void set_mode(git::AvatarProviderMode mode);
  // Whether the repository's forges are asked before the provider of every repository.
  void set_try_platform_first(bool flag);

  git::AvatarProviderMode mode() const;
  bool try_platform_first() const;
  // Null while the mode is "Off".
  std::shared_ptr<const LibravatarProvider> generic_provider() const;

  // The picture found earlier for the key, as a data URL.
  std::optional<std::string> cached(const AvatarKey& key) const;
  // Keeps a picture found; one kept for the key before is replaced.
  void remember(AvatarKey key, std::string data_url);

 private:
  void forget_found();

  // Lock order: mode before provider and before cache; try_platform_first before cache.
  mutable std::mutex mode_mutex_;
  git::AvatarProviderMode mode_;
  mutable std::mutex provider_mutex_;
  std::shared_ptr<const LibravatarProvider> generic_provider_;
  mutable std::mutex try_platform_first_mutex_;
  bool try_platform_first_;
  mutable std::mutex cache_mutex_;
  std::map<AvatarKey, std::string> cache_;
};

}  // namespace pelmor::avatar
