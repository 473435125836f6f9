#pragma once
// Sends one command to another instance's control server and reads its reply.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "coordinator/control_messages.h"

namespace pelmor::coordinator {

// The most of a reply that is read; each of connecting, writing and reading may take this long.
inline constexpr std::size_t max_reply_bytes = 2048;
inline constexpr std::chrono::seconds client_step_timeout{2};

// Sends `command` to the instance listening on 127.0.0.1:port with that instance's token; a server
// that turns the connection away, as it does while it serves as many as it may, is tried again for a
// few seconds. Succeeds when the reply has status 200 and its body is no reply record or one with
// "ok" true. Fails with the system's text when connecting, writing or reading fails or takes too
// long, and otherwise with the reply's message, or "Coordinator command failed" when that is empty or
// there is no record.
std::expected<void, std::string> send_command(std::uint16_t port, std::string_view token,
                                              const CoordinatorCommand& command);

}  // namespace pelmor::coordinator
