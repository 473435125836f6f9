#include "git/signing/signing_key_listing.h"

#include <memory>

#include "git/signing/gpg_colon_listing.h"
#include "support/process_runner.h"

namespace pelmor::git::signing {

namespace {

// How often the time limit is looked at while gpg runs.
constexpr auto time_limit_check = std::chrono::milliseconds(20);

std::uint64_t seconds_since_epoch() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::unexpected<std::string> listing_failure(std::string_view code) { return std::unexpected(std::string(code)); }

}  // namespace

std::expected<std::vector<git::GpgSigningKey>, std::string> run_listing(const std::string& program,
                                                                        std::stop_token cancel,
                                                                        std::chrono::milliseconds time_limit) {
  if (cancel.stop_requested()) return listing_failure(gpg_list_cancelled_code);
  // One stop for gpg's run that the cancel and the time limit both trigger.
  std::stop_source stop;
  const std::stop_callback forward_cancel(cancel, [&stop] { stop.request_stop(); });
  bool timed_out = false;  // set on this thread, by the runner's tick
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  const support::StreamCallbacks callbacks{
      .on_tick =
          [&] {
            if (std::chrono::steady_clock::now() < deadline) return;
            timed_out = true;
            stop.request_stop();
          },
      .tick_interval = time_limit_check,
  };
  const support::ProcessOptions options{.argv = {program, "--batch", "--no-tty", "--with-colons", "--with-fingerprint",
                                                 "--with-subkey-fingerprint", "--list-secret-keys"}};
  auto output = support::run_process_streaming(options, callbacks, stop.get_token());
  if (!output) {
    switch (output.error().kind) {
      case support::ProcessErrorKind::not_found:
        return listing_failure(gpg_unavailable_code);
      case support::ProcessErrorKind::cancelled:
        return listing_failure(timed_out && !cancel.stop_requested() ? gpg_list_timeout_code : gpg_list_cancelled_code);
      default:
        return listing_failure(gpg_list_failed_code);
    }
  }
  if (!output->succeeded()) return listing_failure(gpg_list_failed_code);
  return parse_gpg_colon_listing(output->stdout_bytes, seconds_since_epoch());
}

GpgListing run_registered_listing(support::WindowOperations& listings, const std::string& label,
                                  const std::string& request_id,
                                  const std::function<GpgListing(std::stop_token)>& work) {
  const std::stop_token cancel = listings.begin(label, request_id);
  GpgListing keys = listing_failure(gpg_list_failed_code);
  // A listing that ends by an exception (no thread for the output reader, no memory) is a failed
  // listing like any other, and its window's entry goes with it.
  try {
    keys = work(cancel);
  } catch (...) {  // NOLINT(bugprone-empty-catch): `keys` holds the failed listing
  }
  listings.finish(label, request_id);
  return keys;
}

}  // namespace pelmor::git::signing
