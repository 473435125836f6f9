/*
 * Starts, resumes and cancels commit searches through the shared CommitSearchManager, passing the
 * calling window's label each time. Starting hands over the request, the date mode and a sink that
 * writes to the page's channel; the later commands must name the session by its id.
 */
#include "commands/commit_search_commands.h"

#include <memory>
#include <utility>

#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::commands {

std::expected<void, git::CommitSearchFailure> start_commit_search(CallingWindow window,
                                                                  git::CommitSearchRequest request, Channel on_event,
                                                                  Managed<AppState> state,
                                                                  Managed<git::CommitSearchManager> searches) {
  // Read once, at the start, and passed by value: changing the setting later does not alter the
  // mode given to this search.
  const settings::CommitDateMode date_mode = state.value.settings()->get_settings().commit_date_mode;
  // The search outlives this command, so the sink must own the channel. Copies of the sink share
  // the one channel, which is released with the last of them.
  auto channel = std::make_shared<Channel>(std::move(on_event));
  git::ProgressSink sink = [channel](std::string json) { channel->send_json(json); };
  auto started = searches.value.searches->start(window.label, std::move(request), date_mode, std::move(sink));
  if (!started) return std::unexpected(std::move(started.error()));
  return {};
}

std::expected<void, git::CommitSearchFailure> continue_commit_search(CallingWindow window, std::string session_id,
                                                                     Managed<git::CommitSearchManager> searches) {
  return searches.value.searches->continue_search(window.label, session_id);
}

std::expected<void, std::string> cancel_commit_search(CallingWindow window, std::string session_id,
                                                      Managed<git::CommitSearchManager> searches) {
  searches.value.searches->cancel(window.label, session_id);
  return {};
}

void register_commit_search_commands(CommandRegistry& registry) {
  registry.add(bind_command("start_commit_search", start_commit_search));
  registry.add(bind_command("continue_commit_search", continue_commit_search));
  registry.add(bind_command("cancel_commit_search", cancel_commit_search));
}

}  // namespace pelmor::commands
