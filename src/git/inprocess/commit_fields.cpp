#include "commit_fields.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <ctime>

#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::git::inprocess {

namespace {

// Where a line break starting at `position` ends, or npos when none starts there.
std::size_t line_break_end(std::string_view text, std::size_t position) {
  if (position < text.size() && text[position] == '\n') return position + 1;
  if (position + 1 < text.size() && text[position] == '\r' && text[position + 1] == '\n') return position + 2;
  return std::string_view::npos;
}

template <class Number>
std::optional<Number> parse_digits(std::string_view text) {
  Number value{};
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> formatted_time(std::string_view raw_time) {
  const std::size_t blank = raw_time.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view seconds_text = raw_time.substr(0, blank);
  const std::string_view offset_text = raw_time.substr(blank + 1);
  if (seconds_text.starts_with('-') || seconds_text.starts_with('+')) return std::nullopt;
  const auto seconds = parse_digits<std::int64_t>(seconds_text);
  if (!seconds || offset_text.size() != 5 || (offset_text[0] != '+' && offset_text[0] != '-')) return std::nullopt;
  const auto hours = parse_digits<int>(offset_text.substr(1, 2));
  const auto minutes = parse_digits<int>(offset_text.substr(3, 2));
  if (!hours || !minutes || *minutes > 59) return std::nullopt;
  const int offset_minutes = (offset_text[0] == '-' ? -1 : 1) * (*hours * 60 + *minutes);
  const std::time_t local = static_cast<std::time_t>(*seconds + offset_minutes * 60);
  std::tm fields{};
  if (gmtime_r(&local, &fields) == nullptr) return std::nullopt;
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields) == 0) return std::nullopt;
  return fmt::format("{}{}{:02}:{:02}", text, offset_minutes < 0 ? '-' : '+', *hours, *minutes);
}

}  // namespace

MailmapPtr load_mailmap(git_repository& repository) {
  git_mailmap* loaded = nullptr;
  if (git_mailmap_from_repository(&loaded, &repository) < 0) return nullptr;
  return MailmapPtr(loaded);
}

std::pair<std::string, std::string> mailmap_identity(const git_mailmap* mailmap, const git_signature& signature) {
  const char* name = signature.name;
  const char* email = signature.email;
  if (git_mailmap_resolve(&name, &email, mailmap, signature.name, signature.email) < 0) {
    name = signature.name;
    email = signature.email;
  }
  return {support::decode_utf8_lossy(name != nullptr ? name : ""),
          support::decode_utf8_lossy(email != nullptr ? email : "")};
}

std::string format_signature_time(std::string_view raw_time) {
  auto formatted = formatted_time(raw_time);
  return formatted ? std::move(*formatted) : std::string(raw_time);
}

std::expected<std::string, LibraryError> signature_date(const git_commit& commit, const char* field) {
  LibraryBuffer line;
  if (const int code = git_commit_header_field(&line.value, &commit, field); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  // "Name <e-mail> 1714566605 +0200": the time follows the e-mail's closing bracket.
  const std::string_view value(line.value.ptr, line.value.size);
  const std::size_t bracket = value.rfind('>');
  const std::string_view raw_time =
      support::trim_white_space(bracket == std::string_view::npos ? value : value.substr(bracket + 1));
  return support::decode_utf8_lossy(format_signature_time(raw_time));
}

CommitMessageParts split_commit_message(std::string_view message) {
  for (std::size_t position = 0; position < message.size(); ++position) {
    const std::size_t first = line_break_end(message, position);
    if (first == std::string_view::npos) continue;
    const std::size_t second = line_break_end(message, first);
    if (second == std::string_view::npos) continue;
    return {.title = std::string(support::trim_white_space(message.substr(0, position))),
            .body = std::string(message.substr(second))};
  }
  return {.title = std::string(support::trim_white_space(message))};
}

std::expected<std::optional<std::string>, LibraryError> signature_key_type(const git_commit& commit) {
  LibraryBuffer signature;
  const int code = git_commit_header_field(&signature.value, &commit, "gpgsig");
  if (code == GIT_ENOTFOUND) return std::nullopt;
  if (code < 0) return std::unexpected(last_library_error(code));
  constexpr std::string_view ssh_armour = "-----BEGIN SSH SIGNATURE-----";
  const std::string_view value(signature.value.ptr, signature.value.size);
  return std::string(value.starts_with(ssh_armour) ? "ssh" : "gpg");
}

}  // namespace pelmor::git::inprocess
