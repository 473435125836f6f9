#include "utf8_decoder.h"

namespace pelmor::support {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// What a byte that starts a multi-byte sequence asks of the rest: how many continuation bytes, and
// the bounds of the first one. `needed` 0: the byte starts no sequence.
struct LeadByte {
  unsigned needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
};

LeadByte classify_lead(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {.needed = 1};
  if (byte == 0xE0) return {.needed = 2, .lower = 0xA0};  // excludes overlong forms
  if (byte == 0xED) return {.needed = 2, .upper = 0x9F};  // excludes surrogates
  if (byte >= 0xE1 && byte <= 0xEF) return {.needed = 2};
  if (byte == 0xF0) return {.needed = 3, .lower = 0x90};  // excludes overlong forms
  if (byte == 0xF4) return {.needed = 3, .upper = 0x8F};  // excludes code points above U+10FFFF
  if (byte >= 0xF1 && byte <= 0xF3) return {.needed = 3};
  return {};
}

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
      const LeadByte lead = classify_lead(byte);
      if (lead.needed == 0) {
        out.append(replacement_character);
        ++i;
        continue;
      }
      needed_ = lead.needed;
      lower_ = lead.lower;
      upper_ = lead.upper;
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

Utf8Character next_utf8_character(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes.front());
  if (first < 0x80) return {.length = 1, .well_formed = true};
  const LeadByte lead = classify_lead(first);
  if (lead.needed == 0) return {.length = 1, .well_formed = false};
  unsigned char lower = lead.lower;
  unsigned char upper = lead.upper;
  for (std::size_t i = 1; i <= lead.needed; ++i) {
    if (i == bytes.size()) return {.length = i, .well_formed = false};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < lower || byte > upper) return {.length = i, .well_formed = false};
    lower = 0x80;
    upper = 0xBF;
  }
  return {.length = lead.needed + 1, .well_formed = true};
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto character = next_utf8_character(bytes);
    if (!character.well_formed) return false;
    bytes.remove_prefix(character.length);
  }
  return true;
}

}  // namespace pelmor::support
