/*
 * Checks how settings stored for one repository are found and laid over the general configuration.
 * The policy is looked up by the repository's canonical path first and by the path as given
 * second. It then adds exclusions, may override the commit history switch, and may name prompt
 * files whose text replaces the configured prompts. Most tests fill the settings in memory; the
 * last one goes through a SettingsStore and expects the same results.
 */
#include "ai/repository/repository_policy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_store.h"
#include "temporary_folder.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;

// repo and linked are two spellings of one folder, which lets a test store a policy under one and
// ask for it through the other.
class RepositoryPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(repo);
    fs::create_directory_symlink(repo, linked);
  }
  static void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Leaving out history gives an empty optional, which means that the policy has no opinion and
  // the configuration decides.
  static AiRepositoryPolicy policy_with(std::vector<std::string> exclusions, std::optional<bool> history = {}) {
    AiRepositoryPolicy policy;
    policy.exclusions = std::move(exclusions);
    policy.include_commit_history = history;
    return policy;
  }
  // A configuration whose prompt file setting for commits is `file`.
  void use_prompt_file(const std::string& file, const std::string& conflict_file = {}) {
    AiRepositoryPolicy policy;
    policy.commit_prompt_file = file;
    policy.conflict_prompt_file = conflict_file;
    // The assignment replaces the whole policy, so a call with an empty name also clears a
    // conflict prompt file set earlier.
    settings.repository_policies[fs::canonical(repo).string()] = policy;
  }

  // Declared first because the two paths below are built from it.
  test::TemporaryFolder folder;
  fs::path repo = folder.path() / "repo";
  fs::path linked = folder.path() / "linked";
  AiExtensionSettings settings;
  EffectiveAiConfiguration configuration{.commit_message_prompt = "configured commit",
                                         .conflict_resolution_prompt = "configured conflict",
                                         .include_commit_history = true,
                                         .global_exclusions = {"*.log", "tmp/*"}};
};

TEST_F(RepositoryPolicyTest, TheCanonicalKeyAppliesThroughALinkAndTheTypedOneOnlyWithoutIt) {
  // Both keys are present here, and the canonical one must win although the caller passes the
  // link.
  settings.repository_policies[fs::canonical(repo).string()] = policy_with({"canonical"});
  settings.repository_policies[linked.string()] = policy_with({"typed"});
  EXPECT_EQ(repository_policy(settings, linked).exclusions, std::vector<std::string>{"canonical"});

  settings.repository_policies.erase(fs::canonical(repo).string());
  EXPECT_EQ(repository_policy(settings, linked).exclusions, std::vector<std::string>{"typed"});
  // Stored keys are compared as text and not resolved. The entry left under the link is therefore
  // not found through repo, and the default policy comes back.
  EXPECT_EQ(repository_policy(settings, repo), AiRepositoryPolicy{});
  // A path that cannot be resolved is still looked up as given.
  settings.repository_policies["/no/such/repo"] = policy_with({"gone"});
  EXPECT_EQ(repository_policy(settings, "/no/such/repo").exclusions, std::vector<std::string>{"gone"});
}

TEST_F(RepositoryPolicyTest, OptionsTakeTheGlobalPatternsThenThePolicysAndItsHistorySwitchWhenSet) {
  // With no policy stored, the options are simply those of the configuration.
  auto options = repository_context_options(settings, repo, configuration);
  EXPECT_TRUE(options.include_commit_history);
  EXPECT_EQ(options.exclusions, (std::vector<std::string>{"*.log", "tmp/*"}));

  settings.repository_policies[fs::canonical(repo).string()] = policy_with({"secret/*", "*.log"}, false);
  options = repository_context_options(settings, linked, configuration);
  EXPECT_FALSE(options.include_commit_history);
  // The lists are joined without removing duplicates, so "*.log" appears twice: once from the
  // configuration and once from the policy.
  EXPECT_EQ(options.exclusions, (std::vector<std::string>{"*.log", "tmp/*", "secret/*", "*.log"}));

  settings.repository_policies[fs::canonical(repo).string()] = policy_with({}, std::nullopt);
  // The configuration now says false, which shows both remaining cases: an unset switch takes that
  // false, and a policy set to true overrides it.
  configuration.include_commit_history = false;
  EXPECT_FALSE(repository_context_options(settings, repo, configuration).include_commit_history);
  settings.repository_policies[fs::canonical(repo).string()] = policy_with({}, true);
  EXPECT_TRUE(repository_context_options(settings, repo, configuration).include_commit_history);
}

