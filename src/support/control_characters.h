#pragma once
// The one check for control characters in a text from outside (a request, a reply of a peer, a
// name typed by the user), read as UTF-8.

#include <string>
#include <string_view>

namespace pelmor::support {

// The controls a text may keep.
struct AllowedControls {
  bool tab = false;
  bool line_breaks = false;  // line feed and carriage return
};

// True when the text holds a C0 control (below U+0020), DEL (U+007F) or a C1 control (U+0080 to
// U+009F, which UTF-8 writes as C2 80 to C2 9F), other than those allowed.
bool contains_control_character(std::string_view text, AllowedControls allowed = {});

// The text without those controls, every other character as it was.
std::string without_control_characters(std::string_view text, AllowedControls allowed = {});

}  // namespace pelmor::support
