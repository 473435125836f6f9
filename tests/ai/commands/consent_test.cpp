/*
 * Checks that consent to send data to an AI provider holds for one destination, and that granting
 * it is stored, written and announced. The tests store a profile through the fixture, call the
 * commands against its settings, and read back the settings, the config file and the list of
 * announcements. Results are turned into strings so that an error's code and detail are compared
 * in one step.
 */
#include "ai/commands/consent.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/ai_error.h"
#include "ai_commands_fixture.h"
#include "settings/settings.h"

namespace pelmor::ai {
namespace {

using test::AiCommandsFixture;
using test::make_profile;

std::string consent_outcome(const std::expected<void, AiError>& checked) {
  return checked ? "ok" : write_ai_error_json(checked.error());
}

TEST(RequireConsent, HoldsForTheProviderSchemeHostAndPortAndNothingMore) {
  AiCommandsFixture f;
  f.store(make_profile({.id = "p", .provider = AiProvider::open_ai_compatible, .endpoint = "https://host:8443/v1"}));
  EXPECT_EQ(consent_outcome(require_consent(f.git, f.effective())),
            R"({"code":"consentRequired","detail":"https://host:8443"})");
  ASSERT_TRUE(grant_ai_consent(*f.ai, f.git, f.events()));
  EXPECT_EQ(consent_outcome(require_consent(f.git, f.effective())), "ok");

  const struct {
    AiProvider provider;
    const char* endpoint;
    const char* expected;
  } cases[] = {
      {AiProvider::open_ai_compatible, "https://host:8443/other/path", "ok"},
      {AiProvider::open_ai_compatible, "http://localhost:8443/v1",
       R"({"code":"consentRequired","detail":"http://localhost:8443"})"},
      {AiProvider::open_ai_compatible, "https://other:8443/v1",
       R"({"code":"consentRequired","detail":"https://other:8443"})"},
      {AiProvider::open_ai_compatible, "https://host/v1", R"({"code":"consentRequired","detail":"https://host"})"},
      {AiProvider::open_ai, "https://host:8443/v1", R"({"code":"consentRequired","detail":"https://host:8443"})"},
      {AiProvider::ollama, "http://127.0.0.1:11434", R"({"code":"consentRequired","detail":"http://127.0.0.1:11434"})"},
      {AiProvider::open_ai_compatible, "https://user@host", R"({"code":"endpointCredentialsForbidden"})"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so one row's provider or endpoint can't carry over into the
    // next. The consent granted above stays the same throughout: a new path still passes, while a
    // changed scheme, host, port or provider asks again.
    EffectiveAiConfiguration configuration = f.effective();
    configuration.provider = c.provider;
    configuration.endpoint = c.endpoint;
    EXPECT_EQ(consent_outcome(require_consent(f.git, configuration)), c.expected) << c.endpoint;
  }
}

TEST(GrantAiConsent, StoresOneEntryButWritesAndAnnouncesEachTime) {
  AiCommandsFixture f;
  f.store(make_profile({.id = "p", .provider = AiProvider::ollama, .endpoint = "http://127.0.0.1:11434", .model = ""}));
  for (int i = 0; i < 2; ++i) {
    // With the file gone, finding it afterwards proves that this round wrote it, even in the
    // second round, when the destination is already stored.
    std::filesystem::remove(f.config_path());
    const auto view = grant_ai_consent(*f.ai, f.git, f.events());
    ASSERT_TRUE(view) << view.error().code.text();
    EXPECT_FALSE(view->consent_required);
    EXPECT_TRUE(std::filesystem::exists(f.config_path()));
  }
  // The entry is the provider's name, a colon and the origin. Two grants for the same origin leave
  // one entry.
  EXPECT_EQ(f.git.get_settings().extensions.ai.consented_destinations,
            std::vector<std::string>{"Ollama:http://127.0.0.1:11434"});
  EXPECT_EQ(f.announcements(), (std::vector<std::string>{"ai-configuration-updated null", "announce",
                                                         "ai-configuration-updated null", "announce"}));
}

TEST(GrantAiConsent, RefusesWithoutAUsableConfigurationOrAWritableFileAndSaysNothing) {
  AiCommandsFixture f;
  EXPECT_EQ(grant_ai_consent(*f.ai, f.git, f.events()).error().code.text(), "notConfigured");
  // The profile is complete here, yet with false it still counts as not configured. The same
  // profile stored with true gets past that check.
  f.store(make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://host"}), false);
  EXPECT_EQ(grant_ai_consent(*f.ai, f.git, f.events()).error().code.text(), "notConfigured");
  f.store(make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://host"}), true);
  std::filesystem::remove(f.config_path());
  // A directory in the file's place makes the write fail, whatever rights the test runs with.
  std::filesystem::create_directory(f.config_path());
  EXPECT_EQ(write_ai_error_json(grant_ai_consent(*f.ai, f.git, f.events()).error()),
            R"({"code":"configurationWriteFailed"})");
  // A failed write must not leave the consent behind in memory either, or requests would pass on a
  // grant that was reported as refused.
  EXPECT_TRUE(f.git.get_settings().extensions.ai.consented_destinations.empty());
  EXPECT_TRUE(f.announcements().empty());
}

}  // namespace
}  // namespace pelmor::ai
