/*
 * Turns trace2 JSON lines into a list of hook runs. Each read adds the file's new bytes to a
 * carry-over buffer and passes the finished lines to a parser, which appends a run at a hook's
 * start and fills in its code at its exit. A key map joins the two events, so an exit counts only
 * after its start.
 */
#include "hook_trace.h"

#include <nlohmann/json.hpp>

#include "git/file_reads.h"

namespace pelmor::git {

namespace {

std::optional<std::string> string_member(const nlohmann::json& event, const char* name) {
  const auto member = event.find(name);
  if (member == event.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// The sign is tested before the cast, which would turn -1 into a huge valid-looking id.
std::optional<std::uint64_t> child_id_of(const nlohmann::json& event) {
  const auto member = event.find("child_id");
  if (member == event.end() || !member->is_number_integer()) return std::nullopt;
  if (member->is_number_unsigned()) return member->get<std::uint64_t>();
  const auto value = member->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

const std::vector<HookRun>& HookTraceReader::read() {
  auto added = read_file_bytes(path_, {.offset = offset_});
  if (!added) return runs_;
  // Counts bytes fetched, not lines taken: after "{a}\n{b" it grows by 6 while "{b" waits in the
  // buffer.
  offset_ += added->size();
  partial_line_ += *added;
  std::size_t start = 0;
  for (std::size_t end; (end = partial_line_.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line(partial_line_.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    take_line(line);
  }
  partial_line_.erase(0, start);
  return runs_;
}

void HookTraceReader::take_line(std::string_view line) {
  // With exceptions off, a malformed line gives a discarded value, which the object test drops.
  const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
  if (!event.is_object()) return;
  const std::optional<std::string> sid = string_member(event, "sid");
  if (!sid) return;
  if (!root_sid_) root_sid_ = *sid;
  // A process started by ours has an sid of ours, '/', and its own.
  const bool ours = *sid == *root_sid_ || (sid->starts_with(*root_sid_) && (*sid)[root_sid_->size()] == '/');
  // With root "A", "A/B" passes but "AB" does not.
  if (!ours) return;
  const std::optional<std::uint64_t> child_id = child_id_of(event);
  if (!child_id) return;
  const std::string key = *sid + ":" + std::to_string(*child_id);
  const std::optional<std::string> name = string_member(event, "event");
  if (name == "child_start") {
    const std::optional<std::string> hook_name = string_member(event, "hook_name");
    if (string_member(event, "child_class") != "hook" || !hook_name || run_by_key_.contains(key)) return;
    // An index stays valid when the vector reallocates.
    run_by_key_.emplace(key, runs_.size());
    runs_.push_back({.key = key, .hook_name = *hook_name});
    return;
  }
  if (name == "child_exit") {
    const auto code = event.find("code");
    const auto run = run_by_key_.find(key);
    // Children that are not hooks were never mapped, so their exits end here.
    if (code == event.end() || !code->is_number_integer() || run == run_by_key_.end()) return;
    runs_[run->second].exit_code = static_cast<std::int32_t>(code->get<std::int64_t>());
  }
}

}  // namespace pelmor::git
