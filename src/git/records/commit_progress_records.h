#pragma once
// The records an operation that can run Git hooks sends to the page while it runs: pieces of git's
// output and the hooks' starts and ends, read from the run's trace. Only ever written; the event
// carries its tag key first.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "git/records/progress_sink.h"
#include "support/record_description.h"

namespace pelmor::git {

// The output stream of the git process that a piece of output came from.
enum class CommitOutputStream { standard_output, standard_error };

// A piece of a Git run's output, decoded and without terminal control sequences. The one piece
// with `truncated` set has an empty text and marks where the captured output was cut.
struct CommitOutputEvent {
  CommitOutputStream stream = CommitOutputStream::standard_output;
  std::string text;
  bool truncated = false;
};

// The run's trace shows that Git started a hook.
struct HookStartedEvent {
  std::string hook_name;
};

// The run's trace shows that a hook ended.
struct HookFinishedEvent {
  std::string hook_name;
  std::optional<std::int32_t> exit_status;  // absent when the trace gives none
};

// Progress of an operation that can run Git hooks: "output", "hookStarted" or "hookFinished".
struct CommitProgressEvent {
  std::variant<CommitOutputEvent, HookStartedEvent, HookFinishedEvent> value;
};

// Send one event; best effort, as deliver_progress says.
void send_progress(const ProgressSink& sink, const CommitProgressEvent& event) noexcept;

constexpr auto json_description(std::type_identity<CommitOutputStream>) {
  using enum CommitOutputStream;
  return support::enumeration<CommitOutputStream>({{standard_output, "stdout"}, {standard_error, "stderr"}});
}

constexpr auto json_description(std::type_identity<CommitOutputEvent>) {
  using R = CommitOutputEvent;
  using support::field;
  return support::record<R>("CommitOutputEvent", field("stream", &R::stream), field("text", &R::text),
                            field("truncated", &R::truncated));
}

constexpr auto json_description(std::type_identity<HookStartedEvent>) {
  return support::record<HookStartedEvent>("HookStartedEvent",
                                           support::field("hookName", &HookStartedEvent::hook_name));
}

constexpr auto json_description(std::type_identity<HookFinishedEvent>) {
  using R = HookFinishedEvent;
  using support::field;
  return support::record<R>("HookFinishedEvent", field("hookName", &R::hook_name),
                            field("exitStatus", &R::exit_status, support::null_when_absent));
}

constexpr auto json_description(std::type_identity<CommitProgressEvent>) {
  using R = CommitProgressEvent;
  using support::form;
  return support::tagged<R>("event", &R::value, form<CommitOutputEvent>("output"),
                            form<HookStartedEvent>("hookStarted"), form<HookFinishedEvent>("hookFinished"));
}

}  // namespace pelmor::git

// Written once, in commit_progress_records.cpp, for every operation that sends or answers with these records.
namespace pelmor::support {
extern template std::string write_json(const git::CommitProgressEvent&);
}  // namespace pelmor::support
