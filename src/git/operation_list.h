#pragma once
// The operation list (git_operations.def) as a table, for the code that looks at the list as data;
// the records the operations take and return are in operation_records.h.

#include <string_view>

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
