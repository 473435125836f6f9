/*
 * Decides whether a local copy's source, destination and branch can be used, and turns paths into
 * the absolute form in which they are compared. The validators return an empty success or the
 * first error they meet. The overlap check builds on resolve_source_path and
 * canonical_destination_path, and the complete repository check chains the others before adding
 * its own. The answers describe the file system at the moment of the call and reserve nothing, so
 * a later step can still find it changed.
 */
#include "git/local_copy/request_checks.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "support/control_characters.h"
#include "support/system_error_text.h"
#include "support/temporary_directory.h"
#include "support/url.h"
#include "support/white_space.h"

namespace pelmor::git::local_copy {

namespace fs = std::filesystem;
using git::LocalCopyErrorCode;

namespace {

// realpath allocates its result with malloc when given no buffer, so it must be released with free
// and not with delete.
struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }
};

// realpath(3): the absolute form with every link resolved, or the errno.
std::expected<fs::path, int> resolve_real_path(const fs::path& path) {
  std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return std::unexpected(errno);
  return fs::path(resolved.get());
}

// A link whose target is missing counts as not existing, because the status is that of the target.
bool exists_following_links(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::status(path, error));
}

// Whether `inner` is `outer` or lies below it, by whole components.
bool starts_with_components(const fs::path& inner, const fs::path& outer) {
  // "/a/b/c" lies within "/a/b", but "/a/bc" does not: its third component "bc" differs from "b",
  // where a comparison of plain text would have matched. The paths are not normalised here, so
  // callers pass resolved ones.
  auto a = inner.begin();
  for (auto b = outer.begin(); b != outer.end(); ++b, ++a) {
    if (b->empty() && std::next(b) == outer.end()) break;  // a trailing separator
    if (a == inner.end() || *a != *b) return false;
  }
  return true;
}

}  // namespace

// "/work/copy" gives "/work", and a bare "copy" gives ".", because an empty path could not be
// resolved by realpath.
fs::path destination_base_folder(std::string_view destination) {
  const fs::path parent = fs::path(destination).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

std::expected<std::optional<std::string>, git::LocalCopyError> normalise_local_copy_branch(
    const std::optional<std::string>& branch) {
  if (!branch) return std::nullopt;
  const std::string_view trimmed = support::trim_white_space(*branch);
  if (trimmed.empty()) return std::nullopt;
  // Refused before git is started, which could otherwise read the name as an option.
  if (trimmed.starts_with('-')) return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_branch));
  // Outside any repository, so that "@{-1}" is not expanded to the branch checked out before.
  auto checked = run_copy_git({"check-ref-format", "--branch", std::string(trimmed)}, support::temporary_directory());
  // Here git gave no answer, so its message goes along as detail; a name that git itself refused
  // is reported below without one.
  if (!checked) {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_branch, std::nullopt, checked.error().message));
  }
  if (!checked->succeeded()) return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_branch));
  // The result is the trimmed input and not what git printed.
  return std::string(trimmed);
}

LocalCopyStep validate_local_copy_source(std::string_view source) {
  // A leading '-' could be taken for an option on a command line. A path that really starts that
  // way can be given as "./-name".
  if (source.empty() || source.starts_with('-') || support::contains_control_character(source)) {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_source));
  }
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(source), error);
  if (error || !fs::exists(status) || fs::is_directory(status)) return {};
  return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_source, fs::path(source)));
}

LocalCopyStep validate_destination_path(std::string_view destination) {
  if (destination.empty()) return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_destination));
  // The copy empties or fills the folder a link points to, while the confirmation names the link:
  // the user is asked to name that folder itself. A final "/" would have the link followed.
  std::string_view own_name = destination;
  while (own_name.size() > 1 && own_name.ends_with('/')) own_name.remove_suffix(1);
  // For "/work/link/" the name checked is "/work/link", while a lone "/" keeps its one character.
  std::error_code error;
  // symlink_status looks at the link itself. The check must precede the status call below, which
  // follows links and would accept a link to a folder.
  if (fs::is_symlink(fs::symlink_status(fs::path(own_name), error))) {
    const fs::path target = fs::read_symlink(fs::path(own_name), error);
    return std::unexpected(local_copy_error(
        LocalCopyErrorCode::invalid_destination, fs::path(destination),
        "The destination is a symbolic link to " + lossy_path_text(target) + "; choose the folder itself"));
  }
  const fs::file_status status = fs::status(fs::path(destination), error);
  // A missing destination is accepted here; whether its parent can be resolved is settled by the
  // next step.
  if (!error && fs::exists(status) && !fs::is_directory(status)) {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_destination, fs::path(destination)));
  }
  // Only the error matters: the path is dropped, and callers that need it resolve it again.
  auto canonical = canonical_destination_path(destination);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  return {};
}

