#pragma once
// How the in-process backend hands an operation to the command line: as it is (direct), after
// opening the request's repository in process (guarded), and with the successful result marked as
// the command line's work behind this backend (relabelled).

#include <expected>
#include <string>
#include <utility>

#include "git/git_error.h"
#include "git/records/interpreted_git_error.h"
#include "repository.h"

namespace pelmor::git::inprocess {

// The backendUsed of a result the command line produced for this backend.
inline std::string fallback_backend_label() { return std::string(in_process_backend_label) + "+cli-fallback"; }

// `run` is the command-line operation, already bound to the request.
template <class Request, class Run>
auto direct(const Request&, Run run) {
  return run();
}

// A path outside any repository fails with the library's error before git starts. The command
// line then gets the request as it came: it checks the path in its own way.
template <class Request, class Run>
auto guarded(const Request& request, Run run) -> decltype(run()) {
  if (auto opened = check_repository(request.repo_path); !opened) return std::unexpected(std::move(opened.error()));
  return run();
}

template <class Request, class Run>
auto relabelled(const Request&, Run run) {
  auto result = run();
  if (result) result->backend_used = fallback_backend_label();
  return result;
}

template <class Request, class Run>
auto guarded_relabelled(const Request& request, Run run) {
  return relabelled(request, [&] { return guarded(request, run); });
}

}  // namespace pelmor::git::inprocess
