// One commit-message candidate and the summary requests under it, against a loopback
// OpenAI-compatible stand-in that keeps every request it was sent.

#include "ai/commit/commit_candidate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_provider_defaults.h"
#include "ai/commit/commit_provider_requests.h"
#include "scripted_ai_provider.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;
using test::chat_reply;
using test::ScriptedAiProvider;

// The request format comes from the provider defaults; endpoint, model, authentication and limits
// are set here. At the default 8 KiB, system and user text together may take 8192 bytes, the
// figure that the sizes in the tests are built around.
EffectiveAiConfiguration config_for(const ScriptedAiProvider& provider, std::uint32_t limit_kib = 8) {
  const auto& defaults = provider_defaults(AiProvider::open_ai_compatible);
  EffectiveAiConfiguration config;
  config.provider = AiProvider::open_ai_compatible;
  config.enabled = true;
  config.endpoint = provider.endpoint();
  config.model = "model-a";
  config.api_style = defaults.api_style;
  config.request_path = std::string(defaults.request_path);
  config.auth_mode = AiAuthMode::bearer;
  config.auth_header = "Authorization";
  config.max_tokens_field = std::string(defaults.max_tokens_field);
  config.commit_context_limit_kib = limit_kib;
  config.commit_message_max_tokens = 512;
  return config;
}

// Index 0 holds the system text and index 1 the user text. The const operator[] does not check its
// argument, so these helpers need a body that has both messages.
std::string system_of(const json& body) { return body["messages"][0]["content"].get<std::string>(); }
std::string user_of(const json& body) { return body["messages"][1]["content"].get<std::string>(); }
bool sends_effort(const json& body) { return body.contains("reasoning_effort"); }

// A diff of `size` bytes in lines of 64.
std::string diff_of(std::size_t size) {
  std::string diff;
  while (diff.size() + 64 <= size) diff += "+" + std::string(62, 'a') + "\n";
  // Fills what is left with letters and no newline, so the size is met to the byte: 2000 bytes are
  // 31 lines, which make 1984, and 16 letters.
  diff += std::string(size - diff.size(), 'b');
  return diff;
}

CommitContext context_with(std::string diff) {
  CommitContext context;
  context.branch = "main";
  context.staged_files = "M\tsrc/a.txt";
  context.recent_messages = "Not included.";
  context.staged_diff = std::move(diff);
  return context;
}

// Holds what a candidate needs besides its system prompt, configuration and context. Two
// candidates made from one Fixture use the same runtime, which lets a test see whether anything
// carries over from one to the next.
struct Fixture {
  std::shared_ptr<AiRuntime> runtime = AiRuntime::create().value();
  AiRequestBudget budget;
  std::optional<std::string> key = std::string("sk-test");

  std::expected<AiCommitMessageResult, AiError> candidate(const std::string& system,
                                                          const EffectiveAiConfiguration& config,
                                                          const CommitContext& context) {
    return generate_commit_message_from_context(system, config, context, key, *runtime, budget, {});
  }
};

// Trimming comes before measuring, so 1024 letters with blanks around them stay whole. A longer
// text is cut to 1012 bytes, because the 12 bytes of the newline and mark bring it back to 1024.
// If byte 1012 would fall inside a two-byte character, that character goes too and 1011 letters
// remain. A reply the provider cut off is refused even when its text is usable.
TEST(CommitProviderRequests, ASummaryReplyIsTrimmedCappedOnACharacterBoundaryOrRefused) {
  const std::string two_byte = "\xC3\xA9";
  const struct {
    std::string label;
    std::string text;
    bool truncated;
    std::string expected;  // or the error code
  } cases[] = {
      {"whole at 1024", " " + std::string(1024, 'a') + "\n", false, std::string(1024, 'a')},
      {"cut at 1012", std::string(1025, 'a'), false, std::string(1012, 'a') + "\n[truncated]"},
      {"cut before a character", std::string(1011, 'a') + two_byte + std::string(20, 'a'), false,
       std::string(1011, 'a') + "\n[truncated]"},
      {"blank", " \n\t\u3000", false, "invalidResponse"},
      {"cut off by the provider", "usable text", true, "outputTruncated"},
  };
  for (const auto& c : cases) {
    const auto kept = kept_summary({.text = c.text, .truncated = c.truncated});
    EXPECT_EQ(kept ? *kept : std::string(kept.error().code.text()), c.expected) << c.label;
    if (kept) {
      EXPECT_LE(kept->size(), commit_summary_limit) << c.label;
    }
  }
}

