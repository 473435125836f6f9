#include "signature_kinds.h"

#include <charconv>
#include <optional>

#include "git/git_runner.h"
#include "git/record_fields.h"
#include "support/text_lines.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace {

constexpr std::string_view commit_line = "commit ";
constexpr std::string_view signature_header = "gpgsig ";
constexpr std::string_view ssh_armour = "-----BEGIN SSH SIGNATURE-----";

// The kind that a signature header's first line tells.
std::string kind_of_signature(std::string_view header_line) {
  return header_line.substr(signature_header.size()).starts_with(ssh_armour) ? "ssh" : "gpg";
}

// The kind of the first signature header before the message.
std::optional<std::string> kind_of_commit(std::string_view object) {
  std::string_view headers = object.substr(0, object.find("\n\n"));
  while (!headers.empty()) {
    const std::size_t end = headers.find('\n');
    const std::string_view line = headers.substr(0, end);
    if (line.starts_with(signature_header)) return kind_of_signature(line);
    if (end == std::string_view::npos) break;
    headers.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// Reads cat-file --batch output: "<id> <type> <size>\n<contents>\n" per object, "<name> missing\n"
// for an object that is not there.
std::optional<std::unordered_map<std::string, std::string>> read_batch(std::string_view output) {
  std::unordered_map<std::string, std::string> kinds;
  while (!output.empty()) {
    const std::size_t header_end = output.find('\n');
    if (header_end == std::string_view::npos) return std::nullopt;
    const std::string_view header = output.substr(0, header_end);
    if (!support::is_valid_utf8(header)) return std::nullopt;
    output.remove_prefix(header_end + 1);
    if (header.ends_with(" missing")) continue;
    const std::vector<std::string_view> words = split_words(header);
    if (words.size() < 3) return std::nullopt;
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(words[2].data(), words[2].data() + words[2].size(), size);
    if (error != std::errc() || end != words[2].data() + words[2].size()) return std::nullopt;
    if (output.size() < size) return std::nullopt;
    if (words[1] == "commit") {
      if (auto kind = kind_of_commit(output.substr(0, size))) kinds.emplace(words[0], std::move(*kind));
    }
    output.remove_prefix(size);
    if (output.starts_with('\n')) output.remove_prefix(1);
  }
  return kinds;
}

}  // namespace

std::unordered_map<std::string, std::string> commit_signature_kinds(const std::filesystem::path& repository,
                                                                    const std::vector<std::string>& commit_ids) {
  if (commit_ids.empty()) return {};
  std::string ids;
  for (const std::string& id : commit_ids) ids += id + "\n";
  // The runner writes the ids while it reads the objects, so a page far larger than a pipe's
  // buffer cannot block either side.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"cat-file", "--batch"},
                         .working_directory = repository,
                         .standard_input = std::move(ids),
                         .output = GitOutputForm::bytes});
  if (!output) return {};
  return read_batch(*output).value_or(std::unordered_map<std::string, std::string>{});
}

GitArgumentList raw_log_arguments(const GitArgumentList& bounds) {
  // No labels, no colours and no checked signatures, whatever the configuration says.
  GitArgumentList args = {"log", "--pretty=raw", "--no-decorate", "--no-color", "--no-show-signature"};
  args.insert(args.end(), bounds.begin(), bounds.end());
  return args;
}

std::unordered_map<std::string, std::string> signature_kinds_from_raw_log(std::string_view output) {
  RawLogSignatures signatures;
  for (const std::string_view line : support::split_lines(output)) signatures.add_line(line);
  return std::move(signatures).kinds();
}

void RawLogSignatures::add_line(std::string_view line) {
  // Each commit: "commit <id>", its headers (a continued header's lines start with a space), an
  // empty line, and its message with every line indented, so only a header starts a line with a
  // header's name.
  if (unreadable_) return;
  if (line.starts_with(commit_line)) {
    const std::string_view commit = line.substr(commit_line.size());
    if (!is_object_id(commit)) {
      unreadable_ = true;
      return;
    }
    commit_ = commit;
    in_headers_ = true;
  } else if (line.empty()) {
    in_headers_ = false;
  } else if (in_headers_ && line.starts_with(signature_header)) {
    kinds_.emplace(commit_, kind_of_signature(line));  // the first one tells
  }
}

std::unordered_map<std::string, std::string> RawLogSignatures::kinds() && {
  if (unreadable_) return {};
  return std::move(kinds_);
}

}  // namespace pelmor::git
