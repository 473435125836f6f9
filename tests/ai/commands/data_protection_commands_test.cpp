/*
 * Exercises the commands for privacy settings, repository policies and usage history. A request is
 * checked and cleaned before it reaches the settings, so the tests send values on both sides of
 * each limit and then read the settings back. Privacy settings apply to all repositories, while a
 * policy is stored under its repository's resolved path. The path and policy checks are also
 * called directly, without settings or a repository.
 */
#include "ai/commands/data_protection_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ai_commands_fixture.h"

namespace pelmor::ai {
namespace {

using test::AiCommandsFixture;

std::string privacy_outcome(const std::expected<void, AiError>& done) {
  return done ? "ok" : std::string(done.error().code.text());
}

TEST(SetAiPrivacySettings, CountsAsSentAndStoresTheCleanedList) {
  AiCommandsFixture f;
  // All 101 entries are blank and would be cleaned away, yet the request is refused: the limit of
  // 100 applies to the list as sent, not to what is left of it.
  EXPECT_EQ(
      privacy_outcome(set_ai_privacy_settings(*f.ai, f.git, {.global_exclusions = std::vector<std::string>(101, " ")})),
      "invalidExclusion");

  // U+3000 is the ideographic space, which has to count as blank just like an ASCII space. The
  // entry of 256 bytes is the longest one accepted.
  std::vector<std::string> hundred{" *.key ", "*.key", "", "\u3000", "secrets/**", std::string(256, 'a')};
  // Pads the six entries with 94 copies to reach exactly 100. Trimming, then dropping blanks and
  // repeats, leaves three, in the order they first appeared.
  hundred.resize(100, "*.key");
  ASSERT_EQ(privacy_outcome(
                set_ai_privacy_settings(*f.ai, f.git, {.include_commit_history = false, .global_exclusions = hundred})),
            "ok");
  const auto stored = f.git.get_settings().extensions.ai;
  EXPECT_FALSE(stored.include_commit_history);
  EXPECT_EQ(stored.global_exclusions, (std::vector<std::string>{"*.key", "secrets/**", std::string(256, 'a')}));

  for (const std::string& refused : {std::string(257, 'a'), std::string("a\tb"), std::string("a\nb")}) {
    // These requests ask for true while false is stored, so a refusal that had already changed the
    // history switch would show in the comparison below.
    EXPECT_EQ(privacy_outcome(set_ai_privacy_settings(
                  *f.ai, f.git, {.include_commit_history = true, .global_exclusions = {refused}})),
              "invalidExclusion");
  }
  EXPECT_EQ(f.git.get_settings().extensions.ai, stored);
  EXPECT_TRUE(f.announcements().empty());
}

TEST(SetAiPrivacySettings, TheEnvironmentsHistorySwitchKeepsTheStoredOne) {
  AiCommandsFixture f(EnvironmentPairs{{"PELMOR_AI_INCLUDE_COMMIT_HISTORY", "false"}});
  ASSERT_EQ(privacy_outcome(
                set_ai_privacy_settings(*f.ai, f.git, {.include_commit_history = false, .global_exclusions = {"x"}})),
            "ok");
  // The stored switch keeps its value of true although the request says false, because the
  // environment sets it. The exclusions from the same request are stored as usual, so only the
  // overridden field is held back.
  EXPECT_TRUE(f.git.get_settings().extensions.ai.include_commit_history);
  EXPECT_EQ(f.git.get_settings().extensions.ai.global_exclusions, std::vector<std::string>{"x"});
}

TEST(RepositoryPolicy, IsKeyedByTheCanonicalPath) {
  AiCommandsFixture f;
  const auto repository = f.folder.path() / "repo";
  std::filesystem::create_directory(repository);
  // The policy is set through this link and read through the folder itself with a trailing dot.
  // Both must resolve to one key, or a repository would have a separate policy for each spelling
  // of its path.
  std::filesystem::create_directory_symlink(repository, f.folder.path() / "link");
  // An existing folder without a policy gives the default one. Only a path that can't be resolved
  // is an error, for reading and writing alike.
  EXPECT_EQ(get_ai_repository_policy(f.git, repository.string()), AiRepositoryPolicy{});
  EXPECT_EQ(get_ai_repository_policy(f.git, (f.folder.path() / "missing").string()).error().code.text(),
            "invalidRepository");
  EXPECT_EQ(privacy_outcome(set_ai_repository_policy(f.git, {.repo_path = (f.folder.path() / "missing").string()})),
            "invalidRepository");

  AiRepositoryPolicy policy;
  policy.default_commit_type = " feat ";
  ASSERT_EQ(privacy_outcome(
                set_ai_repository_policy(f.git, {.repo_path = (f.folder.path() / "link").string(), .policy = policy})),
            "ok");
  const auto read = get_ai_repository_policy(f.git, (repository / ".").string());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->default_commit_type, "feat");
  const auto& stored = f.git.get_settings().extensions.ai.repository_policies;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.begin()->first, std::filesystem::canonical(repository).string());

  // A folder name that is not UTF-8 is stored readably.
  const auto odd = f.folder.path() / "caf\xe9";
  // The single byte E9 is allowed in a Linux file name but isn't valid UTF-8, so the key holds
  // U+FFFD in its place.
  std::filesystem::create_directory(odd);
  ASSERT_EQ(privacy_outcome(set_ai_repository_policy(f.git, {.repo_path = odd.string(), .policy = policy})), "ok");
  EXPECT_TRUE(f.git.get_settings().extensions.ai.repository_policies.contains(
      std::filesystem::canonical(f.folder.path()).string() + "/caf\uFFFD"));
  EXPECT_TRUE(f.announcements().empty());
}

