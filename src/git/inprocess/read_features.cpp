/*
 * Checks a repository's configuration against a table of key patterns and reports a key that the
 * table does not cover. unlisted_feature opens the repository and its configuration and passes the
 * latter to unlisted_configuration_key, which walks the entries and asks feature_matches about
 * each one, pattern by pattern, until a key fits none. That key is the answer, and no value means
 * that no such key was met. The two tables are constant and are handed out as views.
 */
#include "read_features.h"

#include <algorithm>

#include "repository.h"
#include "support/ascii_characters.h"

namespace pelmor::git::inprocess {

namespace {

// In the order git's documentation groups them; a section's wildcard comes after its own keys.
constexpr ConfigurationFeature features[] = {
    // The repository's format, the extensions the library opens and git reads alike.
    {"core.repositoryformatversion", true},
    {"core.bare", true},
    {"core.worktree", true},
    {"extensions.objectformat", true},
    {"extensions.noop", true},
    {"extensions.preciousobjects", false},
    {"extensions.partialclone", false},
    // The work tree's status; files a filter driver cleans are compared by git.
    {"core.filemode", true},
    {"core.symlinks", true},
    {"core.ignorecase", true},
    {"core.trustctime", true},
    {"core.autocrlf", true},
    {"core.eol", true},
    {"core.excludesfile", true},
    {"core.attributesfile", true},
    {"core.bigfilethreshold", true},
    {"core.sparsecheckout", true},
    {"core.sparsecheckoutcone", true},
    {"status.showuntrackedfiles", true},
    {"status.renames", true},
    {"diff.renames", true},
    {"diff.*.binary", true},
    {"filter.*", true},
    {"core.safecrlf", false},
    {"core.untrackedcache", false},
    {"core.splitindex", false},
    {"core.precomposeunicode", false},
    {"core.logallrefupdates", false},
    {"core.quotepath", false},
    {"core.editor", false},
    {"core.pager", false},
    {"core.askpass", false},
    {"core.sshcommand", false},
    {"core.hookspath", false},
    {"core.fsyncobjectfiles", false},
    {"core.compression", false},
    {"core.whitespace", false},
    {"core.warnambiguousrefs", false},
    {"status.relativepaths", false},
    {"status.short", false},
    {"status.branch", false},
    {"status.showstash", false},
    {"status.submodulesummary", false},
    {"status.aheadbehind", false},
    {"index.version", false},
    {"feature.manyfiles", false},
    {"diff.tool", true},
    {"diff.*.textconv", false},
    {"diff.*.command", false},
    {"diff.algorithm", false},
    {"diff.context", false},
    {"diff.noprefix", false},
    {"diff.mnemonicprefix", false},
    {"diff.colormoved", false},
    {"diff.submodule", false},
    {"diff.external", false},
    {"diff.guitool", false},
    // History, one commit's details and the references: replaced objects, mailmap sources, the
    // remotes and the branches' upstreams.
    {"core.usereplacerefs", true},
    {"mailmap.file", true},
    {"mailmap.blob", true},
    {"remote.*.url", true},
    {"remote.*.pushurl", true},
    {"remote.*.fetch", true},
    {"remote.*", false},
    {"branch.*.remote", true},
    {"branch.*.merge", true},
    {"branch.*", false},
    {"url.*.insteadof", true},
    {"url.*.pushinsteadof", false},
    // Asked of git with a fixed format and encoding, or part of no read.
    {"i18n.commitencoding", false},
    {"i18n.logoutputencoding", false},
    {"log.showsignature", false},
    {"log.date", false},
    {"log.decorate", false},
    {"log.abbrevcommit", false},
    {"log.follow", false},
    {"log.showroot", false},
    {"tag.sort", false},
    {"tag.gpgsign", false},
    {"tag.forcesignannotated", false},
    {"submodule.*.url", false},
    {"submodule.*.active", false},
    {"submodule.*.update", false},
    {"submodule.*.branch", false},
    {"submodule.active", false},
    {"submodule.recurse", false},
    {"protocol.*", false},
    {"user.*", false},
    {"author.*", false},
    {"committer.*", false},
    {"alias.*", false},
    {"color.*", false},
    {"credential.*", false},
    {"http.*", false},
    {"gpg.*", false},
    {"commit.*", false},
    {"push.*", false},
    {"pull.*", false},
    {"fetch.*", false},
    {"merge.*", false},
    {"rebase.*", false},
    {"init.*", false},
    {"gc.*", false},
    {"pack.*", false},
    {"receive.*", false},
    {"uploadpack.*", false},
    // Which repositories are opened at all, as git decides it.
    {"safe.directory", true},
    {"safe.*", false},
    {"maintenance.*", false},
    {"advice.*", false},
    {"sequence.*", false},
    {"difftool.*", false},
    {"mergetool.*", false},
    {"rerere.*", false},
    {"stash.*", false},
    {"format.*", false},
    {"sendemail.*", false},
    {"am.*", false},
    {"apply.*", false},
    {"clone.*", false},
    {"checkout.*", false},
    {"transfer.*", false},
    {"lfs.*", false},
    {"help.*", false},
    {"web.*", false},
    {"gui.*", false},
    {"column.*", false},
    {"pager.*", false},
    {"interactive.*", false},
    {"blame.*", false},
    {"grep.*", false},
    {"notes.*", false},
    {"worktree.*", false},
    {"bundle.*", false},
    {"trace2.*", false},
    {"ssh.*", false},
    {"add.*", false},
    {"reset.*", false},
    {"repack.*", false},
    {"fsck.*", false},
    {"pelmor.*", false},
    // The library follows includes as git does.
    {"include.path", true},
    {"includeif.*.path", true},
};

// An entry ending in a slash is a folder, such as rebase-merge/; the others are single files. The
// matching of configuration keys does not consult this list.
constexpr std::string_view files[] = {
    "config",        "HEAD",          "index",         "packed-refs",
    "shallow",       "info/grafts",   "info/exclude",  "info/attributes",
    "refs/replace/", "MERGE_HEAD",    "MERGE_MSG",     "CHERRY_PICK_HEAD",
    "REVERT_HEAD",   "rebase-merge/", "rebase-apply/", "sequencer/todo",
};

// Section and key compare without case; a subsection as it is.
bool same_word(std::string_view left, std::string_view right) {
  return support::equals_ignoring_ascii_case(left, right);
}

}  // namespace

// The span points into the constant table, which lives as long as the program, so a caller may
// keep it and the pattern views inside it.
std::span<const ConfigurationFeature> configuration_features() { return features; }

std::span<const std::string_view> state_files() { return files; }

// A pattern has one of three forms, tried from the widest to the narrowest: section.*,
// section.*.key and section.key. A key's subsection is skipped, never compared, so a pattern that
// spells one out, as a.b.c would, matches nothing and must not be added to the table.
bool feature_matches(std::string_view pattern, std::string_view key) {
  const std::size_t pattern_dot = pattern.find('.');
  const std::size_t key_dot = key.find('.');
  // Without a dot there is no section to compare. The substr calls further down also rely on this
  // test: npos + 1 wraps to 0, which would take the whole name as its own rest.
  if (pattern_dot == std::string_view::npos || key_dot == std::string_view::npos) return false;
  if (!same_word(pattern.substr(0, pattern_dot), key.substr(0, key_dot))) return false;
  const std::string_view pattern_rest = pattern.substr(pattern_dot + 1);
  const std::string_view key_rest = key.substr(key_dot + 1);
  // The rest of the key is not looked at, so filter.* covers filter.lfs.clean, with its
  // subsection, just as user.* covers user.name.
  if (pattern_rest == "*") return true;
  // The key is after the last dot: a subsection may hold dots of its own.
  const std::size_t key_last = key_rest.rfind('.');
  // For branch.*.remote and the key branch.release/1.2.remote, the key's rest is
  // release/1.2.remote; its last dot leaves remote, which equals the pattern's text after "*.".
  // The npos test has to come first: diff.binary has no subsection, so diff.*.binary must not
  // match it.
  if (pattern_rest.starts_with("*.")) {
    return key_last != std::string_view::npos && same_word(pattern_rest.substr(2), key_rest.substr(key_last + 1));
  }
  // A plain pattern names only a key that sits directly in its section: diff.tool matches
  // diff.tool but not diff.x.tool, whose rest still holds a dot.
  return key_last == std::string_view::npos && same_word(pattern_rest, key_rest);
}

std::optional<std::string> unlisted_feature(std::string_view repo_path) {
  auto repository = discover_repository(repo_path);
  if (!repository) return std::nullopt;  // the reader reports what it cannot open
  auto snapshot = config_snapshot(**repository);
  if (!snapshot) return std::nullopt;
  // The returned key is a string of its own, so it outlives the repository and the snapshot held
  // here.
  return unlisted_configuration_key(**snapshot);
}

// Which key is reported, when several are unlisted, depends on the order in which the library
// iterates; callers can rely on its being unlisted, not on its place in a file.
std::optional<std::string> unlisted_configuration_key(git_config& snapshot) {
  git_config_iterator* iterator = nullptr;
  if (git_config_iterator_new(&iterator, &snapshot) < 0) return std::nullopt;
  std::optional<std::string> unlisted;
  git_config_entry* entry = nullptr;
  while (!unlisted && git_config_next(&entry, iterator) == 0) {
    // The entry and its name belong to the iterator and last only until the next step or the free,
    // so an unlisted key is copied before either happens.
    const std::string_view key = entry->name;
    // One fitting pattern is enough, so neither the table's order nor read_here counts here:
    // remote.origin.url fits both remote.*.url and remote.*. A section without a wildcard, such as
    // core, has to list its keys one by one, and a key missing there is reported.
    if (std::ranges::none_of(features, [&](const ConfigurationFeature& f) { return feature_matches(f.pattern, key); }))
      unlisted = std::string(key);
  }
  git_config_iterator_free(iterator);
  return unlisted;
}

}  // namespace pelmor::git::inprocess
