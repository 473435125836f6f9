#include "avatar/avatar_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pelmor::avatar {
namespace {

using git::AvatarProviderMode;

const AvatarKey key{"ada@example.com", "/repos/one"};

TEST(AvatarService, OnlyARealChangeOfEitherChoiceForgetsThePicturesFound) {
  const struct {
    std::string change;
    std::function<void(AvatarService&)> apply;
    bool forgets;
  } cases[] = {
      {"the same mode", [](AvatarService& s) { s.set_mode(AvatarProviderMode::libravatar); }, false},
      {"the same flag", [](AvatarService& s) { s.set_try_platform_first(true); }, false},
      {"mode Off", [](AvatarService& s) { s.set_mode(AvatarProviderMode::off); }, true},
      {"flag off", [](AvatarService& s) { s.set_try_platform_first(false); }, true},
  };
  for (const auto& c : cases) {
    AvatarService service;  // Libravatar, forges first
    service.remember(key, "data:image/png;base64,AA==");
    service.remember({key.email, "/repos/two"}, "data:image/png;base64,AQ==");
    c.apply(service);
    EXPECT_EQ(service.cached(key).has_value(), !c.forgets) << c.change;
    EXPECT_EQ(service.cached({key.email, "/repos/two"}).has_value(), !c.forgets) << c.change;
  }
}

TEST(AvatarService, TheModeInstallsAndRemovesTheLibravatarProvider) {
  AvatarService service(AvatarProviderMode::off, false);
  EXPECT_EQ(service.generic_provider(), nullptr);
  EXPECT_EQ(service.mode(), AvatarProviderMode::off);
  EXPECT_FALSE(service.try_platform_first());

  service.set_mode(AvatarProviderMode::libravatar);
  const auto installed = service.generic_provider();
  ASSERT_NE(installed, nullptr);
  EXPECT_TRUE(installed->origin.starts_with("https://"));
  service.set_mode(AvatarProviderMode::libravatar);
  EXPECT_EQ(service.generic_provider(), installed);  // unchanged mode, same provider

  service.set_mode(AvatarProviderMode::off);
  EXPECT_EQ(service.generic_provider(), nullptr);
  EXPECT_EQ(service.mode(), AvatarProviderMode::off);
}

TEST(AvatarService, APictureIsKeptPerAddressAndRepositoryAndReplacedWhenFoundAgain) {
  AvatarService service;
  service.remember(key, "data:image/png;base64,AA==");
  EXPECT_EQ(service.cached({key.email, "/repos/other"}), std::nullopt);
  service.remember(key, "data:image/jpeg;base64,AQ==");
  EXPECT_EQ(service.cached(key), "data:image/jpeg;base64,AQ==");
}

}  // namespace
}  // namespace pelmor::avatar
