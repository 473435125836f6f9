#pragma once
// What a commit-message request tells the provider about the staged changes, and the layouts of
// that text: the whole diff, or summaries of it for diffs too large for one request.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/commit/commit_message_records.h"

namespace pelmor::ai {

// The staged state as read for one run or one preview.
struct CommitContext {
  std::string branch;                       // the current branch's short name, or "detached HEAD"
  std::string existing_message;             // trimmed; may be empty
  std::string staged_files;                 // "status\tlabel" per included change, joined by "\n"
  std::vector<std::string> excluded_files;  // labels of the changes left out, in Git's order
  std::string recent_messages;              // or "Not included." or "None available."
  std::string staged_diff;
  std::array<unsigned char, 16> snapshot{};  // staged_snapshot while the context was built
  std::uint32_t subject_limit = 0;           // 0: no limit
  AiCommitWorkflow workflow = AiCommitWorkflow::normal;

  friend bool operator==(const CommitContext&, const CommitContext&) = default;
};

// The user content with the whole staged diff.
std::string render_commit_context(const CommitContext& context);

// The user content with the summaries in place of the diff, the file list cut at 1,536 bytes and
// the recent messages at 2,048, each then ending in "\n[truncated]".
std::string render_summary_context(const CommitContext& context, const std::vector<std::string>& summaries);

// `text` when it holds at most `limit` bytes; else its start up to a character boundary and
// "\n[truncated]", `limit` bytes at most. `limit` is at least 12.
std::string cut_with_mark(std::string_view text, std::size_t limit);

// Consecutive pieces of at most `maximum` bytes that give back the text, each ending after the
// last line feed that fits when there is one, never inside a character. `maximum` is at least 4.
std::vector<std::string> split_text(std::string_view text, std::size_t maximum);

}  // namespace pelmor::ai
