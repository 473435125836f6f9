/*
 * Finds Unicode white space straight in UTF-8 bytes and trims it. Two private helpers measure the
 * white-space character at the start or the end of a view, 0 meaning none; trimming repeats them
 * until both give 0, and the other functions build on that. No state is kept, and a returned view
 * points into the caller's text, which must outlive it.
 */
#include "white_space.h"

#include <cstddef>
#include <cstdint>

namespace pelmor::support {
namespace {

bool is_white_space(std::uint32_t code_point) {
  return (code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x20 || code_point == 0x85 || code_point == 0xA0 ||
         code_point == 0x1680 || (code_point >= 0x2000 && code_point <= 0x200A) || code_point == 0x2028 ||
         code_point == 0x2029 || code_point == 0x202F || code_point == 0x205F || code_point == 0x3000;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the white-space character that starts `text`, or 0. Every White_Space character
// takes one to three bytes, so longer sequences need not be decoded.
std::size_t white_space_at_start(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.empty()) return 0;
  if (byte(0) < 0x80) return is_white_space(byte(0)) ? 1 : 0;
  // U+00A0 is C2 A0: 0x02 << 6 gives 0x80, and the low six bits 0x20 make it 0xA0, so the length
  // is 2.
  if ((byte(0) & 0xE0) == 0xC0 && text.size() >= 2 && is_continuation(byte(1))) {
    return is_white_space(((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu)) ? 2 : 0;
  }
  if ((byte(0) & 0xF0) == 0xE0 && text.size() >= 3 && is_continuation(byte(1)) && is_continuation(byte(2))) {
    return is_white_space(((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu)) ? 3 : 0;
  }
  return 0;
}

// The length of the white-space character that ends `text`, or 0.
std::size_t white_space_at_end(std::string_view text) {
  std::size_t start = text.size();
  // Bounded, so a long run of continuation bytes is not walked to its beginning.
  while (start > 0 && text.size() - start < 3 && is_continuation(static_cast<unsigned char>(text[start - 1]))) {
    --start;
  }
  if (start == 0) return 0;
  --start;  // the lead byte, or an ASCII byte
  const std::size_t length = white_space_at_start(text.substr(start));
  // The character must reach the end: a space followed by a stray 0x80 measures 1 of 2 bytes, so
  // nothing is trimmed.
  return length == text.size() - start ? length : 0;
}

}  // namespace

bool contains_white_space(std::string_view text) {
  // Stepping by single bytes is enough: a continuation byte matches no lead pattern and measures
  // 0.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (white_space_at_start(text.substr(i)) != 0) return true;
  }
  return false;
}

std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t length = white_space_at_start(text)) text.remove_prefix(length);
  while (const std::size_t length = white_space_at_end(text)) text.remove_suffix(length);
  return text;
}

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::size_t white_space_length_at_start(std::string_view text) { return white_space_at_start(text); }

}  // namespace pelmor::support
