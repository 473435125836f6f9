/*
 * Runs regenerate_ai_conflict_regions against a real merge and a scripted provider, and checks
 * that new texts go into the existing proposal or that nothing changes. Setup first makes a
 * proposal for three regions with a resolution run; a test then queues the next reply, regenerates
 * some regions, and compares the stored session with the copy kept in `stored`. Because of that
 * first run, the provider's requests and the usage history already hold one entry. A held reply
 * keeps a run open while a second thread acts on the proposal.
 */
#include "ai/conflicts/conflict_regeneration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "ai/ai_launch_overrides.h"
#include "ai/conflicts/apply_conflict.h"
#include "ai/conflicts/conflict_resolution.h"
#include "ai/conflicts/proposal_id.h"
#include "ai/conflicts/undo_conflict.h"
#include "conflict_repository.h"
#include "git_fixture.h"
#include "memory_ai_credential_store.h"
#include "scripted_ai_provider.h"
#include "settings/ai/ai_profile.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using RegenerationOutcome = std::expected<AiConflictProposalResult, AiError>;

// Clocks whose wall clock reads `wall`: the proposal a run stores is then named predictably.
std::shared_ptr<const OperationClocks> clocks_at(std::chrono::system_clock::time_point wall) {
  // Only the wall clock is fixed. The steady clock still runs, so measured durations stay real.
  return std::make_shared<const OperationClocks>(
      OperationClocks{.monotonic = [] { return std::chrono::steady_clock::now(); }, .wall = [wall] { return wall; }});
}

// A repository stopped in a merge of one file with three conflict regions, a proposal for all
// three made by a resolution run, and a loopback provider that answers each test's script.
class ConflictRegenerationTest : public ::testing::Test {
 protected:
  ConflictRegenerationTest() { git->initialise_config(fixture.root() / "config" / "config.toml"); }
  // In SetUp rather than the constructor because make_repository uses fatal assertions; if one
  // fails here, the test body does not run.
  void SetUp() override { make_repository("repo"); }

  // With `git_directory`, git keeps its folder there rather than in the repository.
  void make_repository(std::string_view name, const std::optional<std::filesystem::path>& git_directory = {}) {
    // Can be called again within a test: repository, ids, proposal and stored copy are then
    // replaced together, so values taken before the call no longer apply.
    repo = std::make_unique<test::ConflictRepository>(fixture, "sha1", name);
    // Run on an existing repository, git init with this option moves the git folder and leaves a
    // .git file pointing to it.
    if (git_directory) fixture.git(repo->path(), {"init", "-q", "--separate-git-dir=" + git_directory->string()});
    repo->merge({{"app.txt", test::conflict_sides(3)}});
    ids.clear();
    // Kept in file order, so ids[n] belongs to the region whose replacement is at index n of the
    // session.
    for (const auto& region : repo->regions("app.txt")) ids.push_back(region.id);
    ASSERT_EQ(ids.size(), 3u);

    // The endpoint comes from the running provider, and no authentication means no key has to be
    // stored.
    ASSERT_TRUE(git->save_ai_profile(true, AiProfile{.id = "p1",
                                                     .name = "p1",
                                                     .provider = AiProvider::open_ai_compatible,
                                                     .endpoint = provider.endpoint(),
                                                     .model = "m",
                                                     .auth_mode = AiAuthMode::none}));
    // Consent is given for the destination of the resolved configuration, so the profile has to be
    // saved before this.
    const auto config = ai.launch_overrides.resolve(git->get_settings());
    ASSERT_TRUE(config);
    ASSERT_TRUE(git->grant_ai_destination_consent(*config->consent_key()));

    // Queued before the run starts; it has to answer for the three regions the file holds.
    provider.push(reply_for({{ids[0], "first 1\n"}, {ids[1], "first 2\n"}, {ids[2], "first 3\n"}}));
    const auto made = resolve_conflict_with_ai({.repo_path = repo->path().string(), .file_path = "app.txt"},
                                               services(clocks_at(made_at)));
    ASSERT_TRUE(made) << made.error().code.text();
    proposal = made->proposal_id;
    // The untouched session, against which the tests check that a refusal or failure changed
    // nothing.
    stored = ai.conflict_sessions.get(proposal).value();
    // Drops the events of the resolution, so a test sees only those of its regeneration. Requests
    // and usage history are not reset.
    events.clear();
  }

