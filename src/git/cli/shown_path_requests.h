#pragma once
// Every request of the command-line backend that names files of the work tree reaches git with the
// names git knows them by (shown_paths.h): a name shown with U+FFFD is matched back to its bytes
// before the operation runs, and a reply that echoes the path echoes it as it was asked for.

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "git/input_checks.h"
#include "git/shown_paths.h"

namespace pelmor::git {

namespace shown_path_detail {

template <class Request>
concept NamesOneFile = requires(Request request) {
  { request.repo_path } -> std::convertible_to<std::string>;
  { request.file_path } -> std::same_as<std::string&>;
};

template <class Request>
concept NamesFiles = requires(Request request) {
  { request.repo_path } -> std::convertible_to<std::string>;
  { request.files } -> std::same_as<std::vector<std::string>&>;
};

template <class Request>
concept NamesPaths = requires(Request request) {
  { request.repo_path } -> std::convertible_to<std::string>;
  { request.paths } -> std::same_as<std::vector<std::string>&>;
};

inline bool any_lossy(const std::vector<std::string>& paths) {
  for (const auto& path : paths)
    if (reads_as_lossy(path)) return true;
  return false;
}

inline std::expected<void, GitError> rename_all(const std::string& repo_path, std::vector<std::string>& paths) {
  auto repository = normalise_repo_path(repo_path);
  if (!repository) return {};  // the operation's own check answers
  for (auto& path : paths) {
    auto known = name_git_knows(*repository, path);
    if (!known) return std::unexpected(std::move(known.error()));
    path = std::move(*known);
  }
  return {};
}

}  // namespace shown_path_detail

// `run(request)`, with the request's file names replaced by the names git knows.
template <class Request, class Run>
auto with_names_git_knows(const Request& request, Run run) -> decltype(run(request)) {
  using namespace shown_path_detail;
  if constexpr (NamesOneFile<Request>) {
    if (!reads_as_lossy(request.file_path)) return run(request);
    Request named = request;
    std::vector<std::string> paths{request.file_path};
    if (auto renamed = rename_all(request.repo_path, paths); !renamed) return std::unexpected(renamed.error());
    named.file_path = std::move(paths.front());
    auto reply = run(named);
    if constexpr (requires { reply->file_path; }) {
      if (reply) reply->file_path = request.file_path;
    }
    return reply;
  } else if constexpr (NamesFiles<Request>) {
    if (!any_lossy(request.files)) return run(request);
    Request named = request;
    if (auto renamed = rename_all(request.repo_path, named.files); !renamed) return std::unexpected(renamed.error());
    return run(named);
  } else if constexpr (NamesPaths<Request>) {
    if (!any_lossy(request.paths)) return run(request);
    Request named = request;
    if (auto renamed = rename_all(request.repo_path, named.paths); !renamed) return std::unexpected(renamed.error());
    return run(named);
  } else {
    return run(request);
  }
}

}  // namespace pelmor::git
