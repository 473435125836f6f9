// Runs under ThreadSanitizer as well as in the normal test build.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "avatar/avatar_service.h"
#include "avatar/libravatar_provider.h"

namespace pelmor::avatar {
namespace {

using settings::AvatarProviderMode;

// Three threads keep, read back and query while this thread flips both choices 200 times. The
// value read back is ignored, because a change may forget the picture between remember and cached.
// What counts is that the calls can overlap without a data race and that the final state matches
// the last calls.
TEST(AvatarServiceConcurrency, LookUpsAndKeepingPicturesRunWhileTheChoicesChange) {
  AvatarService service;
  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      const AvatarKey key{"user" + std::to_string(i) + "@example.com", "/repos/one"};
      while (!stop) {
        service.remember(key, "data:image/png;base64,AA==");
        (void)service.cached(key);
        // The provider is fetched once and tested before use: a second call could find the mode
        // switched to Off and give null.
        if (const auto provider = service.generic_provider()) {
          EXPECT_FALSE(dynamic_cast<const LibravatarProvider&>(*provider).origin().empty());
        }
        (void)service.mode();
        (void)service.try_platform_first();
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    service.set_mode(round % 2 == 0 ? AvatarProviderMode::off : AvatarProviderMode::libravatar);
    service.set_try_platform_first(round % 3 == 0);
  }
  stop = true;
  for (auto& thread : threads) thread.join();

  // Round 199 is odd, so the last mode set is Libravatar.
  EXPECT_EQ(service.mode(), AvatarProviderMode::libravatar);
  EXPECT_NE(service.generic_provider(), nullptr);
  EXPECT_FALSE(service.try_platform_first());  // round 199
}

// Applies to one made-up path, so "/elsewhere" falls through to the generic provider. The address
// goes into the answer, which lets a thread tell whose picture it got.
class InstantForge final : public ConditionalProvider {
 public:
  bool applies_to(const std::string& repo_path) const override { return repo_path == "/forge"; }
  std::optional<std::string> fetch(std::string_view email, const std::string&) const override {
    return "data:image/png;base64," + std::string(email);
  }
};

class InstantProvider final : public AvatarProvider {
 public:
  std::optional<std::string> fetch(std::string_view email) const override {
    return "data:image/png;base64," + std::string(email);
  }
};

TEST(AvatarServiceConcurrency, FetchesRunWhileTheChoicesChange) {
  AvatarSources sources;
  sources.forges.push_back(std::make_unique<const InstantForge>());
  sources.make_generic = [] { return std::make_shared<const InstantProvider>(); };
  AvatarService service(AvatarProviderMode::libravatar, true, std::move(sources));
  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      const std::string email = "user" + std::to_string(i) + "@example.com";
      while (!stop) {
        const auto forge = service.fetch(email, "/forge");
        // Nothing is a valid answer too: round 0 sets Off and a false flag (0 % 3 != 0), so no
        // source may be asked. A picture must end in this thread's own address, whichever source
        // gave it.
        EXPECT_TRUE(!forge || forge->ends_with(email));
        (void)service.fetch(email, "/elsewhere");  // Libravatar, or nothing while "Off"
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    service.set_mode(round % 2 == 0 ? AvatarProviderMode::off : AvatarProviderMode::libravatar);
    service.set_try_platform_first(round % 3 != 0);
  }
  stop = true;
  for (auto& thread : threads) thread.join();
  // Round 199 leaves Libravatar on. No thread used this address, so the answer cannot come from
  // the cache.
  EXPECT_EQ(service.fetch("late@example.com", "/elsewhere"), "data:image/png;base64,late@example.com");
}

}  // namespace
}  // namespace pelmor::avatar
