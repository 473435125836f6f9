/*
 * Checks which reason conflict_eligibility gives for refusing a file, and that it gives none for a
 * file that can be resolved. The fixture stops a real merge with one conflicted file per case, and
 * the first test then rewrites most of them so that each shows a different condition. The same
 * cases run with AI off and on, since the answer must not depend on it. The other tests cover the
 * point at which git is first run and a launch environment that does not resolve.
 */
#include "ai/conflicts/conflict_eligibility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_extension_state.h"
#include "ai/ai_launch_overrides.h"
#include "ai/effective_ai_configuration.h"
#include "cli_test_support.h"
#include "conflict_repository.h"
#include "git_fixture.h"
#include "memory_ai_credential_store.h"
#include "settings/ai/ai_profile.h"
#include "settings/ai/ai_repository_policy.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A conflict region around `ours` whose file is exactly `size` bytes long.
std::string conflict_of_size(std::size_t size) {
  // Head and tail take 13 + 29 = 42 bytes and the filler the rest, so `size` must be at least 42;
  // below that the unsigned subtraction wraps.
  const std::string head = "<<<<<<< HEAD\n";
  const std::string tail = "\n=======\nother\n>>>>>>> other\n";
  return head + std::string(size - head.size() - tail.size(), 'm') + tail;
}

// A repository stopped in a merge whose branches both changed every file but committed.txt, which
// was committed holding markers.
class ConflictEligibilityTest : public ::testing::Test {
 protected:
  ConflictEligibilityTest() {
    git->initialise_config(fixture.root() / "config" / "config.toml");
    std::map<std::string, test::ConflictSides> files;
    for (const auto& file : conflicted) files[file] = test::conflict_sides(1);
    // The second argument holds what is committed without a conflict: committed.txt looks
    // conflicted by its text but has no unmerged index entry.
    repo.merge(files, {{"committed.txt", "<<<<<<< a\nx\n=======\ny\n>>>>>>> b\n"}});
    // The exclusion covers a file that is truly in conflict, so a refusal of it comes from the
    // policy and not from its state.
    EXPECT_TRUE(git->set_ai_repository_policy(fs::canonical(repo.path()).string(),
                                              AiRepositoryPolicy{.exclusions = {"secret/*"}}));
  }

  AiConflictEligibility eligibility(const std::string& file) {
    return conflict_eligibility(ai, *git, {.repo_path = repo.path().string(), .file_path = file, .operation_id = "op"});
  }
  // AI stays off until a test calls this, and nothing here turns it off again.
  void turn_ai_on() {
    ASSERT_TRUE(git->save_ai_profile(true, AiProfile{.id = "p1",
                                                     .name = "p1",
                                                     .provider = AiProvider::open_ai_compatible,
                                                     .endpoint = "http://127.0.0.1:9/v1",
                                                     .model = "m"}));
  }

  // f.txt is left as the merge wrote it and serves as the eligible file throughout.
  const std::vector<std::string> conflicted{"f.txt",   "exact.txt", "big.txt",  "link.txt",
                                            "nul.txt", "latin.txt", "hand.txt", "secret/key.txt"};
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::ConflictRepository repo{fixture};
  std::shared_ptr<settings::SettingsStore> git = std::make_shared<settings::SettingsStore>();
  AiExtensionState ai{AiExtensionOptions{.launch_overrides = AiLaunchOverrides::from_values({}, fixture.root()),
                                         .credential_store = std::make_shared<MemoryAiCredentialStore>()}};
};

