#pragma once
// Character classes of the ASCII grammars read here (URLs, TOML, decimal numbers): the same in
// every locale, unlike <cctype>'s.

namespace pelmor::support {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace pelmor::support
