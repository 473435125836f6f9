/*
 * Asks for the preview of an AI conflict run against a real repository stopped in a merge, and
 * checks the destination, files and sizes it reports and the errors it refuses with. The fixture
 * writes its own configuration file, makes the merge and saves a profile; a test then changes the
 * policy, the prompts or the conflicted file through the same settings store and repository, and
 * asks again. Expected sizes come from build_conflict_prompt run on the file's current regions, so
 * they follow the prompt's wording.
 */
#include "ai/conflicts/conflict_context_preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "ai/ai_launch_overrides.h"
#include "ai/conflicts/conflict_prompt.h"
#include "cli_test_support.h"
#include "conflict_repository.h"
#include "file_text.h"
#include "git_fixture.h"
#include "memory_ai_credential_store.h"
#include "settings/ai/ai_profile.h"
#include "settings/ai/ai_repository_policy.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::read_text;

// A repository stopped in a merge of src/app.txt, and AI on with an OpenAI-compatible profile on
// loopback, without consent and without a runtime: a preview needs neither.
class ConflictContextPreviewTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a
  // constructor.
  ConflictContextPreviewTest() {
    git->initialise_config(config_file);
    // The three texts differ in the middle line only, so the merge leaves a single conflict region
    // between "keep" and "end".
    repo.merge({{"src/app.txt", {"keep\nbase\nend\n", "keep\nmain\nend\n", "keep\nother\nend\n"}}});
    EXPECT_TRUE(git->save_ai_profile(true, profile));
  }

  std::expected<AiContextPreview, AiError> preview(const std::string& file = "src/app.txt") {
    return conflict_context_preview(ai, *git,
                                    {.repo_path = repo.path().string(), .file_path = file, .operation_id = "op"});
  }
  // The bytes of the user message a run would send for the file as it is now.
  std::size_t user_message_size() {
    // Counted from the regions as they stand, so call it again after rewriting the file. The path
    // and the word "merge" are part of the message and count towards its size.
    return build_conflict_prompt("src/app.txt", "merge", repo.regions("src/app.txt")).size();
  }
  // Stored under the canonical path, with symbolic links resolved, while preview passes the path
  // as the repository gives it.
  void set_policy(AiRepositoryPolicy policy) {
    ASSERT_TRUE(git->set_ai_repository_policy(fs::canonical(repo.path()).string(), std::move(policy)));
  }
  // Compares the whole error, not just its code. The ASSERT leaves this helper only; the calling
  // test goes on.
  void expect_error(const std::expected<AiContextPreview, AiError>& outcome, const AiError& error) {
    ASSERT_FALSE(outcome) << "a preview instead of " << error.code.text();
    EXPECT_EQ(outcome.error(), error) << outcome.error().code.text();
  }

  // Members are built in this order: the environment, the repository and the configuration path
  // all take the fixture, so it has to come first.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::ConflictRepository repo{fixture};
  const fs::path config_file = fixture.root() / "config" / "config.toml";
  std::shared_ptr<settings::SettingsStore> git = std::make_shared<settings::SettingsStore>();
  // The factory has only an error to give, so a preview that depended on a runtime could not
  // succeed here.
  AiExtensionState ai{AiExtensionOptions{.launch_overrides = AiLaunchOverrides::from_values({}, fixture.root()),
                                         .runtime_factory =
                                             [] {
                                               return std::expected<std::shared_ptr<AiRuntime>, AiError>(
                                                   std::unexpected(ai_error(error_code::network)));
                                             },
                                         .credential_store = std::make_shared<MemoryAiCredentialStore>()}};
  // The endpoint has a path, "/v1", so that the first test can tell the reported authority from
  // the full endpoint.
  const AiProfile profile{.id = "p1",
                          .name = "p1",
                          .provider = AiProvider::open_ai_compatible,
                          .endpoint = "http://127.0.0.1:4317/v1",
                          .model = "m"};
};

TEST_F(ConflictContextPreviewTest, ShowsTheDestinationTheFileAndTheSizeWithoutLeavingATrace) {
  // Read after the constructor has saved the profile, so a later difference can only come from the
  // preview.
  const std::string settings_before = read_text(config_file);
  const auto outcome = preview();
  ASSERT_TRUE(outcome) << outcome.error().code.text();
  // The size is the configured prompt plus the user message, in bytes.
  const std::size_t size = git->get_settings().extensions.ai.conflict_resolution_prompt.size() + user_message_size();
  // Adding 1023 before dividing rounds up to whole KiB. The limit of 48 is the one in force when a
  // test sets none.
  EXPECT_EQ(json::parse(support::write_json(*outcome)), (json{{"provider", "OpenAiCompatible"},
                                                              {"destinationAuthority", "http://127.0.0.1:4317"},
                                                              {"task", "conflictResolution"},
                                                              {"files", {"src/app.txt"}},
                                                              {"excludedFiles", json::array()},
                                                              {"contextSizeKib", (size + 1023) / 1024},
                                                              {"contextLimitKib", 48},
                                                              {"includesCommitHistory", false}}));
  EXPECT_EQ(read_text(config_file), settings_before);
  EXPECT_TRUE(git->get_settings().extensions.ai.usage_history.empty());
}