  // The regions are dumped to a string because a chat reply carries its structured answer as
  // message text. Order and number of regions are as given, so a test can answer for a part of
  // them.
  static test::ScriptedReply reply_for(const std::vector<std::pair<std::string, std::string>>& texts) {
    json regions = json::array();
    for (const auto& [id, text] : texts) regions.push_back({{"id", id}, {"replacement", text}, {"explanation", "e"}});
    return test::chat_reply(json{{"regions", regions}}.dump());
  }
  // By default a run reads the later wall time, which is how its temporary proposal can be told
  // from the stored one.
  AiFrameServices services() { return services(clocks_at(regenerated_at)); }
  AiFrameServices services(std::shared_ptr<const OperationClocks> clocks) {
    return {.ai = ai,
            .settings = git,
            .events =
                [this](std::string_view, const nlohmann::ordered_json& payload) {
                  // The callback takes the lock before adding to the list, and dumping and parsing
                  // turns the ordered JSON into the plain type the tests compare.
                  std::lock_guard lock(mutex);
                  events.push_back(json::parse(payload.dump()));
                },
            .clocks = std::move(clocks)};
  }
  // An empty id stands for the fixture's own proposal, so an empty proposal id cannot be tested
  // through this helper.
  RegenerationOutcome regenerate(std::vector<std::string> regions, std::string operation_id = {}, std::string id = {}) {
    return regenerate_ai_conflict_regions(
        {.proposal_id = id.empty() ? proposal : id, .region_ids = std::move(regions), .operation_id = operation_id},
        services());
  }
  std::vector<AiUsageRecord> history() { return git->get_settings().extensions.ai.usage_history; }
  // The region ids the user message of request `index` names.
  std::vector<std::string> asked_in(std::size_t index) {
    // The user message is the last one in the request. Index 0 is the resolution made in setup, so
    // a first regeneration is at index 1.
    const std::string user = provider.bodies().at(index).at("messages").back().at("content");
    // Collected in file order, not in the order of the message, so this tells which regions were
    // asked for but not how they were arranged.
    std::vector<std::string> named;
    for (const auto& id : ids) {
      if (user.find("Region ID: " + id) != std::string::npos) named.push_back(id);
    }
    return named;
  }
  std::vector<std::string> texts_of(const ConflictSession& session) {
    std::vector<std::string> texts;
    for (const auto& replacement : session.replacements) texts.push_back(replacement.replacement);
    return texts;
  }
  // Compares the code only, unlike a comparison of whole errors.
  void expect_error(const RegenerationOutcome& outcome, AiErrorCode code) {
    ASSERT_FALSE(outcome) << "a proposal instead of " << code.text();
    EXPECT_EQ(outcome.error().code, code) << outcome.error().code.text();
  }

