#pragma once
// Lossy UTF-8 decoding: every ill-formed sequence becomes U+FFFD, one per maximal subpart (the
// practice Unicode recommends and browsers follow), so text from Git, hooks and files always shows.

#include <string>
#include <string_view>

namespace pelmor::support {

// Decodes a byte stream that arrives in chunks. A sequence split across two chunks is held back
// until it is complete, so a character never comes out as two replacement characters.
class Utf8Decoder {
 public:
  // Returns the well-formed UTF-8 for `chunk`, less an incomplete sequence at its end.
  std::string feed(std::string_view chunk);
  // Ends the stream: a sequence still incomplete becomes one U+FFFD. The decoder can then be reused.
  std::string finish();

 private:
  std::string pending_;         // lead and continuation bytes of the sequence being read
  unsigned needed_ = 0;         // continuation bytes still expected
  unsigned char lower_ = 0x80;  // bounds of the next continuation byte
  unsigned char upper_ = 0xBF;
};

// Decodes a whole byte string at once.
std::string decode_utf8_lossy(std::string_view bytes);

// The character that starts a byte string, for code that checks UTF-8 in place instead of copying.
struct Utf8Character {
  std::size_t length = 0;    // bytes it takes
  bool well_formed = false;  // false: a maximal ill-formed subpart, which stands for one U+FFFD
};

// Reads the first character of `bytes`, which must not be empty.
Utf8Character next_utf8_character(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

}  // namespace pelmor::support
