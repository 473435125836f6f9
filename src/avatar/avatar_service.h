#pragma once
// Authors' pictures: the repository's forges first (GitHub, Forgejo, GitLab) while the user allows
// it, then Libravatar while the user has chosen it, and the pictures found kept for the life of
// the process per address and repository. A server that failed to answer is left alone for a while
// (AvatarHostGate). A real change of either choice forgets what was found and which servers failed,
// as neither may hold any longer. Any thread may call any method; look-ups run side by side, except
// that the Libravatar requests of all threads go one at a time.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "avatar/avatar_endpoints.h"
#include "avatar/avatar_host_gate.h"
#include "avatar/avatar_provider.h"
#include "avatar/recovering_mutex.h"
#include "settings/settings_enumerations.h"

namespace pelmor::avatar {

// A picture is found for an address in one repository: the same address elsewhere may differ.
struct AvatarKey {
  std::string email;      // trimmed, lower case
  std::string repo_path;  // as the caller gave it
  auto operator<=>(const AvatarKey&) const = default;
};

// The sources a service asks: the forges in order, and how it makes the source of every repository
// at each change to "Libravatar".
struct AvatarSources {
  std::vector<std::unique_ptr<const ConditionalProvider>> forges;
  std::function<std::shared_ptr<const AvatarProvider>()> make_generic;
  std::shared_ptr<AvatarHostGate> hosts{};  // the gate the sources' requests go through, if one
};

// GitHub, Forgejo and GitLab, then Libravatar, all at these endpoints and through one gate (the
// endpoints' own, or a new one).
AvatarSources standard_avatar_sources(AvatarEndpoints endpoints = {});

// The address as the cache and every source take it: trimmed, in Unicode lower case.
std::string normalised_email(std::string_view email);

class AvatarService {
 public:
  explicit AvatarService(settings::AvatarProviderMode mode = settings::AvatarProviderMode::libravatar,
                         bool try_platform_first = true, AvatarSources sources = standard_avatar_sources());

  // The avatar as a data URL; nothing when no allowed source has one (never an error).
  std::optional<std::string> fetch(std::string_view email, const std::string& repo_path);
  // Asks the source of every repository, if the mode has one; its requests go one at a time.
  std::optional<std::string> fetch_from_provider(std::string_view email);

  // Installs a new Libravatar source for "Libravatar" and removes it for "Off".
  void set_mode(settings::AvatarProviderMode mode);
  // Whether the repository's forges are asked before the source of every repository.
  void set_try_platform_first(bool flag);

  settings::AvatarProviderMode mode() const;
  bool try_platform_first() const;
  // Null while the mode is "Off".
  std::shared_ptr<const AvatarProvider> generic_provider() const;

  // The picture found earlier for the key, as a data URL.
  std::optional<std::string> cached(const AvatarKey& key) const;
  // Keeps a picture found; one kept for the key before is replaced.
  void remember(AvatarKey key, std::string data_url);

 private:
  void forget_found();
  std::shared_ptr<const AvatarProvider> provider_for(settings::AvatarProviderMode mode) const;

  const std::vector<std::unique_ptr<const ConditionalProvider>> forges_;
  const std::function<std::shared_ptr<const AvatarProvider>()> make_generic_;
  const std::shared_ptr<AvatarHostGate> hosts_;
  // Lock order: mode before provider and before cache; try_platform_first before cache. Provider
  // and cache are never held together.
  mutable RecoveringMutex mode_mutex_{"mode"};
  settings::AvatarProviderMode mode_;
  mutable RecoveringMutex provider_mutex_{"provider"};
  std::shared_ptr<const AvatarProvider> generic_provider_;
  mutable RecoveringMutex try_platform_first_mutex_{"try_platform_first"};
  bool try_platform_first_;
  mutable RecoveringMutex cache_mutex_{"cache"};
  std::map<AvatarKey, std::string> cache_;
};

}  // namespace pelmor::avatar
