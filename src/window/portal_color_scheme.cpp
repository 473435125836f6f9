/*
 * Runs gdbus as a child process and searches what it prints for a known value. A timer thread
 * waits beside it and, at the time limit, requests a stop through the token that the process
 * runner was given.
 */
#include "window/portal_color_scheme.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "support/process_runner.h"

namespace pelmor::window {

std::optional<std::string> parse_portal_color_scheme(std::string_view output) {
  if (output.find("uint32 1") != std::string_view::npos) return "dark";
  if (output.find("uint32 2") != std::string_view::npos) return "light";
  return std::nullopt;
}

std::optional<std::string> query_portal_color_scheme(const PortalQueryOptions& options) {
  const support::ProcessOptions process{
      .argv = {"gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
               "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.portal.Settings.Read",
               "org.freedesktop.appearance", "color-scheme"}};
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable finished_changed;
  bool finished = false;
  std::jthread timer([&] {
    std::unique_lock lock(mutex);
    if (!finished_changed.wait_for(lock, options.time_limit, [&] { return finished; })) stop.request_stop();
  });
  const auto output = support::run_process(process, stop.get_token());
  {
    // Set under the lock, so the timer cannot test the flag, miss the change and sleep through the
    // notification. The join below would then wait out the whole limit.
    std::lock_guard lock(mutex);
    finished = true;
  }
  finished_changed.notify_one();
  timer.join();
  if (!output) return std::nullopt;
  return parse_portal_color_scheme(output->stdout_text());
}

}  // namespace pelmor::window
