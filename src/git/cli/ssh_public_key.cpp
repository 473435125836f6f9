#include "ssh_public_key.h"

#include <algorithm>
#include <array>

#include "git/record_fields.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace {

constexpr std::array<std::string_view, 4> key_type_prefixes = {"ssh-", "sk-ssh-", "ecdsa-", "sk-ecdsa-"};
constexpr std::string_view literal_key_prefix = "key::";

bool is_key_type(std::string_view word) {
  return word.size() >= 4 &&
         std::ranges::any_of(key_type_prefixes, [word](std::string_view prefix) { return word.starts_with(prefix); });
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> public_key_identity(std::string_view text) {
  const std::vector<std::string_view> words = split_words(text);
  if (words.size() < 2 || !is_key_type(words[0])) return std::nullopt;
  return std::pair{words[0], words[1]};
}

std::optional<std::string> normalise_ssh_public_key(std::string_view text) {
  std::string_view key = trim(text);
  if (key.starts_with(literal_key_prefix)) key = trim(key.substr(literal_key_prefix.size()));
  if (!public_key_identity(key)) return std::nullopt;
  return std::string(key);
}

bool allowed_signers_contains_key(std::string_view file_content, std::string_view public_key_line) {
  const auto identity = public_key_identity(public_key_line);
  if (!identity) return false;
  while (!file_content.empty()) {
    const std::size_t end = file_content.find('\n');
    const std::string_view line = trim(file_content.substr(0, end));
    if (!line.empty() && !line.starts_with('#')) {
      const std::vector<std::string_view> words = split_words(line);
      if (words.size() >= 3 && words[1] == identity->first && words[2] == identity->second) return true;
    }
    if (end == std::string_view::npos) break;
    file_content.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace pelmor::git
