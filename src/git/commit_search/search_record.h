#pragma once
// One commit as the search's git log prints it, the reading of those records from its output, and
// the fields of a match's row that a second log reads.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "git/records/commit_search_records.h"
#include "git/records/history_replies.h"
#include "search_query.h"

namespace pelmor::git::commit_search {

// The four fields in output order, each decoded as UTF-8 with ill-formed bytes replaced.
struct SearchRecord {
  std::string hash;
  std::string author_name;   // after the mailmap
  std::string author_email;  // after the mailmap
  std::string body;          // the raw message, subject included

  // Whether the hash (and so any abbreviation of it), the author or the message holds the query.
  bool matches(const SearchQuery& query) const;
  // The row of the history list, without what the second log reads, decorations and signature.
  CommitHistoryItem into_history_item() &&;
};

// Reads from the output into the buffer it is given; 0 at the end, or the error's text.
using OutputRead = std::function<std::expected<std::size_t, std::string>(std::span<char>)>;

// Cuts git's output into records: four NUL-terminated fields each.
class SearchRecordReader {
 public:
  explicit SearchRecordReader(OutputRead read);

  // Fills `record` with the next record (its strings keep their room from the record before);
  // false once the output has ended cleanly, between two records. An output that ends inside a
  // record fails with COMMIT_SEARCH_PARSE_FAILED and "field=" with the index of the field cut
  // short; a failed read with COMMIT_SEARCH_READ_FAILED.
  std::expected<bool, CommitSearchFailure> next(SearchRecord& record);

 private:
  // Appends the bytes up to the next NUL to `field`; false when the output ends first.
  std::expected<bool, CommitSearchFailure> read_field(std::string& field);

  OutputRead read_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;  // the unread bytes are buffer_[start_, end_)
  std::size_t end_ = 0;
  bool ended_ = false;
};

// Fills each row of `rows` from the second log's output (five NUL-terminated fields a commit:
// hash, abbreviated hash, date, parents, subject), matched by hash. False when a row's commit is
// not in the output.
bool add_match_details(std::string_view output, std::vector<CommitHistoryItem>& rows);

}  // namespace pelmor::git::commit_search
