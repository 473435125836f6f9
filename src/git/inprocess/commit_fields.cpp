/*
 * Turns the raw header lines and message of a libgit2 commit into display strings: people, dates,
 * title and body, and signature kind. A mailmap is loaded first and then handed to each identity
 * lookup; its keys and the looked-up name and e-mail are both lowered, and the two sides must stay
 * alike for entries to match. Identities and dates are decoded to UTF-8 as the last step, while
 * the message splitter works on the text as its caller passes it.
 */
#include "commit_fields.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <ctime>

#include "git/file_reads.h"
#include "repository.h"
#include "support/ascii_characters.h"
#include "support/text_lines.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::git::inprocess {

namespace {

// Where a line break starting at `position` ends, or npos when none starts there.
std::size_t line_break_end(std::string_view text, std::size_t position) {
  // A lone "\r" is no line break. `position` may equal the text's size, which gives npos.
  if (position < text.size() && text[position] == '\n') return position + 1;
  if (position + 1 < text.size() && text[position] == '\r' && text[position + 1] == '\n') return position + 2;
  return std::string_view::npos;
}

// The whole text must be the number: "12x", an empty text and a value too large for the type all
// give nothing.
template <class Number>
std::optional<Number> parse_digits(std::string_view text) {
  Number value{};
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "1714566605 +0200" has an offset of 120 minutes, so the seconds become 1714573805, which read as
// UTC give 14:30:05; "+02:00" is then appended.
std::optional<std::string> formatted_time(std::string_view raw_time) {
  const std::size_t blank = raw_time.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view seconds_text = raw_time.substr(0, blank);
  const std::string_view offset_text = raw_time.substr(blank + 1);
  // from_chars would accept a minus sign, so signed seconds are turned away here and the caller
  // falls back to the raw text.
  if (seconds_text.starts_with('-') || seconds_text.starts_with('+')) return std::nullopt;
  const auto seconds = parse_digits<std::int64_t>(seconds_text);
  if (!seconds || offset_text.size() != 5 || (offset_text[0] != '+' && offset_text[0] != '-')) return std::nullopt;
  const auto hours = parse_digits<int>(offset_text.substr(1, 2));
  const auto minutes = parse_digits<int>(offset_text.substr(3, 2));
  if (!hours || !minutes || *minutes > 59) return std::nullopt;
  // The sign covers hours and minutes together: "-0330" is -(3 * 60 + 30) = -210.
  const int offset_minutes = (offset_text[0] == '-' ? -1 : 1) * (*hours * 60 + *minutes);
  // A time near the largest a commit can write would run past it when moved into its offset.
  std::int64_t local_seconds = 0;
  if (__builtin_add_overflow(*seconds, std::int64_t{offset_minutes} * 60, &local_seconds)) return std::nullopt;
  const auto local = static_cast<std::time_t>(local_seconds);
  std::tm fields{};
  // The seconds are already shifted, so the UTC conversion yields the commit's wall clock whatever
  // the machine's time zone. It fails when the year does not fit.
  if (gmtime_r(&local, &fields) == nullptr) return std::nullopt;
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields) == 0) return std::nullopt;
  // The sign comes from the total, so "-0000" is written "+00:00".
  return fmt::format("{}{}{:02}:{:02}", text, offset_minutes < 0 ? '-' : '+', *hours, *minutes);
}

// A person line split as git splits it: the name before the first "<", the e-mail from there to
// the first ">" after it ("A <x <y@z> 1 +0000" is "A" and "x <y@z").
struct Ident {
  // Both are views into the line given to split_ident, whose buffer must outlive them; both are
  // empty when a bracket is missing.
  std::string_view name;
  std::string_view email;
};
Ident split_ident(std::string_view line) {
  const std::size_t open = line.find('<');
  if (open == std::string_view::npos) return {};
  const std::size_t close = line.find('>', open + 1);
  if (close == std::string_view::npos) return {};
  std::string_view name = line.substr(0, open);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
  return {.name = name, .email = line.substr(open + 1, close - open - 1)};
}