// With "/work" as the current folder and "out" existing in it, a new "out/copy" becomes
// "/work/out/copy". The parent must exist, as realpath fails on a missing path.
std::expected<fs::path, git::LocalCopyError> canonical_destination_path(std::string_view destination) {
  const fs::path path(destination);
  if (exists_following_links(path)) {
    auto resolved = resolve_real_path(path);
    if (!resolved) {
      return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_destination, path,
                                              support::system_error_text(resolved.error())));
    }
    return std::move(*resolved);
  }
  const fs::path parent = destination_base_folder(destination);
  auto resolved_parent = resolve_real_path(parent);
  if (!resolved_parent) {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_destination, parent,
                                            support::system_error_text(resolved_parent.error())));
  }
  const fs::path name = path.filename();
  // None of these can be the name of a new entry in the parent.
  if (name.empty() || name == "." || name == "..") {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_destination, path));
  }
  return *resolved_parent / name;
}

std::optional<fs::path> resolve_source_path(std::string_view source) {
  constexpr std::string_view scheme = "file://";
  fs::path candidate;
  if (source.starts_with(scheme)) {
    std::string_view rest = source.substr(scheme.size());
    constexpr std::string_view localhost = "localhost";
    // Also cuts the start of a longer host: "localhostile/x" leaves "ile/x", which the next test
    // rejects for lacking the leading '/'.
    if (rest.starts_with(localhost)) rest.remove_prefix(localhost.size());
    if (!rest.starts_with('/')) return std::nullopt;  // a host of its own: not this machine
    candidate = support::percent_decoded(rest);
  } else {
    candidate = fs::path(source);
  }
  std::error_code error;
  // A path to a file gives none as well, just like a missing one.
  if (!fs::is_directory(fs::status(candidate, error))) return std::nullopt;
  return candidate;
}

LocalCopyStep validate_source_destination_overlap(std::string_view source, std::string_view destination) {
  const auto resolved = resolve_source_path(source);
  // A source that is not a local folder cannot contain the destination or lie inside it.
  if (!resolved) return {};
  auto source_absolute = resolve_real_path(*resolved);
  if (!source_absolute) {
    // The folder vanished after resolve_source_path saw it, so it is treated like a source that
    // was never local.
    if (source_absolute.error() == ENOENT) return {};
    return std::unexpected(local_copy_error(LocalCopyErrorCode::invalid_source, resolved,
                                            support::system_error_text(source_absolute.error())));
  }
  auto destination_absolute = canonical_destination_path(destination);
  if (!destination_absolute) return std::unexpected(std::move(destination_absolute.error()));
  // Both directions are needed: a copy into "/work/repo/out" would land inside its source
  // "/work/repo", and one into "/work" would replace the folder that holds it. Links are already
  // resolved, so a detour through one is caught too, while "/work/repo-copy" passes.
  if (starts_with_components(*destination_absolute, *source_absolute) ||
      starts_with_components(*source_absolute, *destination_absolute)) {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::overlapping_paths, fs::path(destination)));
  }
  return {};
}

LocalCopyStep validate_complete_repository_copy_request(std::string_view source, std::string_view destination) {
  if (auto checked = validate_local_copy_source(source); !checked) return checked;
  if (auto checked = validate_destination_path(destination); !checked) return checked;
  if (auto checked = validate_source_destination_overlap(source, destination); !checked) return checked;
  std::error_code error;
  // Even an empty folder is refused here, although validate_destination_path accepts it.
  if (fs::exists(fs::status(fs::path(destination), error))) {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::destination_exists, fs::path(destination)));
  }
  return {};
}

}  // namespace pelmor::git::local_copy
