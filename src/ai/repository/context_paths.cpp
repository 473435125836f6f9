/*
 * Decides which changes may enter an AI context, working on the text of their paths alone, without
 * touching the disk. split_context_paths asks is_sensitive_path and excluded_path about each path
 * of a change and moves the whole change to one list or the other. Both tests turn backslashes
 * into slashes first, but only the built-in sensitive names are compared in lower case.
 */
#include "ai/repository/context_paths.h"

#include <algorithm>
#include <array>

#include "support/ascii_characters.h"
#include "support/white_space.h"

namespace pelmor::ai {

namespace {

// Compared with the lowered file name as a whole, so an entry here or in the lists below must be
// lower case or it never matches.
constexpr std::array sensitive_names = {
    ".env",
    ".boto",
    ".npmrc",
    ".netrc",
    ".s3cfg",
    ".token",
    ".pypirc",
    ".pgpass",
    ".my.cnf",
    ".k5login",
    ".azurerc",
    ".htpasswd",
    ".dockercfg",
    "kubeconfig",
    ".kubeconfig",
    "credentials",
    "secrets.yml",
    "secrets.yaml",
    "secrets.json",
    "git-credentials",
    "pg_service.conf",
    ".git-credentials",
    "credentials.toml",
    "credentials.json",
    ".terraform.lock.hcl",
};
constexpr std::array sensitive_folders = {".ssh", ".aws", ".kube", ".gnupg", ".docker"};
// Tested against the start of the file name: ".env." catches ".env.local", and "id_rsa" also
// catches "id_rsa.pub".
constexpr std::array sensitive_prefixes = {".env.", "id_rsa", "id_ed25519", "connectionstrings."};
// The longer endings are needed beside the short ones: "prod.tfvars.json" does not end with
// ".tfvars".
constexpr std::array sensitive_suffixes = {
    ".pem",        ".key",    ".p12",         ".pfx",     ".keytab",
    ".age",        ".pgp",    ".gpg",         ".jks",     ".keystore",
    ".truststore", ".tfvars", ".tfvars.json", ".tfstate", ".tfstate.backup",
    ".token",
};

std::string with_slashes(std::string_view text) {
  std::string out(text);
  std::ranges::replace(out, '\\', '/');
  return out;
}

// The single-backtrack wildcard match: after a mismatch past a '*', that '*' takes one more byte.
// A '*' of the pattern is always the wildcard, also where the path holds a '*' of its own: taken
// as that literal byte, it would no longer match the rest of the path.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Pattern "*ab" on "aab": the '*' first takes nothing, "a" matches, then 'b' meets the
      // second 'a'. The '*' now takes one byte, matching resumes at byte 1, and "ab" fits.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing '*'s may match nothing; any other rest of the pattern means the path ended too early.
  return p == pattern.size();
}

}  // namespace

bool is_sensitive_path(std::string_view path) {
  const std::string folded = support::ascii_lowered(with_slashes(path));
  const std::string_view text(folded);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string_view name = text.substr(text.rfind('/') + 1);
  const auto equals = [](std::string_view value) { return [value](std::string_view item) { return item == value; }; };
  if (std::ranges::any_of(sensitive_names, equals(name))) return true;
  if (std::ranges::any_of(sensitive_prefixes, [name](std::string_view prefix) { return name.starts_with(prefix); })) {
    return true;
  }
  if (std::ranges::any_of(sensitive_suffixes, [name](std::string_view suffix) { return name.ends_with(suffix); })) {
    return true;
  }
  // Every segment is compared, the last one too, so "home/.ssh/config" is caught at its second
  // segment and a path ending in ".ssh" at its last.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('/', start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (std::ranges::any_of(sensitive_folders, equals(piece))) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

bool excluded_path(std::string_view path, const std::vector<std::string>& patterns) {
  const std::string text = with_slashes(path);
  return std::ranges::any_of(patterns, [&text](const std::string& pattern) {
    const std::string_view trimmed = support::trim_white_space(pattern);
    return !trimmed.empty() && wildcard_match(with_slashes(trimmed), text);
  });
}

ContextPaths split_context_paths(std::vector<ChangedPath> changes, const std::vector<std::string>& patterns) {
  ContextPaths split;
  for (auto& change : changes) {
    // One hit is enough: a rename from ".env" to "sample.txt" is excluded with both its paths.
    const bool excluded = std::ranges::any_of(change.paths, [&patterns](const std::string& path) {
      return is_sensitive_path(path) || excluded_path(path, patterns);
    });
    (excluded ? split.excluded : split.included).push_back(std::move(change));
  }
  return split;
}

std::string normalise_repository_path(std::string_view path) {
  std::string out;
  bool first = true;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view segment = path.substr(start, end == std::string_view::npos ? end : end - start);
    // The first segment is kept whatever it is, which is how a leading "./" or "/" survives:
    // "/a//b/" has the segments "", "a", "", "b", "" and becomes "/a/b".
    if (first || (!segment.empty() && segment != ".")) {
      if (!first) out += '/';
      out += segment;
    }
    first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // "/" alone, whose only segments were empty, keeps its root.
  if (path.starts_with('/') && !out.starts_with('/')) out.insert(0, "/");
  return out;
}

}  // namespace pelmor::ai
