#include "signature_kinds.h"

#include <charconv>
#include <optional>

#include "git/git_runner.h"
#include "git/record_fields.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace {

constexpr std::string_view signature_header = "gpgsig ";
constexpr std::string_view ssh_armour = "-----BEGIN SSH SIGNATURE-----";

// The kind of the first signature header before the message.
std::optional<std::string> kind_of_commit(std::string_view object) {
  std::string_view headers = object.substr(0, object.find("\n\n"));
  while (!headers.empty()) {
    const std::size_t end = headers.find('\n');
    const std::string_view line = headers.substr(0, end);
    if (line.starts_with(signature_header)) {
      return line.substr(signature_header.size()).starts_with(ssh_armour) ? "ssh" : "gpg";
    }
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
  auto output = run_git({.arguments = {"cat-file", "--batch"},
                         .working_directory = repository,
                         .standard_input = std::move(ids),
                         .output = GitOutputForm::bytes});
  if (!output) return {};
  return read_batch(*output).value_or(std::unordered_map<std::string, std::string>{});
}

}  // namespace pelmor::git