// The limit covers both texts together: 192 and 8000 bytes make 8192, exactly 8 KiB, and are sent.
// With 193 the sum is 8193, which is refused before sending and reported as 9 KiB, since the size
// is rounded up.
TEST(CommitProviderRequests, SystemAndUserOfExactlyTheLimitAreSentOneByteMoreIsNot) {
  ScriptedAiProvider provider;
  Fixture f;
  auto config = config_for(provider);
  const CommitRequestInputs inputs{
      .credential = f.key, .runtime = *f.runtime, .config = config, .budget = f.budget, .context = {}};
  ASSERT_TRUE(run_commit_provider(inputs, std::string(192, 's'), std::string(8000, 'u'), 64));
  const auto over = run_commit_provider(inputs, std::string(193, 's'), std::string(8000, 'u'), 64);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), context_too_large(8193, 8));
  EXPECT_EQ(over.error().context_size_kib, 9u);
  EXPECT_EQ(provider.bodies().size(), 1u);
}

TEST(CommitProviderRequests, ReducingOneSummaryFailsAndTwoThatFitOneGroupTakeOneRequest) {
  ScriptedAiProvider provider(chat_reply("consolidated"));
  Fixture f;
  auto config = config_for(provider);
  const CommitRequestInputs inputs{
      .credential = f.key, .runtime = *f.runtime, .config = config, .budget = f.budget, .context = {}};
  // A lone summary has nothing to be merged with, so the call fails instead of asking for it to be
  // rewritten, and no request goes out.
  const auto single = reduce_commit_summaries(inputs, {"only one"});
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error(), ai_error(error_code::context_too_large));
  EXPECT_TRUE(provider.bodies().empty());

  const auto reduced = reduce_commit_summaries(inputs, {"first", "second"});
  ASSERT_TRUE(reduced) << reduced.error().code.text();
  EXPECT_EQ(reduced->summaries, std::vector<std::string>{"consolidated"});
  ASSERT_EQ(provider.bodies().size(), 1u);
  EXPECT_EQ(user_of(provider.bodies()[0]), "Summary group 1 of 1:\nfirst\n\nsecond\n\nConsolidate this group now.");
  // One request was made, so the usage is that of its single reply.
  EXPECT_EQ(reduced->usage.input_tokens, 10u);
}

TEST(CommitCandidate, ALargeDiffIsSummarisedInChunksThenConsolidatedWithEveryRequestWithinTheLimit) {
  // Summaries long enough that eight of them do not fit beside the context head: one consolidation.
  ScriptedAiProvider provider(chat_reply(std::string(1500, 's')));
  Fixture f;
  const auto config = config_for(provider);
  // The 1500-byte replies are kept as 1024 bytes each, so eight of them already fill the 8192
  // bytes before the system prompt and context head are added. That forces the step between the
  // chunks and the final request.
  ASSERT_TRUE(f.candidate("Write a commit message.", config, context_with(diff_of(40 * 1024))));
  const auto bodies = provider.bodies();
  // Eight chunks, at least one group and the final request.
  ASSERT_GE(bodies.size(), 10u);
  const std::size_t chunks = 8;  // 40 KiB in pieces of at most 5,120 bytes
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_LE(system_of(bodies[i]).size() + user_of(bodies[i]).size(), 8192u) << i;
    const std::string user = user_of(bodies[i]);
    if (i < chunks) {
      const std::string head = "Diff chunk " + std::to_string(i + 1) + " of 8:\n";
      EXPECT_EQ(user.substr(0, head.size()), head) << i;
      // Takes the fixed text before and after the chunk off the user message, which leaves the
      // size of the diff piece alone.
      const std::size_t chunk = user.size() - head.size() - std::string_view("\n\nSummarise this chunk now.").size();
      EXPECT_LE(chunk, 5120u) << i;
    } else if (i + 1 < bodies.size()) {
      EXPECT_EQ(user.rfind("Summary group ", 0), 0u) << i;
    } else {
      // The last request carries the caller's own system prompt.
      EXPECT_EQ(system_of(bodies[i]), "Write a commit message.");
      EXPECT_NE(user.find("[truncated]"), std::string::npos);  // the summaries as kept
    }
  }
}

// Short summaries fit beside the context head, so no consolidation happens: eight chunks and one
// final request. Usage is summed over all nine, 9 times 10 input and 9 times 5 output tokens,
// while message and generation id come from the last reply.
TEST(CommitCandidate, TheSummaryOfTheDiffStandsInForItAndTheUsageOfEveryRequestIsSummed) {
  ScriptedAiProvider provider;
  for (int i = 0; i < 8; ++i) provider.push(chat_reply("chunk summary " + std::to_string(i)));
  provider.push(chat_reply("Rework the parser", "stop", 10, 5, "final-id"));
  Fixture f;
  const auto made = f.candidate("Write a commit message.", config_for(provider), context_with(diff_of(40 * 1024)));
  ASSERT_TRUE(made) << made.error().code.text();
  EXPECT_EQ(made->message, "Rework the parser");
  EXPECT_EQ(made->generation_id, "final-id");
  EXPECT_EQ(made->usage.input_tokens, 90u);
  EXPECT_EQ(made->usage.output_tokens, 45u);
  const auto bodies = provider.bodies();
  ASSERT_EQ(bodies.size(), 9u);
  EXPECT_NE(user_of(bodies[8]).find("chunk summary 7"), std::string::npos);
}

