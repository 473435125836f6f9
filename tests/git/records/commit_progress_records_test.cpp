/*
 * Fixes the JSON text of the progress events of a commit run and checks how sending behaves when
 * the receiver fails. The first test writes each kind of event through write_json and compares
 * whole strings, so key order and nulls count as much as values. The second passes a short run of
 * events through send_progress to a sink that starts to throw.
 */
#include "git/records/commit_progress_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/json_record.h"

namespace pelmor::git {
namespace {

using support::write_json;

TEST(CommitProgressRecords, CommitProgressEventsCarryTheirTagFirst) {
  using E = CommitProgressEvent;
  EXPECT_EQ(write_json(E{CommitOutputEvent{.stream = CommitOutputStream::standard_error, .text = "a\tb\n"}}),
            R"({"event":"output","stream":"stderr","text":"a\tb\n","truncated":false})");
  EXPECT_EQ(write_json(E{CommitOutputEvent{.truncated = true}}),
            R"({"event":"output","stream":"stdout","text":"","truncated":true})");
  EXPECT_EQ(write_json(E{HookStartedEvent{"pre-commit"}}), R"({"event":"hookStarted","hookName":"pre-commit"})");
  EXPECT_EQ(write_json(E{HookFinishedEvent{"pre-commit", 1}}),
            R"({"event":"hookFinished","hookName":"pre-commit","exitStatus":1})");
  // An empty exit status keeps its key and is written as null.
  EXPECT_EQ(write_json(E{HookFinishedEvent{"post-checkout", std::nullopt}}),
            R"({"event":"hookFinished","hookName":"post-checkout","exitStatus":null})");
}

TEST(CommitProgressRecords, SendingGoesOnWhenThePageHasGone) {
  std::vector<std::string> delivered;
  int attempts = 0;
  // The page takes the first record and is gone after it: its channel fails every later send.
  const ProgressSink closing = [&](std::string json) {
    if (++attempts > 1) throw std::runtime_error("sending on a closed channel");
    delivered.push_back(std::move(json));
  };
  const std::vector<CommitProgressEvent> run = {
      {HookStartedEvent{"pre-commit"}},
      {CommitOutputEvent{.text = "checking\n"}},
      {HookFinishedEvent{"pre-commit", 0}},
  };
  for (const auto& event : run) send_progress(closing, event);
  // Three attempts for three events: the throw on the second stays inside send_progress, so the
  // loop goes on to the third.
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(delivered, (std::vector<std::string>{R"({"event":"hookStarted","hookName":"pre-commit"})"}));

  const ProgressSink none;
  // noexcept does not evaluate its operand, so this checks the declaration at compile time and
  // sends nothing.
  static_assert(noexcept(send_progress(none, run.front())));
}

}  // namespace
}  // namespace pelmor::git
