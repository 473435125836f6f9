// The AI block of a real configuration file, from its first start through saves, hand edits and
// the migration of the legacy file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/config_file.h"
#include "settings/settings_toml.h"
#include "support/json_record.h"
#include "temporary_folder.h"

namespace pelmor::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ai::AiReasoningPreference;

// Binary mode keeps line endings as they are on disk, which the byte-for-byte comparisons below
// rely on. A file that cannot be opened gives an empty string, so a missing file shows up as a
// failed comparison and not as an exception.
std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, and a load
// on the next line sees the whole contents. An existing file is truncated first. The folder must
// already exist.
void write(const fs::path& path, std::string_view contents) { std::ofstream(path, std::ios::binary) << contents; }

// Parses the file directly, without load(), so nothing is created or migrated while checking what
// a save wrote. The error is streamed only when the expectation fails, as a successful result has
// none. A failed read then returns defaults, so the test goes on to its other checks.
Settings read_settings(const fs::path& path) {
  auto read_back = settings_read_toml(read(path));
  EXPECT_TRUE(read_back) << read_back.error();
  return read_back ? *read_back : Settings{};
}

// The key of a structured-output mode: provider, request URL, style and model, NUL-joined.
const std::string mode_key = "OpenAi\0https://api.example.com/v1/chat/completions\0ChatCompletions\0gpt-4o"s;

// The first profile fills in headers, effort levels and allowed providers, while the second leaves
// its model, headers and provider lists at their defaults. Together they take both filled and
// default values through a save and a read.
std::vector<ai::AiProfile> two_profiles() {
  ai::AiProfile work;
  work.id = "work";
  work.name = "Work";
  work.provider = ai::AiProvider::open_ai;
  work.endpoint = "https://api.example.com/v1";
  work.model = "gpt-4o";
  work.extra_headers = {{"X-Team", "core"}, {"X-Trace", "on"}};
  work.effort_capability = {ai::AiEffortStatus::supported, {AiReasoningPreference::low, AiReasoningPreference::high}};
  work.open_router.allowed_providers = {"alpha", "beta"};
  ai::AiProfile local;
  local.id = "local";
  local.name = "Local";
  local.provider = ai::AiProvider::ollama;
  local.endpoint = "http://127.0.0.1:11434";
  local.effort_capability = {ai::AiEffortStatus::supported,
                             {AiReasoningPreference::medium, AiReasoningPreference::high}};
  return {work, local};
}

// Only the timestamp varies, so callers that need distinct records change further fields
// themselves, as the migration test does with the token count, the cost and the request id.
ai::AiUsageRecord full_usage_record(std::uint64_t timestamp) {
  return {.timestamp = timestamp,
          .provider = ai::AiProvider::open_router,
          .profile_id = "work",
          .model = "gpt-4o",
          .task = "commitMessage",
          .duration_ms = 1200,
          .input_tokens = 900,
          .output_tokens = 40,
          .reasoning_tokens = 12,
          .cached_tokens = 0,
          .cost = 0.00042,
          .byok = false,
          .request_id = "req-1",
          .generation_id = "gen-1",
          .routed_provider = "alpha",
          .routed_model = "gpt-4o-mini",
          .diagnostic = "status=200",
          .status = "completed"};
}

