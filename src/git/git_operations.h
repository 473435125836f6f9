#pragma once
// The records the operations of a repository backend take and return, and the operation list
// (git_operations.def) as a table, for the code that looks at the list as data.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/records/clone_requests.h"
#include "git/records/history_replies.h"
#include "git/records/identity_replies.h"
#include "git/records/operation_results.h"
#include "git/records/patch_identity_submodule_requests.h"
#include "git/records/pull_analysis.h"
#include "git/records/reference_replies.h"
#include "git/records/reference_requests.h"
#include "git/records/status_replies.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The columns of git_operations.def, whose comment says what each value means.
enum class OperationRoute {
  service_active,
  service_cli,
  service_custom,
  command_active,
  command_cli,
  progress,
  not_called
};
enum class InProcessHandling { read, direct, guarded, relabelled, guarded_relabelled };

struct OperationEntry {
  std::string_view name;
  OperationRoute route;
  InProcessHandling in_process;
};

// Every operation in declaration order.
inline constexpr OperationEntry git_operations[] = {
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  OperationEntry{#name, OperationRoute::route, InProcessHandling::inprocess},
#include "git/git_operations.def"
};

}  // namespace pelmor::git
