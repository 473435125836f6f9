#pragma once

#include <string_view>

namespace pelmor::shell {

// Whether the bytes are well-formed UTF-8 (command-line texts and environment values must be).
bool is_valid_utf8(std::string_view bytes);

}  // namespace pelmor::shell
