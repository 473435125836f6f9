/*
 * Cuts NUL-separated git output into commit records and completes history rows from a second such
 * output. next() asks read_field() for four fields in turn, and read_field() refills the shared
 * buffer when no NUL is left in it. A matching record is moved into a row, which
 * add_match_details() later finds again by its hash.
 */
#include "search_record.h"

#include <cstring>
#include <unordered_map>

#include "git/record_fields.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::commit_search {

namespace {

// Room for a good many records at once: git's pipe holds 64 KiB.
constexpr std::size_t output_buffer_size = std::size_t{64} * 1024;

constexpr std::size_t detail_fields = 5;

void make_valid_utf8(std::string& field) {
  if (!support::is_valid_utf8(field)) field = support::decode_utf8_lossy(field);
}

std::string valid_utf8(std::string_view field) {
  return support::is_valid_utf8(field) ? std::string(field) : support::decode_utf8_lossy(field);
}

}  // namespace

bool SearchRecord::matches(const SearchQuery& query) const {
  for (const std::string* field : {&hash, &author_name, &author_email, &body}) {
    if (query.found_in(*field)) return true;
  }
  return false;
}

// Leaves the hash, author name and email moved from, so the record is not to be read again until
// next() has cleared and refilled it.
CommitHistoryItem SearchRecord::into_history_item() && {
  return {.hash = std::move(hash), .author = std::move(author_name), .author_email = std::move(author_email)};
}

SearchRecordReader::SearchRecordReader(OutputRead read) : read_(std::move(read)), buffer_(output_buffer_size) {}

std::expected<bool, CommitSearchFailure> SearchRecordReader::read_field(std::string& field) {
  for (;;) {
    const char* unread = buffer_.data() + start_;
    if (const void* nul = std::memchr(unread, '\0', end_ - start_)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - unread);
      field.append(unread, length);
      start_ += length + 1;
      return true;
    }
    // Saves the unfinished tail before the next read overwrites the buffer: with "ab" left and "c"
    // plus a NUL read next, the field becomes "abc".
    field.append(unread, end_ - start_);
    start_ = end_ = 0;
    if (ended_) return false;
    auto count = read_(buffer_);
    if (!count) return std::unexpected(CommitSearchFailure{CommitSearchFailureCode::read_failed, count.error()});
    if (*count == 0) {
      ended_ = true;
      return false;
    }
    end_ = *count;
  }
}

std::expected<bool, CommitSearchFailure> SearchRecordReader::next(SearchRecord& record) {
  std::string* const fields[] = {&record.hash, &record.author_name, &record.author_email, &record.body};
  for (std::string* field : fields) field->clear();
  for (std::size_t index = 0; index < std::size(fields); ++index) {
    auto complete = read_field(*fields[index]);
    if (!complete) return std::unexpected(std::move(complete.error()));
    if (*complete) continue;
    // Only an end before the first byte of a hash is clean. Output that stops right after a hash's
    // NUL fails with "field=1".
    if (index == 0 && fields[0]->empty()) return false;
    return std::unexpected(
        CommitSearchFailure{CommitSearchFailureCode::parse_failed, "field=" + std::to_string(index)});
  }
  // Decoded only once the fields are whole, since a multi-byte character may be split between two
  // reads.
  for (std::string* field : fields) make_valid_utf8(*field);
  return true;
}

bool add_match_details(std::string_view output, std::vector<CommitHistoryItem>& rows) {
  std::unordered_map<std::string_view, CommitHistoryItem*> by_hash;
  // The keys are views into the rows' own hashes, so the rows must stay in place and keep their
  // hashes while the map lives. Of two rows with one hash only the first is filled, and the result
  // is false.
  for (CommitHistoryItem& row : rows) by_hash.emplace(row.hash, &row);
  std::size_t filled = 0;
  std::vector<std::string_view> fields;
  while (!output.empty()) {
    fields.clear();
    for (std::size_t index = 0; index < detail_fields && !output.empty(); ++index) {
      const std::size_t nul = output.find('\0');
      fields.push_back(output.substr(0, nul));
      output.remove_prefix(nul == std::string_view::npos ? output.size() : nul + 1);
    }
    if (fields.size() < detail_fields) break;
    const auto row = by_hash.find(fields[0]);
    if (row == by_hash.end()) continue;
    CommitHistoryItem& item = *row->second;
    item.short_hash = valid_utf8(fields[1]);
    item.date = valid_utf8(fields[2]);
    item.message = valid_utf8(fields[4]);
    item.parent_hashes.clear();
    for (std::string_view parent : split_words(fields[3])) item.parent_hashes.emplace_back(parent);
    // A commit printed twice is counted once: its second group finds no row and is skipped.
    by_hash.erase(row);
    ++filled;
  }
  return filled == rows.size();
}

}  // namespace pelmor::git::commit_search
