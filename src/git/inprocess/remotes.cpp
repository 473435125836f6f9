#include "remotes.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/url_password.h"
#include "library_error.h"
#include "library_handles.h"
#include "repository.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::inprocess {

namespace {

// The remotes' names and the url.<base>.insteadOf rewrites, from one pass over the configuration.
// The library's own remote listing and lookup match configuration names against patterns and, in
// this version, leak memory on every name that does not match.
struct RemoteConfiguration {
  std::set<std::string> names;                                // bytewise
  std::vector<std::pair<std::string, std::string>> rewrites;  // prefix, replacement
};

std::expected<RemoteConfiguration, LibraryError> read_remote_configuration(git_config& snapshot) {
  git_config_iterator* created = nullptr;
  if (const int code = git_config_iterator_new(&created, &snapshot); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const ConfigIteratorPtr iterator(created);
  RemoteConfiguration configuration;
  git_config_entry* entry = nullptr;
  int code = 0;
  while ((code = git_config_next(&entry, iterator.get())) == 0) {
    // "section.subsection.key": the subsection may hold dots, the key does not.
    const std::string_view name = entry->name;
    const std::size_t first = name.find('.');
    const std::size_t last = name.rfind('.');
    if (first == std::string_view::npos || first == last) continue;
    const std::string_view section = name.substr(0, first);
    const std::string subsection(name.substr(first + 1, last - first - 1));
    if (section == "remote") configuration.names.insert(subsection);
    if (section == "url" && name.substr(last + 1) == "insteadof" && entry->value != nullptr) {
      configuration.rewrites.emplace_back(entry->value, subsection);
    }
  }
  if (code != GIT_ITEROVER) return std::unexpected(last_library_error(code));
  return configuration;
}

// The URL as git rewrites it: the longest url.<base>.insteadOf prefix replaced by its base.
std::string rewritten(const std::string& url, const RemoteConfiguration& configuration) {
  const std::pair<std::string, std::string>* longest = nullptr;
  for (const auto& rewrite : configuration.rewrites) {
    if (url.starts_with(rewrite.first) && (longest == nullptr || rewrite.first.size() > longest->first.size())) {
      longest = &rewrite;
    }
  }
  return longest == nullptr ? url : longest->second + url.substr(longest->first.size());
}

std::optional<std::string> raw_string(git_config& snapshot, const std::string& key) {
  const char* value = nullptr;
  if (git_config_get_string(&value, &snapshot, key.c_str()) < 0 || value == nullptr) return std::nullopt;
  return std::string(value);
}

// The first of a key's values, in the order git reads its configuration files: a remote with two
// URLs fetches from the first.
std::optional<std::string> first_string(git_config& snapshot, const std::string& key) {
  std::optional<std::string> first;
  git_config_get_multivar_foreach(
      &snapshot, key.c_str(), nullptr,
      [](const git_config_entry* entry, void* found) {
        auto& value = *static_cast<std::optional<std::string>*>(found);
        if (!value && entry->value != nullptr) value = entry->value;
        return 0;
      },
      &first);
  return first;
}

std::expected<std::vector<RemoteInfo>, LibraryError> read_remotes(const RepoRequest& request) {
  auto repository = discover_repository(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto snapshot = config_snapshot(**repository);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  auto configuration = read_remote_configuration(**snapshot);
  if (!configuration) return std::unexpected(std::move(configuration.error()));
  std::vector<RemoteInfo> remotes;
  for (const auto& name : configuration->names) {
    std::optional<std::string> url = first_string(**snapshot, "remote." + name + ".url");
    if (url) {
      url = rewritten(*url, *configuration);
    } else {
      url = raw_string(**snapshot, "remote." + name + ".pushurl");
    }
    if (!url || url->empty()) continue;
    remotes.push_back(
        {.name = support::decode_utf8_lossy(name), .url = url_without_password(support::decode_utf8_lossy(*url))});
  }
  return remotes;
}

}  // namespace

std::expected<std::vector<RemoteInfo>, GitError> get_remotes(const RepoRequest& request,
                                                             const GitOperationHandler& command_line) {
  auto remotes = read_remotes(request);
  if (!remotes) return command_line.get_remotes(request);
  return std::move(*remotes);
}

}  // namespace pelmor::git::inprocess