// git's mailmap pair: "Name <e-mail>", the name trimmed and absent when empty; what follows it.
struct MailmapPair {
  // Absent in a pair such as "<proper@x>", which then replaces or matches no name.
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::string_view rest;
};
// For "Ann <a@x> <b@y>" the first call gives Ann, a@x and the rest " <b@y>"; a second call on that
// rest gives b@y without a name. An empty "<>" passes only where the caller allows it, as for the
// commit's side.
std::optional<MailmapPair> mailmap_pair(std::string_view text, bool allow_empty_email) {
  const std::size_t open = text.find('<');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find('>', open + 1);
  if (close == std::string_view::npos || (!allow_empty_email && close == open + 1)) return std::nullopt;
  std::string_view name = text.substr(0, open);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
  MailmapPair pair{.email = std::string(text.substr(open + 1, close - open - 1)), .rest = text.substr(close + 1)};
  if (!name.empty()) pair.name = std::string(name);
  return pair;
}

// Each line as git reads it: "Proper <proper@x>", "<proper@x> <commit@x>", "Proper <proper@x>
// <commit@x>" or "Proper <proper@x> Commit <commit@x>"; the commit's side is the key.
void add_mailmap_lines(git_mailmap& mailmap, std::string_view text) {
  for (std::string_view line : support::split_lines(text)) {
    // Only a "#" in the first column makes a comment; after blanks it is read as part of a name.
    if (line.starts_with('#')) continue;
    const auto proper = mailmap_pair(line, false);
    if (!proper) continue;
    const auto commit = mailmap_pair(proper->rest, true);
    // A null pointer tells the library that the entry has no such part. The pointer borrows from
    // the optional passed in, which must outlive the call.
    const auto c_str = [](const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; };
    // With one pair the e-mail is the key and only the name is replaced: "Ann <A@X>" is stored
    // under a@x, and the commit keeps its own e-mail.
    if (!commit) {
      git_mailmap_add_entry(&mailmap, c_str(proper->name), nullptr, nullptr,
                            support::ascii_lowered(*proper->email).c_str());
      continue;
    }
    // An entry with a key name applies only to commits with both that name and that e-mail;
    // without one, the e-mail alone decides.
    const std::optional<std::string> key_name =
        commit->name ? std::optional<std::string>(support::ascii_lowered(*commit->name)) : std::nullopt;
    git_mailmap_add_entry(&mailmap, c_str(proper->name), c_str(proper->email), c_str(key_name),
                          support::ascii_lowered(*commit->email).c_str());
  }
}

}  // namespace

// Sources are added one after another, and an entry with the same key replaces the earlier one, so
// their order decides which wins. A source that cannot be read is skipped.
MailmapPtr load_mailmap(git_repository& repository) {
  git_mailmap* made = nullptr;
  if (git_mailmap_new(&made) < 0) return nullptr;
  MailmapPtr mailmap(made);
  // git's sources in git's order: the work tree's .mailmap, mailmap.blob (HEAD:.mailmap in a bare
  // repository), mailmap.file.
  const bool bare = git_repository_is_bare(&repository) != 0;
  if (!bare) {
    if (auto text = read_file_text(base_folder(repository) / ".mailmap")) add_mailmap_lines(*mailmap, *text);
  }
  auto snapshot = config_snapshot(repository);
  std::optional<std::string> blob = snapshot ? config_string(**snapshot, "mailmap.blob") : std::nullopt;
  // A configured mailmap.blob takes precedence over this default.
  if (!blob && bare) blob = "HEAD:.mailmap";
  if (blob) {
    git_object* found = nullptr;
    if (git_revparse_single(&found, &repository, blob->c_str()) == 0) {
      const ObjectPtr object(found);
      // The name may resolve to a tree or a commit, which holds no mailmap text.
      if (git_object_type(found) == GIT_OBJECT_BLOB) {
        const auto* content = reinterpret_cast<git_blob*>(found);
        // The view points into the blob, which `object` keeps alive until the lines are added.
        add_mailmap_lines(*mailmap, std::string_view(static_cast<const char*>(git_blob_rawcontent(content)),
                                                     static_cast<std::size_t>(git_blob_rawsize(content))));
      }
    }
  }
  if (snapshot) {
    LibraryBuffer path;
    // Read as a path rather than a plain string, so that a leading "~" is expanded.
    if (git_config_get_path(&path.value, snapshot->get(), "mailmap.file") == 0) {
      if (auto text = read_file_text(std::string(path.value.ptr, path.value.size))) add_mailmap_lines(*mailmap, *text);
    }
  }
  return mailmap;
}