TEST_F(RepositoryPolicyTest, PromptFilesReplaceTheirFeaturesPromptTrimmed) {
  write(repo / ".pelmor" / "commit.md", "\n  Write like us.  \n\n");
  write(repo / "conflict.md", "Resolve like us.");
  // The doubled slash is accepted, as it is in other repository paths. Both prompt files are named
  // at once, so the checks below can show that a call replaces only the prompt of the feature it
  // was asked for.
  use_prompt_file(".pelmor//commit.md", "conflict.md");
  ASSERT_TRUE(apply_repository_prompts(settings, repo, configuration, RepositoryPromptFeature::commit_message));
  EXPECT_EQ(configuration.commit_message_prompt, "Write like us.");
  EXPECT_EQ(configuration.conflict_resolution_prompt, "configured conflict");
  ASSERT_TRUE(apply_repository_prompts(settings, repo, configuration, RepositoryPromptFeature::conflict_resolution));
  EXPECT_EQ(configuration.conflict_resolution_prompt, "Resolve like us.");

  // Two calls must leave this copy equal: one for a feature without a prompt file while both files
  // are still named, and one for a commit prompt whose file name is empty.
  const EffectiveAiConfiguration before = configuration;
  ASSERT_TRUE(apply_repository_prompts(settings, repo, configuration, RepositoryPromptFeature::other));
  use_prompt_file("");
  ASSERT_TRUE(apply_repository_prompts(settings, repo, configuration, RepositoryPromptFeature::commit_message));
  EXPECT_EQ(configuration, before);
}

TEST_F(RepositoryPolicyTest, APromptTheEnvironmentSetIsKeptAndTheFileNeverOpened) {
  // The file does not exist, so success in the first call shows that it was not opened.
  use_prompt_file("missing.md");
  configuration.environment_fields = {"commitMessagePrompt"};
  ASSERT_TRUE(apply_repository_prompts(settings, repo, configuration, RepositoryPromptFeature::commit_message));
  EXPECT_EQ(configuration.commit_message_prompt, "configured commit");
  // Without the environment's claim the same call has to read the file and fails. The prompt keeps
  // its old value, so a failure leaves the configuration usable.
  configuration.environment_fields.clear();
  auto applied = apply_repository_prompts(settings, repo, configuration, RepositoryPromptFeature::commit_message);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), ai_error(error_code::file_unavailable));
  EXPECT_EQ(configuration.commit_message_prompt, "configured commit");
}

TEST_F(RepositoryPolicyTest, PromptFilesAreBoundedUtf8AndNotBlank) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<AiErrorCode> error;
  };
  // 65536 bytes are allowed and one more is refused with a code of its own, not the general
  // context_too_large. Text that is blank after trimming counts as unavailable, and so does
  // "caf\xE9", where the last byte opens a UTF-8 sequence that never continues.
  const std::vector<Case> cases = {
      {"exact.md", std::string(65536, 'p'), std::nullopt},
      {"large.md", std::string(65537, 'p'), error_code::prompt_file_too_large},
      {"blank.md", "\n \n\t\n", error_code::prompt_file_unavailable},
      {"latin1.md", "caf\xE9", error_code::prompt_file_unavailable},
  };
  for (const auto& c : cases) {
    write(repo / c.name, c.bytes);
    auto prompt = read_repository_prompt(repo, c.name);
    if (c.error) {
      ASSERT_FALSE(prompt) << c.name;
      EXPECT_EQ(prompt.error(), ai_error(*c.error)) << c.name;
    } else {
      ASSERT_TRUE(prompt) << c.name;
      // The result has two layers: the outer one says whether reading worked, the inner one
      // whether there is a prompt at all.
      EXPECT_EQ(prompt->value().size(), c.bytes.size()) << c.name;
    }
  }
  // No file name is a success without a prompt, which callers must tell apart from an error.
  EXPECT_EQ(read_repository_prompt(repo, "").value(), std::nullopt);
  // Path errors come through unchanged and are not turned into prompt_file_unavailable. The next
  // line uses a file that exists by now, so only its "./" spelling is refused.
  EXPECT_EQ(read_repository_prompt(repo, ".env").error(), ai_error(error_code::sensitive_path));
  EXPECT_EQ(read_repository_prompt(repo, "./exact.md").error(), ai_error(error_code::invalid_path));
}

TEST_F(RepositoryPolicyTest, TheServiceFormsReadTheStoredSettings) {
  // The qualifier names the namespace although the fixture has a member called settings, since
  // look-up before :: ignores variables.
  settings::SettingsStore service;
  service.initialise_config(folder.path() / "config" / "config.toml");
  AiRepositoryPolicy policy = policy_with({"stored/*"}, false);
  write(repo / "prompt.md", "Stored prompt");
  policy.commit_prompt_file = "prompt.md";
  // Stored under the canonical path and read back through the link, so the overloads that take the
  // store must resolve the key in the same way.
  ASSERT_TRUE(service.set_ai_repository_policy(fs::canonical(repo).string(), policy));
  EXPECT_EQ(repository_policy(service, linked), policy);
  EXPECT_EQ(repository_context_options(service, linked, configuration).exclusions,
            (std::vector<std::string>{"*.log", "tmp/*", "stored/*"}));
  // The prompt file is opened through the link as well, so a repository path that is itself a link
  // is accepted.
  ASSERT_TRUE(apply_repository_prompts(service, linked, configuration, RepositoryPromptFeature::commit_message));
  EXPECT_EQ(configuration.commit_message_prompt, "Stored prompt");
}

}  // namespace
}  // namespace pelmor::ai
