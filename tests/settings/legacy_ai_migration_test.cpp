/*
 * Checks how the old AI fields at the root of the settings move into the `extensions.ai` block.
 * Each test reads a small TOML text or a legacy JSON array, runs `migrate_legacy_ai` on the result
 * and looks at the block. Its return value tells whether any legacy field was present. Limits and
 * prompts are carried over one by one, while provider, endpoint, model and effort together become
 * a single profile.
 */
#include "settings/legacy_ai_migration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/legacy_config_json.h"
#include "settings/settings_toml.h"

namespace pelmor::settings {
namespace {

// On a failed read the defaults are returned, so the test reports the error and goes on.
Settings read_toml(const std::string& text) {
  auto read = settings_read_toml(text);
  EXPECT_TRUE(read) << text << ": " << read.error();
  return read ? *read : Settings{};
}

// The AI block after migrating what `text` holds.
ai::AiExtensionSettings migrated(const std::string& text) {
  Settings settings = read_toml(text);
  EXPECT_TRUE(migrate_legacy_ai(settings)) << text;
  return settings.extensions.ai;
}

// Limits outside the range move to the nearest bound: 4 becomes 8, 5000 becomes 1024, 0 becomes 1
// and 100000 becomes 65536. A prompt of blanks alone becomes the default. Trimming takes
// whitespace from the two ends only, so the blank line and the indent inside the second prompt
// stay.
TEST(LegacyAiMigration, LimitsAreBroughtIntoRangeAndPromptsTrimmedOrDefaulted) {
  const auto clamped = migrated(
      "aiCommitContextLimitKib = 4\naiConflictContextLimitKib = 5000\n"
      "aiCommitMessageMaxTokens = 0\naiConflictResolutionMaxTokens = 100000\n"
      "aiCommitMessagePrompt = '   '\naiConflictResolutionPrompt = \"\\n  Resolve it.\\n\\n  Carefully. \\n\"\n");
  EXPECT_EQ(clamped.commit_context_limit_kib, 8u);
  EXPECT_EQ(clamped.conflict_context_limit_kib, 1024u);
  EXPECT_EQ(clamped.commit_message_max_tokens, 1u);
  EXPECT_EQ(clamped.conflict_resolution_max_tokens, 65536u);
  EXPECT_EQ(clamped.commit_message_prompt, ai::default_commit_message_prompt);
  EXPECT_EQ(clamped.conflict_resolution_prompt, "Resolve it.\n\n  Carefully.");

  // Both places hold a value here, and the legacy one wins over each 100 in the current block.
  const auto kept = migrated(
      "aiCommitContextLimitKib = 24\naiConflictContextLimitKib = 48\n"
      "aiCommitMessageMaxTokens = 512\naiConflictResolutionMaxTokens = 4096\n"
      "[extensions.ai]\ncommitContextLimitKib = 100\nconflictContextLimitKib = 100\n"
      "commitMessageMaxTokens = 100\nconflictResolutionMaxTokens = 100\n");
  EXPECT_EQ(kept.commit_context_limit_kib, 24u);
  EXPECT_EQ(kept.conflict_context_limit_kib, 48u);
  EXPECT_EQ(kept.commit_message_max_tokens, 512u);
  EXPECT_EQ(kept.conflict_resolution_max_tokens, 4096u);
}

// A legacy key the file does not hold leaves its current counterpart alone.
TEST(LegacyAiMigration, OnlyTheLegacyKeysTheFileHoldsReplaceCurrentValues) {
  const auto ai = migrated(
      "aiCommitMessageMaxTokens = 300\n"
      "[extensions.ai]\ncommitContextLimitKib = 100\nconflictResolutionMaxTokens = 2000\n"
      "commitMessagePrompt = 'Mine.'\nconflictResolutionPrompt = 'Also mine.'\n");
  EXPECT_EQ(ai.commit_message_max_tokens, 300u);
  EXPECT_EQ(ai.commit_context_limit_kib, 100u);
  EXPECT_EQ(ai.conflict_resolution_max_tokens, 2000u);
  EXPECT_EQ(ai.commit_message_prompt, "Mine.");
  EXPECT_EQ(ai.conflict_resolution_prompt, "Also mine.");
}

TEST(LegacyAiMigration, AConfiguredProviderBecomesTheOneSelectedProfile) {
  // Disabled with a blank endpoint and an empty model counts as nothing configured, so no profile
  // is made, yet the context limit is still carried over.
  const auto none =
      migrated("aiProvider = 'Disabled'\naiEndpoint = '  '\naiModel = ''\naiCommitContextLimitKib = 30\n");
  EXPECT_TRUE(none.profiles.empty());
  EXPECT_FALSE(none.enabled);
  EXPECT_EQ(none.selected_profile_id, "");
  EXPECT_EQ(none.commit_context_limit_kib, 30u);

  // A model alone is enough for a profile. Its provider stays disabled, and so the extension is
  // not switched on.
  const auto model_only = migrated("aiProvider = 'Disabled'\naiModel = 'small'\n");
  ASSERT_EQ(model_only.profiles.size(), 1u);
  EXPECT_EQ(model_only.profiles[0].id, "migrated-default");
  EXPECT_EQ(model_only.profiles[0].provider, ai::AiProvider::disabled);
  EXPECT_EQ(model_only.selected_profile_id, "migrated-default");
  EXPECT_FALSE(model_only.enabled);

  // Endpoint and model are trimmed, and a real provider switches the extension on.
  const auto open_ai = migrated(
      "aiProvider = 'OpenAi'\naiEndpoint = '  https://api.example/v1 '\naiModel = ' gpt '\n"
      "aiReasoningPreference = 'High'\naiEffortCapability = { status = 'supported', levels = ['Low', 'High'] }\n");
  ASSERT_EQ(open_ai.profiles.size(), 1u);
  ai::AiProfile expected;
  expected.id = "migrated-default";
  expected.provider = ai::AiProvider::open_ai;
  expected.endpoint = "https://api.example/v1";
  expected.model = "gpt";
  expected.reasoning_preference = ai::AiReasoningPreference::high;
  expected.effort_capability = {.status = ai::AiEffortStatus::supported,
                                .levels = {ai::AiReasoningPreference::low, ai::AiReasoningPreference::high}};
  EXPECT_EQ(open_ai.profiles[0], expected);
  EXPECT_TRUE(open_ai.enabled);
  EXPECT_EQ(open_ai.selected_profile_id, "migrated-default");

  // With a profile already there, the legacy provider is not added and neither the selection nor
  // `enabled` changes. The token limit does not depend on profiles and still moves.
  const auto existing = migrated(
      "aiProvider = 'Claude'\naiCommitMessageMaxTokens = 9\n"
      "[extensions.ai]\nselectedProfileId = 'mine'\n[[extensions.ai.profiles]]\nid = 'mine'\n");
  ASSERT_EQ(existing.profiles.size(), 1u);
  EXPECT_EQ(existing.profiles[0].id, "mine");
  EXPECT_FALSE(existing.enabled);
  EXPECT_EQ(existing.selected_profile_id, "mine");
  EXPECT_EQ(existing.commit_message_max_tokens, 9u);
}

// The legacy fields remain in memory after a migration, so a second call returns true again; it
// must then change nothing. That holds because 70000 is limited to 65536 both times, and the
// profile made by the first call keeps the second from adding another.
TEST(LegacyAiMigration, RunsOnlyForLegacyKeysAndOnceIsEnough) {
  Settings current = read_toml("[extensions.ai]\ncommitMessageMaxTokens = 100\n");
  const Settings before = current;
  EXPECT_FALSE(migrate_legacy_ai(current));
  EXPECT_EQ(current, before);

  Settings legacy = read_toml("aiProvider = 'Ollama'\naiModel = 'llama'\naiCommitMessageMaxTokens = 70000\n");
  ASSERT_TRUE(migrate_legacy_ai(legacy));
  const Settings once = legacy;
  EXPECT_TRUE(migrate_legacy_ai(legacy));
  EXPECT_EQ(legacy, once);

  // Saved and read again, the file holds no legacy key and the block stays as migrated.
  Settings reread = read_toml(*settings_write_toml(once));
  EXPECT_FALSE(migrate_legacy_ai(reread));
  EXPECT_EQ(reread.extensions, once.extensions);
}

// The array form gives legacy fields from its 31st element on.
TEST(LegacyAiMigration, ALegacyArrayLongerThanThirtyElementsHoldsLegacyKeys) {
  // The first 30 elements are the defaults of the stored fields in order; the 31st falls on the
  // legacy provider. Hence 30 elements hold no legacy field and 31 hold one.
  const auto array_of = [](std::size_t count) {
    std::string text = "[";
    const auto defaults = nlohmann::ordered_json::parse(support::write_json(Settings{}));
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) text += ",";
      text += i < 30 ? std::next(defaults.begin(), static_cast<long>(i))->dump() : R"("OpenAi")";
    }
    return text + "]";
  };
  Settings thirty = *settings_read_legacy_json(array_of(30));
  EXPECT_FALSE(migrate_legacy_ai(thirty));
  Settings thirty_one = *settings_read_legacy_json(array_of(31));
  EXPECT_TRUE(migrate_legacy_ai(thirty_one));
  EXPECT_TRUE(thirty_one.extensions.ai.enabled);
  EXPECT_EQ(thirty_one.extensions.ai.profiles.at(0).provider, ai::AiProvider::open_ai);
}

}  // namespace
}  // namespace pelmor::settings
