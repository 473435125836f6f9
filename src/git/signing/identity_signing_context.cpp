#include "git/signing/identity_signing_context.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "git/cli/config_file_sections.h"
#include "git/cli/config_scope.h"
#include "git/git_runner.h"
#include "git/text_trim.h"
#include "support/bounded_file.h"
#include "support/config_folder.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::signing {

namespace {

namespace fs = std::filesystem;
using git::IdentityScope;

constexpr std::string_view format_key = "gpg.format\n";
constexpr std::string_view default_format = "openpgp";
// Far larger than any configuration file a person writes.
constexpr std::size_t config_file_limit = std::size_t{16} * 1024 * 1024;

std::unexpected<std::string> failed() { return std::unexpected(std::string(signing_context_failed_code)); }

// One value as `git config --list --null --show-origin --show-scope` gives it.
struct ListingEntry {
  std::string_view scope;
  std::string_view origin;
  std::string_view key_and_value;
};

bool is_format(std::string_view key_and_value) { return key_and_value.starts_with(format_key); }

std::vector<std::string_view> split_at_nul(std::string_view bytes, bool keep_empty) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t end = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, end);
    if (keep_empty || !piece.empty()) pieces.push_back(piece);
    if (end == std::string_view::npos) return pieces;
    bytes.remove_prefix(end + 1);
  }
}

fs::path canonical_or_as_is(const fs::path& path, const fs::path& folder) {
  const fs::path absolute = path.is_relative() ? folder / path : path;
  std::error_code error;
  fs::path canonical = fs::canonical(absolute, error);
  return error ? absolute : canonical;
}

// The files `git config --global` reads, in the order git reads them, as newer git's
// `git var GIT_CONFIG_GLOBAL` prints them; git 2.39 does not know that variable.
std::vector<std::string> global_file_candidates(const fs::path& folder, GitOutputRunner run) {
  if (auto printed = run(folder, {"var", "GIT_CONFIG_GLOBAL"}, {}); printed) {
    if (!support::is_valid_utf8(printed->stdout_bytes)) return {};
    std::vector<std::string> lines;
    std::string_view rest = printed->stdout_bytes;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      lines.emplace_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return lines;
  }
  if (auto configured = support::process_variable("GIT_CONFIG_GLOBAL")) return {std::move(*configured)};
  std::vector<std::string> candidates;
  if (auto config_home = support::user_config_folder(support::process_variable, std::nullopt))
    candidates.push_back((*config_home / "git" / "config").string());
  if (auto home = support::process_variable("HOME")) candidates.push_back((fs::path(*home) / ".gitconfig").string());
  return candidates;
}

// The scope's own file and the origins under which the listing shows its values.
struct TargetFile {
  std::set<std::string, std::less<>> origins;
  std::optional<fs::path> path;
};

std::expected<TargetFile, std::string> find_target_file(const fs::path& folder, IdentityScope scope,
                                                        bool value_requested, GitOutputRunner run) {
  const std::vector<int> accepted = scope == IdentityScope::global ? std::vector<int>{128} : std::vector<int>{};
  auto own = run(
      folder, {"config", std::string(git::scope_option(scope)), "--no-includes", "--null", "--show-origin", "--list"},
      accepted);
  if (!own) return failed();
  const std::vector<std::string_view> pieces = split_at_nul(own->stdout_bytes, false);
  TargetFile target;
  if (scope == IdentityScope::local) {
    for (std::size_t i = 0; i < pieces.size(); i += 2) target.origins.emplace(pieces[i]);
    if (!value_requested) return target;
    auto common = run(folder, {"rev-parse", "--path-format=absolute", "--git-common-dir"}, {});
    if (!common || !support::is_valid_utf8(common->stdout_bytes)) return failed();
    target.path = fs::path(std::string(git::trim_end(common->stdout_bytes))) / "config";
    return target;
  }

  const std::vector<std::string> candidates = global_file_candidates(folder, run);
  if (candidates.empty()) return failed();
  std::string chosen = candidates.back();
  for (const std::string& candidate : candidates) {
    std::error_code error;
    if (fs::symlink_status(canonical_or_as_is(candidate, folder), error).type() != fs::file_type::not_found && !error) {
      chosen = candidate;
    }
  }
  target.path = canonical_or_as_is(chosen, folder);
  constexpr std::string_view file_origin = "file:";
  for (std::size_t i = 0; i < pieces.size(); i += 2) {
    const std::string_view origin = pieces[i];
    if (origin.size() <= file_origin.size() || !origin.starts_with(file_origin)) continue;
    const std::string_view rest = origin.substr(file_origin.size());
    if (!support::is_valid_utf8(rest)) continue;
    if (canonical_or_as_is(fs::path(std::string(rest)), folder) == *target.path) target.origins.emplace(origin);
  }
  return target;
}

