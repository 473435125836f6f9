#pragma once
// sync_recent_repositories: the repositories the pages open are added to the desktop's
// recently-used list.

#include <expected>
#include <string>
#include <vector>

#include "ipc/app_handle.h"
#include "ipc/command_registry.h"
#include "recent/recent_repositories_request.h"

namespace pelmor::commands {

// sync_recent_repositories {request}: records the request's seeds and the repository just opened;
// replies with the paths the pages should drop from their own list, which on this desktop is none.
// Without any path to record the desktop's list is not touched.
std::expected<std::vector<std::string>, std::string> sync_recent_repositories(
    AppHandle& app, recent::RecentRepositoriesSyncRequest request);

void register_recent_repository_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