  // One second apart: an id made from the same conflicted bytes differs by the wall time, so the
  // temporary proposal cannot take the place of the first one.
  const std::chrono::system_clock::time_point made_at{std::chrono::seconds(1'700'000'000)};
  const std::chrono::system_clock::time_point regenerated_at = made_at + 1s;
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::ScriptedAiProvider provider;
  std::shared_ptr<settings::SettingsStore> git = std::make_shared<settings::SettingsStore>();
  AiExtensionState ai{AiExtensionOptions{.launch_overrides = AiLaunchOverrides::from_values({}, fixture.root()),
                                         .credential_store = std::make_shared<MemoryAiCredentialStore>()}};
  // A pointer because make_repository swaps the repository. It is declared after the fixture it
  // works in, so it is destroyed before it.
  std::unique_ptr<test::ConflictRepository> repo;
  std::vector<std::string> ids;
  std::string proposal;
  ConflictSession stored;
  std::mutex mutex;
  std::vector<json> events;
};

TEST_F(ConflictRegenerationTest, AsksForTheRegionsAgainAndPutsTheirNewTextsIntoTheSameProposal) {
  // Only the two regions asked for are answered; the middle one must keep its text.
  provider.push(reply_for({{ids[0], "second 1\n"}, {ids[2], "second 3\n"}}));
  // Out of order and with a repeat on purpose: the request and the reply below are both in file
  // order, first region before third.
  const auto outcome = regenerate({ids[2], ids[0], ids[2]});
  ASSERT_TRUE(outcome) << outcome.error().code.text();

  // The resolution from setup and one regeneration.
  ASSERT_EQ(provider.bodies().size(), 2u);
  EXPECT_EQ(asked_in(1), (std::vector<std::string>{ids[0], ids[2]})) << "a repeated id counts once";
  EXPECT_EQ(outcome->proposal_id, proposal);
  EXPECT_EQ(outcome->file_path, "app.txt");
  ASSERT_EQ(outcome->regions.size(), 2u);
  EXPECT_EQ(outcome->regions[0].id, ids[0]);
  EXPECT_EQ(outcome->regions[0].proposed, "second 1\n");
  EXPECT_EQ(outcome->regions[1].id, ids[2]);
  EXPECT_EQ(outcome->usage.input_tokens, 10u);

  const auto now = ai.conflict_sessions.get(proposal);
  ASSERT_TRUE(now);
  EXPECT_EQ(texts_of(*now), (std::vector<std::string>{"second 1\n", "first 2\n", "second 3\n"}));
  // Starts from the copy taken before the run and changes two texts, so the comparison covers the
  // rest of the session as well.
  ConflictSession expected = stored;
  expected.replacements[0].replacement = "second 1\n";
  expected.replacements[2].replacement = "second 3\n";
  EXPECT_EQ(*now, expected) << "its age, bytes, index entries and digest are kept";
  // The run stores its result under an id made from the conflicted bytes and its own wall time.
  // That id can be worked out here, which shows that the temporary proposal was removed after the
  // merge.
  EXPECT_EQ(ai.conflict_sessions.get(proposal_id(stored.conflicted_bytes, regenerated_at)).error().code,
            error_code::conflict_proposal_expired)
      << "the run's own proposal is gone";

  // Applied afterwards, the file takes the new texts of those regions and the old of the other.
  const auto applied = apply_conflict_proposal(ai.conflict_sessions, {.proposal_id = proposal, .region_ids = ids});
  // The regenerated proposal is applied with the three regions selected, so no marker may be left
  // and the file is marked resolved.
  ASSERT_TRUE(applied) << applied.error().code.text();
  EXPECT_TRUE(applied->marked_resolved);
  const std::string merged = repo->read("app.txt");
  for (const char* text : {"second 1\n", "first 2\n", "second 3\n"}) {
    EXPECT_NE(merged.find(text), std::string::npos) << text << " missing from " << merged;
  }
  EXPECT_EQ(merged.find("<<<<<<<"), std::string::npos) << merged;

  // The resolution comes first in the history, so the regeneration is the last entry.
  ASSERT_EQ(history().size(), 2u);
  EXPECT_EQ(history().back().task, "conflictRegeneration");
  EXPECT_EQ(history().back().status, "completed");
  std::lock_guard lock(mutex);
  ASSERT_EQ(events.size(), 3u);
  for (const auto& event : events) {
    // Events carry the task of a resolution while the usage history above names the regeneration.
    // No operation id was given, so the run made one of the form "conflict-" and digits.
    EXPECT_EQ(event.at("task"), "conflictResolution");
    EXPECT_TRUE(std::regex_match(event.at("operationId").get<std::string>(), std::regex("conflict-[0-9]+")));
  }
}

TEST_F(ConflictRegenerationTest, RefusesBeforeAnythingRunsOrIsRecorded) {
  // A stored proposal without replacements, so that an id known elsewhere is still unknown in it.
  ConflictSession empty = stored;
  empty.replacements.clear();
  ASSERT_TRUE(ai.conflict_sessions.insert("no-regions", empty));
  // Marks a region as applied directly in the session; the file on disk stays as it was.
  const auto apply_first_region = [this] {
    return ai.conflict_sessions.mutate(proposal, [this](ConflictSession& session) -> std::expected<void, AiError> {
      session.applied_regions.insert(ids[0]);
      return {};
    });
  };
  // An empty selection is reported before the proposal is looked up, as the case with "gone"
  // shows. One foreign id refuses the whole request, even next to a valid one.
  const struct {
    std::string what;
    std::vector<std::string> regions;
    std::string id;
    AiErrorCode code;
  } cases[] = {
      {"no region", {}, {}, error_code::no_conflict_regions_selected},
      {"no region of an unknown proposal", {}, "gone", error_code::no_conflict_regions_selected},
      {"a region of another proposal", {ids[0], "elsewhere"}, {}, error_code::conflict_region_unknown},
      {"a proposal without regions", {ids[0]}, "no-regions", error_code::conflict_region_unknown},
      {"an unknown proposal", {ids[0]}, "gone", error_code::conflict_proposal_expired},
  };
  // The same operation id is used throughout, so an attempt that left it registered would be seen
  // at the end.
  for (const auto& c : cases) expect_error(regenerate(c.regions, "op-1", c.id), c.code);
  // From here a region counts as applied, and the proposal is refused as a whole: also for ids[1],
  // which was not applied.
  ASSERT_TRUE(apply_first_region());
  expect_error(regenerate({ids[1]}, "op-1"), error_code::file_changed);
  expect_error(regenerate({ids[0]}, "op-1"), error_code::file_changed);

  // One request and one history entry are those of setup, so the refused calls added neither.
  EXPECT_EQ(provider.bodies().size(), 1u) << "only the resolution reached the provider";
  EXPECT_EQ(history().size(), 1u);
  EXPECT_TRUE(events.empty());
  // Only the texts are compared, since the session now differs from the copy by the applied
  // region.
  EXPECT_EQ(texts_of(ai.conflict_sessions.get(proposal).value()), texts_of(stored));
  // Nothing was left registered under the id.
  EXPECT_TRUE(ai.operations.begin("op-1"));
}

TEST_F(ConflictRegenerationTest, AFileWhoseRegionsMovedIsRefusedBeforeTheProvider) {
  // A line in front moves the regions down without changing their content, and that is enough for
  // a refusal.
  repo->write("app.txt", "added\n" + stored.conflicted_bytes);
  expect_error(regenerate({ids[0], ids[1]}), error_code::file_changed);
  EXPECT_EQ(provider.bodies().size(), 1u);
  // Unlike the refusals in the test above, this one happens within a started run, so it leaves a
  // history entry with its error as status.
  EXPECT_EQ(history().back().task, "conflictRegeneration");
  EXPECT_EQ(history().back().status, "fileChanged");
  EXPECT_EQ(ai.conflict_sessions.get(proposal).value(), stored);
}

TEST_F(ConflictRegenerationTest, AFailedRunOrAProposalUndoneMeanwhileLeavesNothingMerged) {
  // The provider does answer, but the message text is not JSON, so the run fails on reading it.
  provider.push(test::chat_reply("not json"));
  expect_error(regenerate({ids[1]}), error_code::malformed_structured_output);
  EXPECT_EQ(history().back().status, "malformedStructuredOutput");
  EXPECT_EQ(ai.conflict_sessions.get(proposal).value(), stored);

  // Gone from the store while the provider is still answering (its hour ran out, or a newer
  // proposal evicted it): the merge finds no proposal to put texts into.
  test::ScriptedReply held = reply_for({{ids[1], "second 2\n"}});
  // The provider keeps this reply back until release is called, which leaves time to change the
  // store during the run.
  held.hold = true;
  provider.push(held);
  // The third request is the held one, after the resolution and the malformed run. The proposal is
  // removed before the release, so it is gone by the time the merge starts.
  std::thread undo([this] {
    ASSERT_TRUE(provider.wait_for_requests(3));
    ASSERT_TRUE(ai.conflict_sessions.remove(proposal));
    provider.release();
  });
  // Blocks this thread until the other one releases the reply.
  const auto outcome = regenerate({ids[1]});
  undo.join();
  expect_error(outcome, error_code::conflict_proposal_expired);
  // The provider's part did succeed, so the history says so even though the caller gets an error.
  EXPECT_EQ(history().back().status, "completed") << "recorded before the merge";
  EXPECT_EQ(ai.conflict_sessions.get(proposal_id(stored.conflicted_bytes, regenerated_at)).error().code,
            error_code::conflict_proposal_expired)
      << "the run's own proposal goes with the failed merge";
}

// Applied or undone while the provider is still answering: each is refused at once with the file
// and the proposal as they were, and the regeneration then merges into the proposal it looked up.
TEST_F(ConflictRegenerationTest, AnApplyOrUndoDuringTheRunIsRefusedAtOnceAndTheMergeStillTakesEveryText) {
  // Taken before the run, to show at the end that the refused apply wrote nothing.
  const std::string file_before = repo->read("app.txt");
  test::ScriptedReply held = reply_for({{ids[1], "second 2\n"}, {ids[2], "second 3\n"}});
  held.hold = true;
  provider.push(held);
  using Answer = std::expected<AiConflictResolutionResult, AiError>;
  // Empty until the other thread has an answer; the outcome inside may itself be an error, hence
  // the two levels unwrapped below.
  std::optional<Answer> undone;
  std::optional<Answer> applied;
  std::optional<std::expected<AiConflictBatchUndoResult, AiError>> batch;
  bool answered_at_once = false;
  std::thread user([&] {
    // The resolution and the held regeneration: from here the run is waiting for its reply.
    ASSERT_TRUE(provider.wait_for_requests(2));
    // Each call gets a thread of its own, so one that blocked would not keep this thread from
    // releasing the reply.
    auto undo = std::async(std::launch::async, [&] { return undo_conflict_proposal(ai.conflict_sessions, proposal); });
    auto apply = std::async(std::launch::async, [&] {
      return apply_conflict_proposal(ai.conflict_sessions, {.proposal_id = proposal, .region_ids = {ids[0]}});
    });
    auto undo_all =
        std::async(std::launch::async, [&] { return undo_conflict_batch(ai.conflict_sessions, {proposal}); });
    // A call that waits for the run times out here and makes this false. The release below happens
    // either way, so the test then fails instead of hanging.
    answered_at_once = undo.wait_for(30s) == std::future_status::ready &&
                       apply.wait_for(30s) == std::future_status::ready &&
                       undo_all.wait_for(30s) == std::future_status::ready;
    provider.release();
    undone = undo.get();
    applied = apply.get();
    batch = undo_all.get();
  });
  const auto outcome = regenerate({ids[1], ids[2]});
  // The answers are written by that thread, so they are read only after the join.
  user.join();
  EXPECT_TRUE(answered_at_once) << "an apply or undo waited for the provider";
  // Pointers, so the loop reads the two optionals in place: the first * follows the pointer, the
  // second opens the optional.
  for (const auto& [command, answer] : {std::pair{"undo", &undone}, std::pair{"apply", &applied}}) {
    ASSERT_TRUE(answer->has_value()) << command;
    ASSERT_FALSE(**answer) << command << " went ahead";
    EXPECT_EQ((**answer).error().code, error_code::conflict_regeneration_in_progress) << command;
  }
  // A batch succeeds as a call and lists the refused proposal among its failures.
  ASSERT_TRUE(batch && *batch);
  EXPECT_EQ((*batch)->undone, 0u);
  ASSERT_EQ((*batch)->failed.size(), 1u);
  EXPECT_EQ((*batch)->failed[0].reason, "conflictRegenerationInProgress");
  ASSERT_TRUE(outcome) << outcome.error().code.text();
  // The first region was not part of the run and keeps its text; the other two take theirs despite
  // the refused calls.
  EXPECT_EQ(texts_of(ai.conflict_sessions.get(proposal).value()),
            (std::vector<std::string>{"first 1\n", "second 2\n", "second 3\n"}));
  // The refused apply was for ids[0] and must not leave it marked as applied.
  EXPECT_TRUE(ai.conflict_sessions.get(proposal)->applied_regions.empty());
  EXPECT_EQ(repo->read("app.txt"), file_before);

  // Once the run is over the proposal is the user's again.
  const auto after = undo_conflict_proposal(ai.conflict_sessions, proposal);
  // The same undo that was refused during the run now succeeds, so the block on the proposal ends
  // with the run.
  EXPECT_TRUE(after) << after.error().code.text();
}

// Git's own folder has a UTF-8 path, so the repository can be resolved; the repository's path is
// not UTF-8, and only its own bytes name it.
TEST_F(ConflictRegenerationTest, ARepositoryWhosePathIsNotUtf8IsTheOneAskedAgain) {
  // The byte 0xFF cannot occur in UTF-8. This makes a second repository and proposal in place of
  // those from SetUp.
  make_repository("repo-\xff", fixture.root() / "separate.git");
  // Compares the native bytes, to make sure the session kept the name as it is on disk and not a
  // converted form.
  ASSERT_EQ(stored.repo_path.filename().native(), "repo-\xff");
  provider.push(reply_for({{ids[1], "second 2\n"}}));
  const auto outcome = regenerate({ids[1]});
  // Success shows that the path went through the run unchanged: with the byte replaced, it would
  // name a different folder.
  ASSERT_TRUE(outcome) << outcome.error().code.text();
  EXPECT_EQ(texts_of(ai.conflict_sessions.get(proposal).value()),
            (std::vector<std::string>{"first 1\n", "second 2\n", "first 3\n"}));
}

}  // namespace
}  // namespace pelmor::ai
