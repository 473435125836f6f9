#include "repository.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "git/file_reads.h"
#include "git/git_runner.h"
#include "support/ascii_characters.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

// The library writes folders with a trailing "/"; the replies do not.
fs::path folder_of(const char* text) {
  std::string folder = text == nullptr ? std::string() : std::string(text);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return fs::path(folder);
}

// The library's refusal of a repository that another user owns: its own check, or the look-up of
// "safe.directory" that the check fails on, whose words say nothing of ownership.
bool is_ownership_refusal(const LibraryError& error) {
  return error.code == GIT_EOWNER || error.message.find("safe.directory") != std::string::npos;
}

// git decides whether it opens the folder, and its refusal ("detected dubious ownership", with the
// way out) is what the user reads; a folder git opens keeps the library's refusal.
LibraryError as_git_refuses(const LibraryError& failure, const std::string& path) {
  const auto opened =
      run_git({.kind = GitRunKind::read, .arguments = {"rev-parse", "--git-dir"}, .working_directory = path});
  if (opened) return failure;
  const auto* refused = std::get_if<GitError::CommandFailed>(&opened.error().value);
  if (refused == nullptr || refused->stderr_text.empty()) return failure;
  return {.code = GIT_EOWNER, .error_class = GIT_ERROR_REPOSITORY, .message = refused->stderr_text};
}

}  // namespace

void initialise_repository_library() {
  // Never shut down: other threads may still be reading when the process ends.
  static const int initialised = [] {
    const int count = git_libgit2_init();
    // Objects are trusted as git itself trusts them: it checks an object's hash when the object
    // arrives, not at every read. The library's check hashed every commit a history walk parses,
    // an eighth of a page's time.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    return count;
  }();
  (void)initialised;
}

std::expected<RepositoryPtr, LibraryError> discover_repository(std::string_view repo_path) {
  initialise_repository_library();
  const std::string path(support::trim_white_space(repo_path));
  // The library takes C strings: a NUL would silently name another, shorter path.
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(invalid_library_input("the repository path contains a NUL byte"));
  }
  git_repository* opened = nullptr;
  if (const int code = git_repository_open_ext(&opened, path.c_str(), 0, nullptr); code < 0) {
    const LibraryError failure = last_library_error(code);
    if (is_ownership_refusal(failure)) return std::unexpected(as_git_refuses(failure, path));
    return std::unexpected(failure);
  }
  return RepositoryPtr(opened);
}

bool is_unreadable_format(const LibraryError& error) {
  return error.message.find("unsupported extension name") != std::string::npos ||
         error.message.find("unsupported repository version") != std::string::npos;
}

std::expected<void, GitError> check_repository(std::string_view repo_path) {
  auto repository = discover_repository(repo_path);
  // git reads what the library cannot open for its format: the request goes on to it.
  if (!repository && !is_unreadable_format(repository.error())) return std::unexpected(gix_error(repository.error()));
  return {};
}

fs::path base_folder(git_repository& repository) {
  if (const char* work_tree = git_repository_workdir(&repository)) return folder_of(work_tree);
  return git_directory(repository);
}

fs::path git_directory(git_repository& repository) { return folder_of(git_repository_path(&repository)); }

std::expected<ConfigPtr, LibraryError> config_snapshot(git_repository& repository) {
  git_config* snapshot = nullptr;
  if (const int code = git_repository_config_snapshot(&snapshot, &repository); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  return ConfigPtr(snapshot);
}

std::optional<std::string> config_string(git_config& snapshot, const std::string& key) {
  const char* value = nullptr;
  if (git_config_get_string(&value, &snapshot, key.c_str()) < 0 || value == nullptr) return std::nullopt;
  return support::decode_utf8_lossy(value);
}

std::optional<std::string> head_branch_reference(git_repository& repository) {
  git_reference* found = nullptr;
  if (git_reference_lookup(&found, &repository, "HEAD") < 0) return std::nullopt;
  const ReferencePtr head(found);
  if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return std::nullopt;
  const char* target = git_reference_symbolic_target(head.get());
  if (target == nullptr) return std::nullopt;
  return support::decode_utf8_lossy(target);
}

std::string_view short_reference_name(std::string_view full_name) {
  for (std::string_view prefix : std::array<std::string_view, 3>{"refs/heads/", "refs/remotes/", "refs/tags/"}) {
    if (full_name.starts_with(prefix)) return full_name.substr(prefix.size());
  }
  return full_name;
}

std::string oid_text(const git_oid& id) {
  std::array<char, GIT_OID_HEXSZ + 1> text{};
  git_oid_tostr(text.data(), text.size(), &id);
  return std::string(text.data());
}

std::optional<LibraryError> history_rewritten(git_repository& repository) {
  const auto unreadable = [](std::string what) { return LibraryError{.message = std::move(what)}; };
  const int shallow = git_repository_is_shallow(&repository);
  if (shallow != 0) return unreadable("a shallow clone's boundary");
  // Grafts and replace references are the repository's, shared by its linked work trees.
  const fs::path common = folder_of(git_repository_commondir(&repository));
  std::error_code ignored;
  if (fs::exists(common / "info" / "grafts", ignored)) return unreadable("a grafts file");
  if (std::getenv("GIT_NO_REPLACE_OBJECTS") != nullptr) return std::nullopt;
  if (auto snapshot = config_snapshot(repository)) {
    int use = 1;
    if (git_config_get_bool(&use, snapshot->get(), "core.useReplaceRefs") == 0 && use == 0) return std::nullopt;
  }
  // Looked for in the files themselves: listing them through the library would read (and keep) a
  // packed-refs file that the readers after this one must find unreadable for themselves.
  if (fs::directory_iterator(common / "refs" / "replace", ignored) != fs::directory_iterator())
    return unreadable("replace references");
  if (const auto packed = read_file_text(common / "packed-refs");
      packed && packed->find(" refs/replace/") != std::string::npos)
    return unreadable("replace references");
  return std::nullopt;
}

std::optional<LibraryError> foreign_message_encoding(const git_commit& commit) {
  const char* encoding = git_commit_message_encoding(&commit);
  if (encoding == nullptr) return std::nullopt;
  if (support::equals_ignoring_ascii_case(encoding, "utf-8") || support::equals_ignoring_ascii_case(encoding, "utf8")) {
    return std::nullopt;
  }
  return LibraryError{.message = "a message in " + std::string(encoding)};
}

std::string short_object_id(git_repository& repository, const git_oid& id) {
  git_object* found = nullptr;
  if (git_object_lookup(&found, &repository, &id, GIT_OBJECT_ANY) < 0) return oid_text(id);
  const ObjectPtr object(found);
  LibraryBuffer name;
  if (git_object_short_id(&name.value, object.get()) < 0) return oid_text(id);
  return std::string(name.value.ptr, name.value.size);
}

std::optional<std::vector<std::filesystem::path>> library_search_path(int level) {
  LibraryBuffer search_path;
  if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, level, &search_path.value) < 0) return std::nullopt;
  const std::string_view listed(search_path.value.ptr != nullptr ? search_path.value.ptr : "");
  std::vector<std::filesystem::path> folders;
  for (std::size_t start = 0; start < listed.size();) {
    const std::size_t end = std::min(listed.find(':', start), listed.size());
    if (end > start) folders.emplace_back(listed.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

}  // namespace pelmor::git::inprocess