TEST_F(ConflictEligibilityTest, AnswersTheReasonOfTheFirstFailingCheckWhetherAiIsOnOrOff) {
  // The limit is inclusive: a file of exactly that many bytes passes, and the next one, a byte
  // longer, does not.
  repo.write("exact.txt", conflict_of_size(conflict_eligibility_limit));
  repo.write("big.txt", conflict_of_size(conflict_eligibility_limit + 1));
  // The file has to go first, since create_symlink fails on an existing path. The link points to
  // an eligible file, so the refusal is about the link itself.
  fs::remove(repo.path() / "link.txt");
  fs::create_symlink("f.txt", repo.path() / "link.txt");
  // The s suffix keeps the bytes after the NUL; as a plain C string the text would end at "m".
  repo.write("nul.txt", "<<<<<<< HEAD\nm\0in\n=======\nother\n>>>>>>> other\n"s);
  // A lone 0xE9 byte before a newline is not valid UTF-8.
  repo.write("latin.txt", "<<<<<<< HEAD\ncaf\xe9\n=======\nother\n>>>>>>> other\n");
  // Still unmerged in the index, but without markers.
  repo.write("hand.txt", "resolved by hand\n");
  // The limit of a resolution run is not this check's: a file above it is still eligible.
  ASSERT_TRUE(git->set_ai_conflict_context_limit_kib(8));

  // No reason means eligible. "sub/../f.txt" would lead to the eligible f.txt, so it is refused
  // for the way it is written.
  const struct {
    std::string file;
    std::optional<std::string> reason;
  } cases[] = {
      {"f.txt", std::nullopt},
      {"exact.txt", std::nullopt},
      {"committed.txt", "noUnmergedIndex"},
      {"secret/key.txt", "sensitivePath"},
      {"big.txt", "contextTooLarge"},
      {"link.txt", "unsupportedFile"},
      {"nul.txt", "unsupportedFile"},
      {"latin.txt", "unsupportedFile"},
      {"sub/../f.txt", "invalidPath"},
      {"hand.txt", "noConflictMarkers"},
  };
  // Off comes first because turn_ai_on is not undone between the rounds.
  for (const bool on : {false, true}) {
    if (on) turn_ai_on();
    for (const auto& c : cases) {
      EXPECT_EQ(eligibility(c.file), (AiConflictEligibility{.eligible = !c.reason, .reason = c.reason}))
          << c.file << (on ? " with AI on" : " with AI off");
    }
  }
  // Compared as text, which also fixes the key order and that an absent reason is written as null.
  EXPECT_EQ(support::write_json(eligibility("f.txt")), R"({"eligible":true,"reason":null})");
  EXPECT_EQ(support::write_json(eligibility("hand.txt")), R"({"eligible":false,"reason":"noConflictMarkers"})");
}

TEST_F(ConflictEligibilityTest, AnExcludedPathIsRefusedBeforeGitRuns) {
  // Installed after the fixture's merge, so the log starts empty.
  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(eligibility("secret/./key.txt").reason, "sensitivePath");
  EXPECT_EQ(logging.calls(), "");
  // A file that passes shows that the log does record git calls, so the empty log above means
  // something. The ":(literal)" prefix makes git take wildcard characters in a path as plain
  // characters.
  EXPECT_EQ(eligibility("f.txt").reason, std::nullopt);
  EXPECT_FALSE(logging.calls_with(":(literal)f.txt").empty()) << logging.calls();
}

TEST_F(ConflictEligibilityTest, AnUnusableLaunchEnvironmentIsTheReason) {
  // A state of its own with an unknown provider name; the file asked about is eligible otherwise,
  // so the reason can only come from the launch values.
  AiExtensionState broken{
      AiExtensionOptions{.launch_overrides = AiLaunchOverrides::from_values({{"PELMOR_AI_PROVIDER", "nobody"}}, {}),
                         .credential_store = std::make_shared<MemoryAiCredentialStore>()}};
  // The expected code is taken from the resolver's own error, so the test holds whichever code
  // that is.
  const auto resolved = broken.launch_overrides.resolve(git->get_settings());
  ASSERT_FALSE(resolved);
  const auto answer =
      conflict_eligibility(broken, *git, {.repo_path = repo.path().string(), .file_path = "f.txt", .operation_id = {}});
  EXPECT_EQ(answer, (AiConflictEligibility{.eligible = false, .reason = std::string(resolved.error().code.text())}));
}

}  // namespace
}  // namespace pelmor::ai
