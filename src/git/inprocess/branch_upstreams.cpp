#include "branch_upstreams.h"

#include <array>
#include <limits>
#include <utility>

#include "library_handles.h"
#include "repository.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::inprocess {

namespace {

// A configuration entry's name split as git reads it: "branch.topic/a.b.merge" is the section
// "branch", the subsection "topic/a.b" and the key "merge". The library gives section and key in
// lower case, the subsection as written.
struct EntryName {
  std::string_view section;
  std::string_view subsection;
  std::string_view key;
};

std::optional<EntryName> split_entry_name(std::string_view name) {
  const std::size_t first = name.find('.');
  const std::size_t last = name.rfind('.');
  if (first == std::string_view::npos || last == first) return std::nullopt;
  return EntryName{.section = name.substr(0, first),
                   .subsection = name.substr(first + 1, last - first - 1),
                   .key = name.substr(last + 1)};
}

// Where `reference` matches the pattern `source` (one "*"): the part the star stands for.
std::optional<std::string_view> pattern_match(std::string_view source, std::string_view reference) {
  const std::size_t star = source.find('*');
  if (star == std::string_view::npos) return std::nullopt;
  const std::string_view prefix = source.substr(0, star);
  const std::string_view suffix = source.substr(star + 1);
  if (reference.size() < prefix.size() + suffix.size() || !reference.starts_with(prefix) ||
      !reference.ends_with(suffix)) {
    return std::nullopt;
  }
  return reference.substr(prefix.size(), reference.size() - prefix.size() - suffix.size());
}

bool reference_exists(git_repository& repository, const std::string& name) {
  git_oid ignored{};
  return git_reference_name_to_id(&ignored, &repository, name.c_str()) == 0;
}

// A merge value of a branch whose remote is ".": a full reference name as it is, a short one as
// git expands it (its rules for a short name, in order) when exactly one expansion exists.
std::string local_merge_reference(git_repository& repository, const std::string& merge) {
  if (merge.starts_with("refs/")) return merge;
  struct Rule {
    std::string_view prefix;
    std::string_view suffix;
  };
  constexpr std::array<Rule, 6> rules{{{"", ""},
                                       {"refs/", ""},
                                       {"refs/tags/", ""},
                                       {"refs/heads/", ""},
                                       {"refs/remotes/", ""},
                                       {"refs/remotes/", "/HEAD"}}};
  std::optional<std::string> found;
  int matches = 0;
  for (const Rule& rule : rules) {
    std::string candidate = std::string(rule.prefix) + merge + std::string(rule.suffix);
    if (!reference_exists(repository, candidate)) continue;
    ++matches;
    if (!found) found = std::move(candidate);
  }
  return matches == 1 ? *found : merge;
}

}  // namespace

std::optional<std::string> mapped_by_refspec(std::string_view refspec, std::string_view reference) {
  if (refspec.starts_with('+')) refspec.remove_prefix(1);
  // A negative refspec maps nothing, and git does not let it hide a branch's upstream.
  if (refspec.starts_with('^')) return std::nullopt;
  const std::size_t colon = refspec.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view source = refspec.substr(0, colon);
  const std::string_view destination = refspec.substr(colon + 1);
  if (destination.empty()) return std::nullopt;
  if (source.find('*') == std::string_view::npos) {
    if (source != reference) return std::nullopt;
    return std::string(destination);
  }
  const std::size_t star = destination.find('*');
  const auto matched = pattern_match(source, reference);
  if (!matched || star == std::string_view::npos) return std::nullopt;
  return std::string(destination.substr(0, star)) + std::string(*matched) + std::string(destination.substr(star + 1));
}

std::expected<UpstreamSettings, LibraryError> read_upstream_settings(git_repository& repository) {
  auto snapshot = config_snapshot(repository);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  // A plain iterator: the library's pattern iterators match each entry with a regular expression.
  git_config_iterator* created = nullptr;
  if (const int code = git_config_iterator_new(&created, snapshot->get()); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const ConfigIteratorPtr iterator(created);
  UpstreamSettings settings;
  // Git reads the files from the system's to the work tree's: a later remote wins, the first
  // merge value counts. Within one file the library lists entries in the file's order.
  struct Seen {
    int remote = std::numeric_limits<int>::min();
    int merge = std::numeric_limits<int>::max();
  };
  std::unordered_map<std::string, Seen> levels;
  std::vector<std::pair<git_config_level_t, std::pair<std::string, std::string>>> refspecs;
  git_config_entry* entry = nullptr;
  int code = 0;
  while ((code = git_config_next(&entry, iterator.get())) == 0) {
    if (entry->name == nullptr || entry->value == nullptr) continue;
    const auto name = split_entry_name(entry->name);
    if (!name) continue;
    if (name->section == "branch" && (name->key == "remote" || name->key == "merge")) {
      std::string branch(name->subsection);
      Seen& seen = levels[branch];
      UpstreamSettings::Branch& configured = settings.branches[std::move(branch)];
      if (name->key == "remote" && entry->level >= seen.remote) {
        configured.remote = entry->value;
        seen.remote = entry->level;
      } else if (name->key == "merge" && entry->level < seen.merge) {
        configured.merge = entry->value;
        seen.merge = entry->level;
      }
    } else if (name->section == "remote" && name->key == "fetch") {
      refspecs.push_back({entry->level, {std::string(name->subsection), entry->value}});
    }
  }
  if (code != GIT_ITEROVER) return std::unexpected(last_library_error(code));
  std::ranges::stable_sort(refspecs, {}, [](const auto& fetch) { return fetch.first; });
  for (auto& [level, fetch] : refspecs) settings.refspecs[std::move(fetch.first)].push_back(std::move(fetch.second));
  return settings;
}

std::optional<Upstream> branch_upstream(git_repository& repository, const UpstreamSettings& settings,
                                        std::string_view branch_reference) {
  const auto branch = settings.branches.find(std::string(short_reference_name(branch_reference)));
  if (branch == settings.branches.end() || !branch->second.remote || !branch->second.merge) return std::nullopt;
  const std::string& remote = *branch->second.remote;
  const std::string& merge = *branch->second.merge;
  std::string reference;
  if (remote == ".") {
    reference = local_merge_reference(repository, merge);
  } else {
    const auto refspecs = settings.refspecs.find(remote);
    if (refspecs == settings.refspecs.end()) return std::nullopt;
    for (const std::string& refspec : refspecs->second) {
      if (auto mapped = mapped_by_refspec(refspec, merge)) {
        reference = std::move(*mapped);
        break;
      }
    }
    if (reference.empty()) return std::nullopt;
  }
  Upstream upstream{.reference = support::decode_utf8_lossy(reference)};
  upstream.short_name = std::string(short_reference_name(upstream.reference));
  return upstream;
}

}  // namespace pelmor::git::inprocess
