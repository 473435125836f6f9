#include "search_record.h"

#include <cstring>

#include "git/record_fields.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::commit_search {

namespace {

// Room for a good many records at once; git's pipe holds 64 KiB.
constexpr std::size_t output_buffer_size = 8192;

void make_valid_utf8(std::string& field) {
  if (!support::is_valid_utf8(field)) field = support::decode_utf8_lossy(field);
}

}  // namespace

bool SearchRecord::matches(const SearchQuery& query) const {
  for (const std::string* field : {&hash, &short_hash, &author_name, &author_email, &body}) {
    if (query.found_in(*field)) return true;
  }
  return false;
}

CommitHistoryItem SearchRecord::into_history_item() && {
  CommitHistoryItem item{.hash = std::move(hash),
                         .short_hash = std::move(short_hash),
                         .author = std::move(author_name),
                         .author_email = std::move(author_email),
                         .date = std::move(date),
                         .message = std::move(subject)};
  for (std::string_view parent : split_words(parents)) item.parent_hashes.emplace_back(parent);
  return item;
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

std::expected<std::optional<SearchRecord>, CommitSearchFailure> SearchRecordReader::next() {
  SearchRecord record;
  std::string* const fields[] = {&record.hash, &record.short_hash, &record.author_name, &record.author_email,
                                 &record.date, &record.parents,    &record.subject,     &record.body};
  for (std::size_t index = 0; index < std::size(fields); ++index) {
    auto complete = read_field(*fields[index]);
    if (!complete) return std::unexpected(std::move(complete.error()));
    if (*complete) continue;
    if (index == 0 && fields[0]->empty()) return std::nullopt;
    return std::unexpected(
        CommitSearchFailure{CommitSearchFailureCode::parse_failed, "field=" + std::to_string(index)});
  }
  for (std::string* field : fields) make_valid_utf8(*field);
  return record;
}

}  // namespace pelmor::git::commit_search
