#include "commands/progress_forwarding.h"

#include <memory>
#include <string>
#include <utility>

#include "git/records/commit_progress_records.h"

namespace pelmor::commands {

git::HookProgressCallback forward_progress_to(Channel channel) {
  // Shared, so that copies of the callback send on the one channel with the one running index.
  auto shared = std::make_shared<Channel>(std::move(channel));
  const git::ProgressSink sink = [shared](std::string json) { shared->send_json(json); };
  return [sink](const git::CommitProgressEvent& event) { git::send_progress(sink, event); };
}

}  // namespace pelmor::commands