TEST(NormaliseRepositoryPolicy, LimitsAndCleaning) {
  const struct {
    const char* name;
    // The lambdas capture nothing and so convert to plain function pointers. Each one changes a
    // single field of a default policy, so a refusal can only come from that field.
    void (*change)(AiRepositoryPolicy&);
    bool valid;
  } cases[] = {
      {"type of 32 bytes", [](AiRepositoryPolicy& p) { p.default_commit_type = std::string(32, 't'); }, true},
      {"type of 33 bytes", [](AiRepositoryPolicy& p) { p.default_commit_type = std::string(33, 't'); }, false},
      {"type of 32 bytes with blanks",
       [](AiRepositoryPolicy& p) { p.default_commit_type = " " + std::string(32, 't') + " "; }, true},
      {"scope of 64 bytes", [](AiRepositoryPolicy& p) { p.default_commit_scope = std::string(64, 's'); }, true},
      {"scope of 65 bytes", [](AiRepositoryPolicy& p) { p.default_commit_scope = std::string(65, 's'); }, false},
      {"language of 64 bytes", [](AiRepositoryPolicy& p) { p.default_language = std::string(64, 'l'); }, true},
      {"language of 65 bytes", [](AiRepositoryPolicy& p) { p.default_language = std::string(65, 'l'); }, false},
      {"a tab inside", [](AiRepositoryPolicy& p) { p.default_commit_scope = "a\tb"; }, true},
      {"a line feed inside", [](AiRepositoryPolicy& p) { p.default_language = "a\nb"; }, false},
      {"101 exclusions", [](AiRepositoryPolicy& p) { p.exclusions.assign(101, ""); }, false},
      {"an exclusion of 257 bytes", [](AiRepositoryPolicy& p) { p.exclusions = {std::string(257, 'x')}; }, false},
      {"an exclusion with a tab", [](AiRepositoryPolicy& p) { p.exclusions = {"a\tb"}; }, false},
      {"a prompt file outside", [](AiRepositoryPolicy& p) { p.commit_prompt_file = "../p.md"; }, false},
      {"a conflict prompt file absolute", [](AiRepositoryPolicy& p) { p.conflict_prompt_file = "/p.md"; }, false},
  };
  for (const auto& c : cases) {
    AiRepositoryPolicy policy;
    c.change(policy);
    // Lengths are measured after trimming: 32 bytes with a blank on each side pass, although 34
    // were sent. The number of exclusions is taken before cleaning, so 101 empty ones fail. A tab
    // is accepted in a scope but not in an exclusion.
    EXPECT_EQ(normalise_repository_policy(policy).has_value(), c.valid) << c.name;
  }

  AiRepositoryPolicy policy;
  policy.exclusions = {" a ", "", "a", "\u00a0"};
  policy.commit_prompt_file = " .github/prompt.md ";
  policy.conflict_prompt_file = "   ";
  policy.commit_message_mode = AiCommitMessageMode::free_form;
  policy.conventional_commits = true;
  ASSERT_TRUE(normalise_repository_policy(policy));
  // The blank entry and the no-break space go, but the repeated "a" stays: unlike the global list,
  // a policy's exclusions aren't reduced to distinct ones.
  EXPECT_EQ(policy.exclusions, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(policy.commit_prompt_file, ".github/prompt.md");
  EXPECT_EQ(policy.conflict_prompt_file, "");
  // A mode that is set decides the older-style flag: free_form turns true into false, and
  // conventional_commits turns it back on below. Once the mode is reset, the flag stays as sent.
  EXPECT_FALSE(policy.conventional_commits);
  policy.commit_message_mode = AiCommitMessageMode::conventional_commits;
  ASSERT_TRUE(normalise_repository_policy(policy));
  EXPECT_TRUE(policy.conventional_commits);
  policy.commit_message_mode.reset();
  policy.conventional_commits = false;
  ASSERT_TRUE(normalise_repository_policy(policy));
  EXPECT_FALSE(policy.conventional_commits);
}

TEST(ValidOptionalRepositoryPath, PlainRelativeNamesOnly) {
  // Blank means that no file is chosen and is valid. A dot as the first part is refused, while one
  // further in is accepted, as are doubled and trailing slashes. The limit of 512 bytes applies
  // after trimming, and U+0085 is refused as a control character.
  const struct {
    std::string path;
    bool valid;
  } cases[] = {
      {"", true},
      {"  ", true},
      {".hidden/p.md", true},
      {"a/./b", true},
      {"a//b/", true},
      {std::string(512, 'p'), true},
      {std::string(513, 'p'), false},
      {" " + std::string(512, 'p') + " ", true},
      {"/abs", false},
      {"./x", false},
      {".", false},
      {"a/../b", false},
      {"..", false},
      {"a\tb", false},
      {"a\u0085b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_optional_repository_path(c.path), c.valid) << c.path;
}

TEST(GetAiUsageHistory, GivesTheRecordsAsStoredOldestFirst) {
  AiCommandsFixture f;
  EXPECT_TRUE(get_ai_usage_history(f.git).empty());
  f.git.record_ai_usage({.timestamp = 1'700'000'000, .task = "commitMessage", .status = "completed"});
  f.git.record_ai_usage({.timestamp = 1'700'000'100, .task = "conflictResolution", .status = "failed"});
  const auto history = get_ai_usage_history(f.git);
  // The record with the smaller timestamp was added first and must come first.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].task, "commitMessage");
  EXPECT_EQ(history[1].task, "conflictResolution");
}

}  // namespace
}  // namespace pelmor::ai
