/*
 * Finds an author's picture by going from the cache to the forges and then to the general source,
 * and caches what it finds. Mode, source, forge switch and cache have a mutex each, so a look-up
 * holds just one of them at a time and a change of settings nests them in the order the header
 * gives. The forges, the factory and the gate are fixed at construction and read without a lock.
 */
#include "avatar/avatar_service.h"

#include "avatar/forgejo_provider.h"
#include "avatar/github_provider.h"
#include "avatar/gitlab_provider.h"
#include "avatar/libravatar_provider.h"
#include "support/unicode_case.h"
#include "support/white_space.h"

namespace pelmor::avatar {

AvatarSources standard_avatar_sources(AvatarEndpoints endpoints) {
  // Must come before the sources are made: they take the gate from these endpoints, and without
  // one each would make its own.
  if (!endpoints.hosts) endpoints.hosts = std::make_shared<AvatarHostGate>();
  AvatarSources sources;
  sources.hosts = endpoints.hosts;
  sources.forges.push_back(std::make_unique<const GitHubProvider>(endpoints));
  sources.forges.push_back(std::make_unique<const ForgejoProvider>(endpoints));
  sources.forges.push_back(std::make_unique<const GitLabProvider>(endpoints));
  // The endpoints are captured by value, so sources made after later mode changes still use the
  // same gate.
  sources.make_generic = [endpoints] { return std::make_shared<const LibravatarProvider>(endpoints); };
  return sources;
}

std::string normalised_email(std::string_view email) {
  return support::unicode_lower_case(support::trim_white_space(email));
}

// provider_for() reads make_generic_, so that member must stay declared ahead of generic_provider_
// in the class.
AvatarService::AvatarService(settings::AvatarProviderMode mode, bool try_platform_first, AvatarSources sources)
    : forges_(std::move(sources.forges)),
      make_generic_(std::move(sources.make_generic)),
      hosts_(std::move(sources.hosts)),
      mode_(mode),
      generic_provider_(provider_for(mode)),
      try_platform_first_(try_platform_first) {}

std::shared_ptr<const AvatarProvider> AvatarService::provider_for(settings::AvatarProviderMode mode) const {
  if (mode == settings::AvatarProviderMode::off || !make_generic_) return nullptr;
  return make_generic_();
}

std::optional<std::string> AvatarService::fetch(std::string_view email, const std::string& repo_path) {
  AvatarKey key{normalised_email(email), repo_path};
  if (auto found = cached(key)) return found;
  std::optional<std::string> found;
  if (try_platform_first()) {
    for (const auto& forge : forges_) {
      if (!forge->applies_to(repo_path)) continue;
      found = forge->fetch(key.email, repo_path);
      if (found) break;
    }
  }
  if (!found) found = fetch_from_provider(key.email);
  // A miss is not cached: the next call for the same key asks the sources again.
  if (!found) return std::nullopt;
  remember(std::move(key), *found);
  return found;
}

std::optional<std::string> AvatarService::fetch_from_provider(std::string_view email) {
  // Held for the whole request, which is what makes these go one at a time. set_mode() therefore
  // waits for a running request before it can swap the source.
  const RecoveringMutex::Guard lock(provider_mutex_);
  if (!generic_provider_) return std::nullopt;
  return generic_provider_->fetch(email);
}

void AvatarService::set_mode(settings::AvatarProviderMode mode) {
  const RecoveringMutex::Guard mode_lock(mode_mutex_);
  // Setting the present mode again keeps the cache and the servers' failures.
  if (mode == mode_) return;
  mode_ = mode;
  // Made before the provider's lock is taken: look-ups are not held up meanwhile.
  auto provider = provider_for(mode);
  {
    const RecoveringMutex::Guard provider_lock(provider_mutex_);
    generic_provider_ = std::move(provider);
  }
  forget_found();
}

void AvatarService::set_try_platform_first(bool flag) {
  const RecoveringMutex::Guard lock(try_platform_first_mutex_);
  if (flag == try_platform_first_) return;
  try_platform_first_ = flag;
  // Runs with the flag's lock still held, which the lock order allows: flag before cache.
  forget_found();
}

settings::AvatarProviderMode AvatarService::mode() const {
  const RecoveringMutex::Guard lock(mode_mutex_);
  return mode_;
}

bool AvatarService::try_platform_first() const {
  const RecoveringMutex::Guard lock(try_platform_first_mutex_);
  return try_platform_first_;
}

std::shared_ptr<const AvatarProvider> AvatarService::generic_provider() const {
  const RecoveringMutex::Guard lock(provider_mutex_);
  // The caller's copy shares ownership, so the source stays alive even if set_mode() replaces it
  // meanwhile.
  return generic_provider_;
}

std::optional<std::string> AvatarService::cached(const AvatarKey& key) const {
  const RecoveringMutex::Guard lock(cache_mutex_);
  const auto found = cache_.find(key);
  if (found == cache_.end()) return std::nullopt;
  return found->second;
}

void AvatarService::remember(AvatarKey key, std::string data_url) {
  const RecoveringMutex::Guard lock(cache_mutex_);
  // Two threads may miss on one key and both look it up; the later result replaces the earlier.
  cache_.insert_or_assign(std::move(key), std::move(data_url));
}

void AvatarService::forget_found() {
  {
    const RecoveringMutex::Guard lock(cache_mutex_);
    cache_.clear();
  }
  // Called after the cache lock is released. Sources given without a gate leave hosts_ null.
  if (hosts_) hosts_->forget_failures();
}

}  // namespace pelmor::avatar
