#pragma once

#include <cstdint>

namespace pelmor::window {

// The opaque colour a native window and its web view show before the page has painted.
struct WindowColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  bool operator==(const WindowColour&) const = default;
};

}  // namespace pelmor::window
