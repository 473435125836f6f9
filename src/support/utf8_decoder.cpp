#include "utf8_decoder.h"

namespace pelmor::support {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

std::string Utf8Decoder::feed(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size() + pending_.size());
  std::size_t i = 0;
  while (i < chunk.size()) {
    const auto byte = static_cast<unsigned char>(chunk[i]);
    if (needed_ == 0) {
      if (byte < 0x80) {
        // Copy a run of ASCII at once: it is most of what Git prints.
        std::size_t end = i + 1;
        while (end < chunk.size() && static_cast<unsigned char>(chunk[end]) < 0x80) {
          ++end;
        }
        out.append(chunk.substr(i, end - i));
        i = end;
        continue;
      }
      if (byte >= 0xC2 && byte <= 0xDF) {
        needed_ = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        needed_ = 2;
        if (byte == 0xE0) lower_ = 0xA0;  // excludes overlong forms
        if (byte == 0xED) upper_ = 0x9F;  // excludes surrogates
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        needed_ = 3;
        if (byte == 0xF0) lower_ = 0x90;  // excludes overlong forms
        if (byte == 0xF4) upper_ = 0x8F;  // excludes code points above U+10FFFF
      } else {
        out.append(replacement_character);
        ++i;
        continue;
      }
      pending_.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    if (byte < lower_ || byte > upper_) {
      // The subpart read so far is one replacement; the byte that broke it starts afresh.
      out.append(replacement_character);
      pending_.clear();
      needed_ = 0;
      lower_ = 0x80;
      upper_ = 0xBF;
      continue;
    }
    lower_ = 0x80;
    upper_ = 0xBF;
    pending_.push_back(static_cast<char>(byte));
    ++i;
    if (--needed_ == 0) {
      out.append(pending_);
      pending_.clear();
    }
  }
  return out;
}

std::string Utf8Decoder::finish() {
  std::string out;
  if (needed_ != 0) out.append(replacement_character);
  pending_.clear();
  needed_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
  return out;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  Utf8Decoder decoder;
  std::string out = decoder.feed(bytes);
  out.append(decoder.finish());
  return out;
}

}  // namespace pelmor::support
