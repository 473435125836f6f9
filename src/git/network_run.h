#pragma once
// Git runs that talk to a remote: which they are, and the settings that keep one whose remote
// stopped answering from waiting for good. Each bound is one of git's (or ssh's) own settings, given
// only where the user has set none, with values a slow but working link survives.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git_arguments.h"
#include "support/process_runner.h"

namespace pelmor::git {

// How long a remote may send nothing before the run ends: the transfer's low-speed time, also for
// transports without a setting of their own (git://), where the child's whole group must have read
// and written nothing for this long.
inline constexpr std::chrono::seconds default_silence_limit{60};

// True for git arguments (after the program, "-c" pairs first) whose run talks to a remote.
bool talks_to_remote(const GitArgumentList& arguments);

// For a command whose git arguments start at argv[arguments_at] and talk to a remote: adds the
// bounds the user has not configured (reading their configuration as git would, in the command's
// working folder) and sets the command's silence limit. Other commands are left as they are. In
// test builds a network run on a thread of the command pool ends the program: it would hold a
// thread the repository reads need.
void bound_network_waits(support::ProcessOptions& command, std::size_t arguments_at);

// The text of a run that ended because its remote did not answer, naming the remote as the run
// gave it (a name or an address, passwords removed), or else the one git chose in
// `working_directory`, and how long it was silent where that is known.
std::string remote_did_not_answer_text(const GitArgumentList& arguments, const std::filesystem::path& working_directory,
                                       std::optional<std::chrono::seconds> silence = std::nullopt);

// The remote a fetch, pull or push names none goes to: the current branch's remote, else "origin".
std::string default_remote(const std::filesystem::path& working_directory);

// True when git's error text says that it gave up waiting for the remote (a low-speed or connect
// time-out of the transfer, or ssh finding the server silent).
bool gave_up_waiting(std::string_view git_errors);

}  // namespace pelmor::git
