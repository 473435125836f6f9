#include "avatar/avatar_service.h"

namespace pelmor::avatar {
namespace {

std::shared_ptr<const LibravatarProvider> provider_for(git::AvatarProviderMode mode) {
  if (mode == git::AvatarProviderMode::off) return nullptr;
  return std::make_shared<const LibravatarProvider>();
}

}  // namespace

AvatarService::AvatarService(git::AvatarProviderMode mode, bool try_platform_first)
    : mode_(mode), generic_provider_(provider_for(mode)), try_platform_first_(try_platform_first) {}

void AvatarService::set_mode(git::AvatarProviderMode mode) {
  const std::lock_guard mode_lock(mode_mutex_);
  if (mode == mode_) return;
  mode_ = mode;
  // Made before the provider's lock is taken: nobody waits on it meanwhile.
  auto provider = provider_for(mode);
  {
    const std::lock_guard provider_lock(provider_mutex_);
    generic_provider_ = std::move(provider);
  }
  forget_found();
}

void AvatarService::set_try_platform_first(bool flag) {
  const std::lock_guard lock(try_platform_first_mutex_);
  if (flag == try_platform_first_) return;
  try_platform_first_ = flag;
  forget_found();
}

git::AvatarProviderMode AvatarService::mode() const {
  const std::lock_guard lock(mode_mutex_);
  return mode_;
}

bool AvatarService::try_platform_first() const {
  const std::lock_guard lock(try_platform_first_mutex_);
  return try_platform_first_;
}

std::shared_ptr<const LibravatarProvider> AvatarService::generic_provider() const {
  const std::lock_guard lock(provider_mutex_);
  return generic_provider_;
}

std::optional<std::string> AvatarService::cached(const AvatarKey& key) const {
  const std::lock_guard lock(cache_mutex_);
  const auto found = cache_.find(key);
  if (found == cache_.end()) return std::nullopt;
  return found->second;
}

void AvatarService::remember(AvatarKey key, std::string data_url) {
  const std::lock_guard lock(cache_mutex_);
  cache_.insert_or_assign(std::move(key), std::move(data_url));
}

void AvatarService::forget_found() {
  const std::lock_guard lock(cache_mutex_);
  cache_.clear();
}

}  // namespace pelmor::avatar