// The number of keys the file holds up to the end of its last plain [gpg] section, if it has one.
std::expected<std::optional<std::size_t>, std::string> keys_through_last_gpg_section(const fs::path& file) {
  std::string text;
  if (auto bytes = support::read_bounded_file(file, {.limit = config_file_limit, .follow_link = true}); bytes) {
    text = std::move(*bytes);
  } else if (bytes.error() != std::errc::no_such_file_or_directory) {
    return failed();
  }
  auto sections = git::parse_config_file_sections(text);
  if (!sections) return failed();
  std::size_t total = 0;
  std::optional<std::size_t> through_gpg;
  for (const git::ConfigFileSection& section : *sections) {
    total += section.key_count;
    if (section.name == "gpg" && !section.subsection) through_gpg = total;
  }
  return through_gpg;
}

}  // namespace

std::expected<GitOutput, std::string> git_output(const fs::path& folder, const git::GitArgumentList& arguments,
                                                 const std::vector<int>& accepted) {
  auto end = git::run_git_to_end({.kind = git::GitRunKind::read,
                                  .arguments = arguments,
                                  .working_directory = folder,
                                  .allowed_exit_codes = accepted,
                                  .output = git::GitOutputForm::bytes,
                                  .authentication_hint = false});
  if (!end) return failed();
  return GitOutput{.exit_code = end->exit_code, .stdout_bytes = std::move(end->output)};
}

std::expected<git::IdentitySigningContext, std::string> signing_context(
    const git::IdentitySigningContextRequest& request, GitOutputRunner run) {
  const IdentityScope scope = request.scope;
  auto folder = git::scope_working_folder(request.repo_path, scope);
  if (!folder) return failed();

  std::optional<std::string> requested;
  if (!request.clear_signing_format && request.signing_format) {
    const std::string_view trimmed = git::trim(*request.signing_format);
    if (!trimmed.empty()) requested = std::string(trimmed);
  }
  const bool pending = request.clear_signing_format || requested;

  TargetFile target;
  if (pending) {
    auto found = find_target_file(*folder, scope, requested.has_value(), run);
    if (!found) return std::unexpected(std::move(found.error()));
    target = std::move(*found);
  }

  auto listed = run(*folder, {"config", "--includes", "--null", "--show-origin", "--show-scope", "--list"}, {});
  if (!listed) return failed();
  const std::vector<std::string_view> pieces = split_at_nul(listed->stdout_bytes, true);
  std::vector<ListingEntry> entries;
  entries.reserve(pieces.size() / 3);
  for (std::size_t i = 0; i + 3 <= pieces.size(); i += 3) entries.push_back({pieces[i], pieces[i + 1], pieces[i + 2]});

  const std::string_view scope_name = scope == IdentityScope::global ? "global" : "local";
  const auto in_target = [&](const ListingEntry& entry) {
    return entry.scope == scope_name && target.origins.contains(entry.origin);
  };

  // Where the pending value is read: in place of the file's last own value, else after its last
  // plain [gpg] section, else after every value of the scopes the answer can come from.
  std::optional<std::size_t> anchor;
  std::optional<std::size_t> insertion;
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (in_target(entries[i]) && is_format(entries[i].key_and_value)) {
      anchor = i;
      break;
    }
  }
  if (!anchor && requested) {
    auto through_gpg = keys_through_last_gpg_section(*target.path);
    if (!through_gpg) return std::unexpected(std::move(through_gpg.error()));
    if (*through_gpg) {
      std::size_t seen = 0;
      for (std::size_t i = 0; i < entries.size() && !insertion; ++i) {
        if (in_target(entries[i]) && seen++ == **through_gpg) insertion = i;
      }
    }
  }
  if (entries.empty()) return git::IdentitySigningContext{.format = requested.value_or(std::string(default_format))};

  const auto scope_allowed = [scope](std::string_view name) {
    return name == "global" || name == "system" || (scope == IdentityScope::local && name == "local");
  };
  std::optional<std::string> current;
  if (!anchor) {
    for (std::size_t i = entries.size(); i-- > 0;) {
      if (scope_allowed(entries[i].scope)) {
        anchor = i;
        break;
      }
    }
    if (insertion) anchor.reset();
    if (!anchor && !insertion) current = requested;
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ListingEntry& entry = entries[i];
    if (scope == IdentityScope::global && entry.scope != "global" && entry.scope != "system") continue;
    if (insertion == i) current = requested;
    if (is_format(entry.key_and_value) && !(pending && in_target(entry))) {
      const std::string_view value = entry.key_and_value.substr(format_key.size());
      if (!support::is_valid_utf8(value)) return failed();
      current = std::string(value);
    }
    if (anchor == i && requested) current = requested;
  }
  return git::IdentitySigningContext{.format = current.value_or(std::string(default_format))};
}

}  // namespace pelmor::git::signing