// The policy path contains dots and slashes, and the mode key contains NUL characters, so neither
// can be written as a bare TOML key. The second usage record leaves out the tokens, cost, request
// id and routing, which checks that a sparse record is equal to itself after a round trip.
Settings ai_settings() {
  Settings settings;
  auto& ai = settings.extensions.ai;
  ai.enabled = true;
  ai.selected_profile_id = "work";
  ai.profiles = two_profiles();
  ai.repository_policies["/r/a.b/c"].exclusions = {"*.lock"};
  ai.structured_output_modes[mode_key] = "jsonSchema";
  ai.usage_history = {full_usage_record(1'700'000'000),
                      {.timestamp = 1'700'000'100,
                       .provider = ai::AiProvider::ollama,
                       .profile_id = "local",
                       .model = "llama3",
                       .task = "conflictResolution",
                       .duration_ms = 80,
                       .status = "timeout"}};
  return settings;
}

// Each test gets its own fixture object and so its own temporary folder, with no configuration in
// it until the test writes or loads one.
class ConfigFileAiBlock : public ::testing::Test {
 protected:
  // Loading also writes: with no config.toml present it creates one from the template, or from the
  // legacy file if that exists. Tests that need a template file on disk therefore call this first
  // and ignore the result.
  LoadedConfig load() const { return load_or_migrate(toml(), legacy_config_path(toml())); }
  fs::path toml() const { return folder_.path() / "config.toml"; }
  fs::path json() const { return legacy_config_path(toml()); }

  test::TemporaryFolder folder_;
};

// The layout is compared with a stored file because equal settings can be written in many ways.
// Reading the result back separately shows that the text also means what was saved.
TEST_F(ConfigFileAiBlock, ATemplateFileSavedWithTheWholeBlockHasItsLayoutAndASecondSaveChangesNoByte) {
  load();
  const std::string fresh = read(toml());
  EXPECT_NE(fresh.find("\nrepositoryPolicies = {}\nusageHistory = []\n\n[extensions.ai.structuredOutputModes]\n"),
            std::string::npos)
      << fresh;

  // This save starts from the template file that load() has just written, so the stored file
  // covers the merge of values into existing text and comments.
  const Settings settings = ai_settings();
  ASSERT_TRUE(persist(toml(), settings));
  const std::string saved = read(toml());
  const std::string golden = read(PELMOR_AI_BLOCK_FIXTURE);
  // The text is kept outside the fixture's folder, and only on a mismatch, so that it can be
  // compared with the stored file after the test.
  if (saved != golden) write(fs::temp_directory_path() / "ai_block.actual.toml", saved);
  EXPECT_EQ(saved, golden) << "the file as saved is in the temporary folder as ai_block.actual.toml";
  EXPECT_EQ(read_settings(toml()), settings);

  // Saving the same settings over their own output must be a fixed point, or every save would
  // produce changes in a file that users may keep under version control.
  ASSERT_TRUE(persist(toml(), settings));
  EXPECT_EQ(read(toml()), saved);
  EXPECT_EQ(load().settings, settings);
}

TEST_F(ConfigFileAiBlock, TheModesKeepTheirHeaderWhenEmptyAndARemovedModeLeavesTheFile) {
  load();
  Settings settings = ai_settings();
  // The s suffix gives the string its full length; without it the key would end at the first NUL.
  // A digit from 0 to 7 straight after \0 would be taken into the octal escape, so such a part
  // would need a split literal.
  settings.extensions.ai.structured_output_modes["OpenAi\0other\0Responses\0m"s] = "promptOnly";
  ASSERT_TRUE(persist(toml(), settings));
  // Dropping one of two modes checks that a save also deletes entries that are gone from the
  // settings, and does not merely add or update those still there.
  settings.extensions.ai.structured_output_modes.erase(mode_key);
  ASSERT_TRUE(persist(toml(), settings));
  std::string text = read(toml());
  EXPECT_EQ(text.find("chat/completions"), std::string::npos) << text;
  EXPECT_NE(text.find("\"OpenAi\\u0000other\\u0000Responses\\u0000m\" = \"promptOnly\"\n"), std::string::npos) << text;

  settings.extensions.ai.structured_output_modes.clear();
  settings.extensions.ai.usage_history.clear();
  ASSERT_TRUE(persist(toml(), settings));
  text = read(toml());
  // With no modes left, the table keeps its header and does not turn into an inline empty table,
  // whereas the emptied usage history goes back to the inline form used by the template.
  EXPECT_NE(text.find("[extensions.ai.structuredOutputModes]\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("promptOnly"), std::string::npos) << text;
  EXPECT_EQ(text.find("structuredOutputModes = {}"), std::string::npos) << text;
  EXPECT_NE(text.find("\nusageHistory = []\n"), std::string::npos) << text;
  EXPECT_EQ(read_settings(toml()), settings);
}

TEST_F(ConfigFileAiBlock, APolicySetOnATemplateFileIsReadBackAtTheNextStart) {
  Settings settings = load().settings;
  ai::AiRepositoryPolicy policy;
  policy.exclusions = {"vendor/**", "*.min.js"};
  policy.include_commit_history = false;
  policy.commit_message_mode = ai::AiCommitMessageMode::conventional_commits;
  policy.default_language = "de";
  settings.extensions.ai.repository_policies["/home/me/my.repo"] = policy;
  ASSERT_TRUE(persist(toml(), settings));
  // The quotes around the path keep the dot in my.repo from splitting the key into two nested
  // tables. The list is written one item per line with a trailing comma.
  EXPECT_NE(read(toml()).find("[extensions.ai.repositoryPolicies.\"/home/me/my.repo\"]\nexclusions = [\n"
                              "    \"vendor/**\",\n    \"*.min.js\",\n]\nincludeCommitHistory = false\n"),
            std::string::npos)
      << read(toml());
  const LoadedConfig next = load();
  EXPECT_FALSE(next.values_unread);
  EXPECT_EQ(next.settings.extensions.ai.repository_policies.at("/home/me/my.repo"), policy);
}

// One wrong value in the AI block fails the whole read; the save after it writes only what changed.
TEST_F(ConfigFileAiBlock, AHandEditedBlockThatDoesNotReadIsLeftAsWrittenByLaterSaves) {
  // In each case the template's empty list is replaced by a table array that is valid TOML but
  // does not read as settings, so the failure is one of values and not of syntax.
  const struct {
    std::string list_line;
    std::string hand_edited;
  } cases[] = {
      {"profiles = []\n", "[[extensions.ai.profiles]]\nid = \"mine\"  # by hand\nname = 5\n"},
      {"usageHistory = []\n", "[[extensions.ai.usageHistory]]\ntimestamp = 1\nprovider = \"openai\"\n"},
  };
  for (const auto& c : cases) {
    fs::remove(toml());
    load();
    std::string text = read(toml());
    ASSERT_NE(text.find(c.list_line), std::string::npos);
    // The empty list has to go before the table array is appended, because TOML does not let both
    // define the same key, and the file would then fail to parse at all.
    text.erase(text.find(c.list_line), c.list_line.size());
    text += "\n" + c.hand_edited;
    write(toml(), text);

    const LoadedConfig loaded = load();
    EXPECT_TRUE(loaded.values_unread) << c.hand_edited;
    EXPECT_EQ(loaded.settings, Settings{});
    Settings changed = loaded.settings;
    changed.left_pane_width = 444;
    changed.extensions.ai.commit_message_max_tokens = 99;
    // The difference is taken against what load() returned, here the defaults, so it holds just
    // the two fields set above. Without that scope the save would also carry the default AI lists,
    // which would replace the hand-written entries.
    const SettingPaths only = changed_setting_paths(loaded.settings, changed);
    ASSERT_TRUE(persist(toml(), changed, {.only = &only}));
    const std::string saved = read(toml());
    EXPECT_TRUE(saved.ends_with("\n" + c.hand_edited)) << saved;
    EXPECT_NE(saved.find("leftPaneWidth = 444\n"), std::string::npos);
    EXPECT_NE(saved.find("commitMessageMaxTokens = 99\n"), std::string::npos);
    std::string expected = text;
    // The counts are the lengths of the old lines, newline included: 20 characters for
    // leftPaneWidth = 300 and 29 for commitMessageMaxTokens = 512. They must change along with the
    // searched text. If a default no longer matches, find returns npos and replace throws.
    expected.replace(expected.find("leftPaneWidth = 300\n"), 20, "leftPaneWidth = 444\n");
    expected.replace(expected.find("commitMessageMaxTokens = 512\n"), 29, "commitMessageMaxTokens = 99\n");
    EXPECT_EQ(saved, expected);
  }
}

TEST_F(ConfigFileAiBlock, ALegacyFileWithTheAiBlockAndTheElevenOldKeysMigratesIntoTheLayout) {
  ai::ExtensionSettings extensions;
  auto& ai = extensions.ai;
  ai.selected_profile_id = "local";
  ai.profiles = two_profiles();
  ai.repository_policies["/a"].default_commit_type = "fix";
  ai.repository_policies["/b/c.d"].include_commit_history = true;
  // Odd records lose their request id, so present and absent values alternate through the list.
  // Record 1, for example, has 1 input token, a cost of 0.001 and no id, while record 998 has a
  // cost of 0.998 and keeps its id.
  for (std::uint64_t i = 0; i < 1000; ++i) {
    ai::AiUsageRecord record = full_usage_record(1'700'000'000 + i);
    record.input_tokens = i;
    record.cost = static_cast<double>(i) / 1000.0;
    if (i % 2 == 1) record.request_id.reset();
    ai.usage_history.push_back(record);
  }
  write(json(), R"({"themeMode":"Dark","aiProvider":"OpenAi","aiEndpoint":"https://old.example","aiModel":"old",)"
                R"("aiReasoningPreference":"High","aiEffortCapability":{"status":"accepted"},)"
                R"("aiCommitContextLimitKib":32,"aiConflictContextLimitKib":64,"aiCommitMessageMaxTokens":256,)"
                R"("aiConflictResolutionMaxTokens":2048,"aiCommitMessagePrompt":"  Be brief.  ",)"
                R"("aiConflictResolutionPrompt":"Be careful.","extensions":)" +
                    support::write_json(extensions) + "}");

  const LoadedConfig loaded = load();
  // As the file already has profiles, the old provider, endpoint, model, reasoning and effort keys
  // add nothing to them. Only the four limits and the two prompts are carried over, with the
  // spaces around "  Be brief.  " trimmed.
  ai::ExtensionSettings expected = extensions;
  expected.ai.commit_context_limit_kib = 32;
  expected.ai.conflict_context_limit_kib = 64;
  expected.ai.commit_message_max_tokens = 256;
  expected.ai.conflict_resolution_max_tokens = 2048;
  expected.ai.commit_message_prompt = "Be brief.";
  expected.ai.conflict_resolution_prompt = "Be careful.";
  EXPECT_EQ(loaded.settings.extensions, expected);
  EXPECT_EQ(loaded.settings.theme_mode, ThemeMode::dark);
  EXPECT_EQ(read_settings(toml()).extensions, expected);
  EXPECT_FALSE(fs::exists(json()));
  EXPECT_TRUE(fs::exists(json().string() + ".old"));
  const std::string text = read(toml());
  EXPECT_EQ(text.find("aiProvider"), std::string::npos);
  EXPECT_NE(text.find("[extensions.ai.repositoryPolicies.\"/b/c.d\"]\n"), std::string::npos);
  // The template's own comments are still there, so migrated values are merged into the template.
  EXPECT_NE(text.find("# Bundled experimental AI extension."), std::string::npos);
}

TEST_F(ConfigFileAiBlock, ALegacyFileThatDoesNotReadIsReportedInOneLineThatQuotesNothingOfIt) {
  // The number given as a name makes the read fail, and the marked header value beside it would
  // show up in the output if the message quoted any input.
  write(json(), R"({"extensions":{"ai":{"profiles":[{"name":5,"extraHeaders":{"X-Key":"tok-SENTINEL"}}]}}})");
  ::testing::internal::CaptureStderr();
  const LoadedConfig loaded = load();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded.settings, Settings{});
  // Comparing the whole output, not searching it, rules out both a second line and any quoted
  // content.
  EXPECT_EQ(said, json().string() + " could not be read; nothing was carried over from it, and it is kept as " +
                      json().string() + ".old\n");
  EXPECT_TRUE(fs::exists(json().string() + ".old"));

  // A legacy file that reads says nothing.
  fs::remove(toml());
  // config.toml was removed first because an existing one would be loaded in place of the legacy
  // file. The .old copy from the first half is still there and does not stop the values from being
  // read.
  write(json(), R"({"themeMode":"Dark"})");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load().settings.theme_mode, ThemeMode::dark);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace pelmor::settings