// A null mailmap leaves the commit's own identity, and a header line that cannot be read gives two
// empty strings instead of an error.
std::pair<std::string, std::string> mailmap_identity(const git_mailmap* mailmap, const git_commit& commit,
                                                     const char* field) {
  LibraryBuffer line;
  if (git_commit_header_field(&line.value, &commit, field) < 0) return {};
  const Ident ident = split_ident(std::string_view(line.value.ptr, line.value.size));
  std::string name(ident.name), email(ident.email);
  if (mailmap != nullptr) {
    // The entries' keys are in lower case: git matches names and e-mails whatever their case.
    const std::string lower_name = support::ascii_lowered(name), lower_email = support::ascii_lowered(email);
    const char* real_name = nullptr;
    const char* real_email = nullptr;
    if (git_mailmap_resolve(&real_name, &real_email, mailmap, lower_name.c_str(), lower_email.c_str()) == 0) {
      // Addresses are compared, not texts: where no entry replaces a part, the library hands back
      // the very pointer it was given. Taking that would show the lowered copy, "ann" for a commit
      // by "Ann".
      if (real_name != nullptr && real_name != lower_name.c_str()) name = real_name;
      if (real_email != nullptr && real_email != lower_email.c_str()) email = real_email;
    }
  }
  return {support::decode_utf8_lossy(name), support::decode_utf8_lossy(email)};
}

std::string format_signature_time(std::string_view raw_time) {
  auto formatted = formatted_time(raw_time);
  return formatted ? std::move(*formatted) : std::string(raw_time);
}

std::expected<std::string, LibraryError> signature_date(const git_commit& commit, const char* field) {
  LibraryBuffer line;
  // Unlike mailmap_identity, a missing line is an error for the caller here.
  if (const int code = git_commit_header_field(&line.value, &commit, field); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  // "Name <e-mail> 1714566605 +0200": the time follows the e-mail's closing bracket.
  const std::string_view value(line.value.ptr, line.value.size);
  // The last bracket counts, so a stray ">" earlier in the line does not end up in the time.
  // Without a bracket the whole value is taken.
  const std::size_t bracket = value.rfind('>');
  const std::string_view raw_time =
      support::trim_white_space(bracket == std::string_view::npos ? value : value.substr(bracket + 1));
  // A time that did not parse comes back as raw bytes, hence the decoding.
  return support::decode_utf8_lossy(format_signature_time(raw_time));
}

// "Fix a\n\nBody\n" breaks at position 5, and the second break ends at 7: title "Fix a", body
// "Body\n". A single break does not split, so a title can span lines. The body is not trimmed.
CommitMessageParts split_commit_message(std::string_view message) {
  for (std::size_t position = 0; position < message.size(); ++position) {
    const std::size_t first = line_break_end(message, position);
    if (first == std::string_view::npos) continue;
    const std::size_t second = line_break_end(message, first);
    if (second == std::string_view::npos) continue;
    return {.title = std::string(support::trim_white_space(message.substr(0, position))),
            .body = std::string(message.substr(second))};
  }
  // Without a blank line the whole message is the title and the body stays empty.
  return {.title = std::string(support::trim_white_space(message))};
}

std::expected<std::optional<std::string>, LibraryError> signature_key_type(const git_commit& commit) {
  LibraryBuffer signature;
  const int code = git_commit_header_field(&signature.value, &commit, "gpgsig");
  // An unsigned commit is an ordinary answer, not a failure.
  if (code == GIT_ENOTFOUND) return std::nullopt;
  if (code < 0) return std::unexpected(last_library_error(code));
  constexpr std::string_view ssh_armour = "-----BEGIN SSH SIGNATURE-----";
  const std::string_view value(signature.value.ptr, signature.value.size);
  // The kind is told from the opening armour line alone: anything but SSH armour counts as "gpg",
  // and the signature is not verified.
  return std::string(value.starts_with(ssh_armour) ? "ssh" : "gpg");
}

}  // namespace pelmor::git::inprocess
