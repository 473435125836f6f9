#pragma once
// The OpenPGP secret keys that can sign, for the identity settings: a listing runs gpg once under a
// time limit; a newer listing of the window, a cancel with the listing's id, or closing the window
// stops it. The error of a listing is one of the PELMOR_ERROR_GPG_ codes alone.

#include <chrono>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "git/records/signing_records.h"
#include "support/window_operations.h"

namespace pelmor::git::signing {

inline constexpr std::string_view gpg_unavailable_code = "PELMOR_ERROR_GPG_UNAVAILABLE";
inline constexpr std::string_view gpg_list_failed_code = "PELMOR_ERROR_GPG_LIST_FAILED";
inline constexpr std::string_view gpg_list_cancelled_code = "PELMOR_ERROR_GPG_LIST_CANCELLED";
inline constexpr std::string_view gpg_list_timeout_code = "PELMOR_ERROR_GPG_LIST_TIMEOUT";

// Runs `program` over the secret keys and reads its listing. A stop of `cancel`, also one before
// the call (then nothing starts), or the end of `time_limit` ends gpg's process group at once.
std::expected<std::vector<git::GpgSigningKey>, std::string> run_listing(const std::string& program,
                                                                        std::stop_token cancel,
                                                                        std::chrono::milliseconds time_limit);

using GpgListing = std::expected<std::vector<git::GpgSigningKey>, std::string>;

// Runs `work` as the window's listing `request_id`: registered while it runs, forgotten when it
// ends in any way; an exception out of it answers PELMOR_ERROR_GPG_LIST_FAILED.
GpgListing run_registered_listing(support::WindowOperations& listings, const std::string& label,
                                  const std::string& request_id,
                                  const std::function<GpgListing(std::stop_token)>& work);

}  // namespace pelmor::git::signing
