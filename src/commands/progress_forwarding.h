#pragma once
// How an operation that runs Git's hooks reports to the page: each progress event goes out on the
// page's channel as one record, as it happens.

#include "git/cli/hook_progress.h"
#include "ipc/invoke.h"

namespace pelmor::commands {

// The callback that sends each event on `channel`. Delivery is best effort: a record that cannot be
// written or sent (the page was reloaded, its window closed) is dropped and the operation goes on.
git::HookProgressCallback forward_progress_to(Channel channel);

}  // namespace pelmor::commands