TEST(CommitCandidate, AContextOfExactlyTheRoomGoesOutWholeOneByteMoreIsSummarised) {
  const auto context = context_with(diff_of(2000));
  const std::size_t rendered = render_commit_context(context).size();
  for (const std::size_t extra : {0, 1}) {
    ScriptedAiProvider provider;
    Fixture f;
    // Fills the limit to the byte. With extra at 0 the prompt and the rendered context make 8192
    // and go out as one request. With 1 they make 8193, so the 2000-byte diff is first summarised
    // as a single chunk and a second request writes the message.
    const std::string system(8192 - rendered + extra, 's');
    ASSERT_TRUE(f.candidate(system, config_for(provider), context));
    const auto bodies = provider.bodies();
    EXPECT_EQ(bodies.size(), extra == 0 ? 1u : 2u) << extra;
    EXPECT_EQ(user_of(bodies[0]).rfind("Diff chunk 1 of 1:\n", 0) == 0, extra == 1) << extra;
  }
}

TEST(CommitCandidate, ASystemPromptOfTheWholeLimitFailsBeforeAnyRequest) {
  ScriptedAiProvider provider;
  Fixture f;
  // The prompt alone takes the 8192 bytes and leaves no room for a context, however small. The
  // error therefore reports a size equal to the limit, 8 KiB of 8, and summarising is not tried.
  const auto made = f.candidate(std::string(8192, 's'), config_for(provider), context_with("+a\n"));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().code, error_code::context_too_large);
  EXPECT_EQ(made.error().context_size_kib, 8u);
  EXPECT_EQ(made.error().context_limit_kib, 8u);
  EXPECT_TRUE(provider.bodies().empty());
}

TEST(CommitCandidate, TheFinalReplyIsChecked) {
  const struct {
    std::string label;
    test::ScriptedReply reply;
    std::string code;
  } cases[] = {
      {"cut off though valid", chat_reply("Add the feature", "length"), "outputTruncated"},
      {"fenced", chat_reply("```\nAdd the feature\n```"), "invalidResponse"},
      {"blank summary of a chunk", chat_reply("   "), "invalidResponse"},
  };
  for (const auto& c : cases) {
    ScriptedAiProvider provider(c.reply);
    Fixture f;
    // The label chooses the diff, so renaming the blank case would change what it tests. Its 40
    // KiB make the first request a chunk summary; the other cases have a diff small enough that
    // the first reply is already the final one.
    const auto diff = c.label.starts_with("blank") ? diff_of(40 * 1024) : std::string("+a\n");
    const auto made = f.candidate("Write.", config_for(provider), context_with(diff));
    ASSERT_FALSE(made) << c.label;
    EXPECT_EQ(std::string(made.error().code.text()), c.code) << c.label;
  }
}

TEST(CommitCandidate, AnEffortRefusedOnAChunkIsDroppedForTheRestOfThatCandidateOnly) {
  ScriptedAiProvider provider;
  // Only the first request meets this refusal. The 12 KiB diff splits into 5120, 5120 and 2048
  // bytes, so the first candidate sends five requests counting the repeat, and the second sends
  // four.
  provider.push({.status = 400,
                 .body =
                     R"({"error":{"message":"Unsupported parameter: 'reasoning_effort'","param":"reasoning_effort",)"
                     R"("type":"invalid_request_error"}})"});
  Fixture f;
  // Both candidates get the same const configuration and runtime. The second asks for effort
  // again, so the refusal is remembered within one call and nowhere that outlives it.
  const auto config = config_for(provider);
  const auto context = context_with(diff_of(12 * 1024));  // three chunks
  ASSERT_TRUE(f.candidate("Write.", config, context));
  ASSERT_TRUE(f.candidate("Write.", config, context));
  std::vector<bool> efforts;
  for (const auto& body : provider.bodies()) efforts.push_back(sends_effort(body));
  // Refused, repeated without, two more chunks and the final request without; the next candidate
  // asks again.
  EXPECT_EQ(efforts, (std::vector<bool>{true, false, false, false, false, true, true, true, true}));
}

TEST(CommitCandidate, TheRunsBudgetStopsADiffThatNeedsMoreThanSixtyFourRequests) {
  ScriptedAiProvider provider(chat_reply("summary"));
  Fixture f;
  // Sixty-six full chunks need more requests than the budget grants. The first 64 are sent, and
  // the candidate then fails as a whole instead of writing a message from part of the diff.
  const auto made = f.candidate("Write.", config_for(provider), context_with(diff_of(66 * 5120)));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().code, error_code::operation_budget_exceeded);
  EXPECT_EQ(provider.bodies().size(), 64u);
}

}  // namespace
}  // namespace pelmor::ai
