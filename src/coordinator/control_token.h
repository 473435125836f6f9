#pragma once
// The control token of an instance: the secret a peer must present to be obeyed. It is published
// only in the registry file, which only the user can read, and never written anywhere else.

#include <expected>
#include <string>
#include <string_view>

namespace pelmor::coordinator {

// 64 lowercase hexadecimal digits of 32 bytes from the kernel's random source.
std::expected<std::string, std::string> draw_control_token();

// Compares in a time that does not depend on where the texts first differ.
bool tokens_equal(std::string_view presented, std::string_view expected);

}  // namespace pelmor::coordinator