TEST_F(ConflictContextPreviewTest, CountsBothPromptsInWholeKibAndReportsWhatIsOverTheLimit) {
  // The configured prompt is trimmed when stored: letters only.
  const auto prompt_for = [this](std::size_t total) { return std::string(total - user_message_size(), 'p'); };
  // The prompt fills up what the message leaves, so the sum is exactly `total`: 2048 bytes are 2
  // KiB, one byte more makes 3, and 8193 make 9. A total below the message size would wrap the
  // unsigned subtraction.
  const struct {
    std::size_t total;
    std::uint64_t kib;
  } sizes[] = {{2048, 2}, {2049, 3}, {8 * 1024 + 1, 9}};
  // With a limit of 8 the last case, 9 KiB, is over it and still gets a preview: size and limit
  // are reported side by side.
  ASSERT_TRUE(git->set_ai_conflict_context_limit_kib(8));
  for (const auto& c : sizes) {
    ASSERT_TRUE(git->set_ai_conflict_resolution_prompt(prompt_for(c.total)));
    const auto outcome = preview();
    ASSERT_TRUE(outcome) << c.total << ": " << outcome.error().code.text();
    EXPECT_EQ(outcome->context_size_kib, c.kib) << c.total;
    EXPECT_EQ(outcome->context_limit_kib, 8u);
  }

  // The file itself over the limit is refused, without sizes.
  repo.write("src/app.txt", "<<<<<<< HEAD\n" + std::string(8 * 1024, 'a') + "\n=======\n>>>>>>> other\n");
  // The file is now 13 + 8192 + 9 + 14 = 8228 bytes, 36 above the limit of 8192 before a prompt is
  // counted.
  expect_error(preview(), ai_error(error_code::context_too_large));
}

TEST_F(ConflictContextPreviewTest, ARepositoryConflictPromptTakesThePlaceOfTheConfiguredOne) {
  ASSERT_TRUE(git->set_ai_conflict_resolution_prompt(std::string(2048 - user_message_size(), 'p')));
  // The starting point: configured prompt and message make exactly 2048 bytes.
  ASSERT_EQ(preview().value().context_size_kib, 2u);
  // With the message this makes 3072 bytes, exactly 3 KiB. Were the configured prompt counted as
  // well, the answer would be above 3.
  repo.write("prompts/conflict.md", std::string(2048 - user_message_size() + 1024, 'q'));
  set_policy({.conflict_prompt_file = "prompts/conflict.md"});
  EXPECT_EQ(preview().value().context_size_kib, 3u);
  // One byte more makes 3073, so 4 KiB. The policy is not set again: the file's present text is
  // what counts.
  repo.write("prompts/conflict.md", std::string(2048 - user_message_size() + 1025, 'q'));
  EXPECT_EQ(preview().value().context_size_kib, 4u);
}

TEST_F(ConflictContextPreviewTest, RefusesInOrderExclusionPromptFileConfigurationAndFile) {
  // An excluded path: before the blank prompt file is read, and before git runs.
  repo.write("prompts/blank.md", " \n");
  // Both reasons to refuse hold at once, so the error returned tells which check comes first.
  set_policy({.exclusions = {"src/*"}, .conflict_prompt_file = "prompts/blank.md"});
  {
    // Scoped to this block, and set up after the merge, so that the log holds only what the
    // preview itself runs.
    const test::LoggingGit logging(fixture.root() / "stub");
    expect_error(preview(), ai_error(error_code::sensitive_path));
    EXPECT_EQ(logging.calls(), "");
  }
  // Replaces the whole policy: the exclusion is gone and the blank prompt file is what remains to
  // refuse.
  set_policy({.conflict_prompt_file = "prompts/blank.md"});
  expect_error(preview(), ai_error(error_code::prompt_file_unavailable));
  set_policy({});

  // Saving the same profile with AI off is enough for not_configured; it is turned on again for
  // the file checks below.
  ASSERT_TRUE(git->save_ai_profile(false, profile));
  expect_error(preview(), ai_error(error_code::not_configured));
  ASSERT_TRUE(git->save_ai_profile(true, profile));

  // The index still has the file unmerged, so only the missing markers can be the reason.
  // README.md was no part of the merge and fails on the index instead.
  repo.write("src/app.txt", "resolved by hand\n");
  expect_error(preview(), ai_error(error_code::no_conflict_markers));
  expect_error(preview("README.md"), ai_error(error_code::no_unmerged_index));
}

}  // namespace
}  // namespace pelmor::ai
