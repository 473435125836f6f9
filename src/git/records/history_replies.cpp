#include "history_replies.h"

#include <algorithm>
#include <tuple>

#include "support/json_record.h"
#include "support/text_lines.h"
#include "support/white_space.h"

namespace pelmor::git {
namespace {

// Lines end at a line feed; a carriage return before it belongs to the line end.
bool is_trailer_key_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::optional<CommitTrailer> trailer_of(std::string_view line) {
  const std::string_view text = support::trim_white_space(line);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view key = text.substr(0, colon);
  if (!std::ranges::all_of(key, is_trailer_key_character)) return std::nullopt;
  const std::string_view value = support::trim_white_space(text.substr(colon + 1));
  if (value.empty()) return std::nullopt;
  return CommitTrailer{.key = std::string(key), .value = std::string(value)};
}

}  // namespace

void order_ref_decorations(std::vector<CommitRefDecoration>& decorations) {
  // std::string compares its bytes as unsigned char: the byte order the page expects.
  const auto key = [](const CommitRefDecoration& d) { return std::tie(d.kind, d.name); };
  std::ranges::sort(decorations, std::ranges::less{}, key);
  const auto repeated = std::ranges::unique(decorations);
  decorations.erase(repeated.begin(), repeated.end());
}

SignatureStatus signature_status_of_check_letter(std::string_view letter) {
  using enum SignatureStatus;
  if (letter.size() != 1) return none;
  switch (letter.front()) {
    case 'G':
      return verified;
    case 'U':
      return unknown_trust;
    case 'X':
      return expired_signature;
    case 'Y':
      return expired_key;
    case 'R':
      return revoked_key;
    case 'E':
      return unknown_key;
    case 'B':
      return bad;
    default:
      return none;
  }
}

CommitBodyParts split_commit_body(std::string_view body) {
  const std::vector<std::string_view> lines = support::split_lines(body);
  const auto first = std::ranges::find_if_not(lines, support::is_blank);
  if (first == lines.end()) return {};
  auto end = lines.end();
  while (support::is_blank(*(end - 1))) --end;

  std::vector<CommitTrailer> trailers;
  auto block = end;
  while (block != first) {
    auto trailer = trailer_of(*(block - 1));
    if (!trailer) break;
    trailers.push_back(std::move(*trailer));
    --block;
  }
  std::ranges::reverse(trailers);

  while (block != first && support::is_blank(*(block - 1))) --block;
  CommitBodyParts parts{.trailers = std::move(trailers)};
  for (auto line = first; line != block; ++line) {
    if (line != first) parts.text.push_back('\n');
    parts.text.append(*line);
  }
  return parts;
}

}  // namespace pelmor::git

namespace pelmor::support {

template std::string write_json(const std::vector<git::CommitHistoryItem>&);
template std::string write_json(const std::vector<git::CommitVerification>&);
template std::string write_json(const git::CommitDetails&);
template std::string write_json(const std::vector<git::CommitFileItem>&);
template std::string write_json(const git::CommitMarkers&);
template std::string write_json(const std::optional<git::CommitMessageRecovery>&);

}  // namespace pelmor::support
