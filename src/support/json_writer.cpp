/*
 * Builds JSON text by appending tokens to one string, with a single flag, after_value_, deciding
 * where commas go. Values and keys first call before_value, which adds a comma if something
 * complete precedes them at this level. Opening a container or writing a key clears the flag, and
 * finishing a value or container sets it, so no stack of open levels is needed. Strings and keys
 * are escaped by append_json_string, and numbers are formatted by append_number.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>

#include "utf8_decoder.h"

namespace pelmor::support {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Bytes that cannot be copied as they are: control characters, '"', '\\' and every non-ASCII byte
// (checked for well-formed UTF-8).
constexpr bool needs_attention(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80;
}

void append_escaped_control(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\b':
      out.append("\\b");
      return;
    case '\f':
      out.append("\\f");
      return;
    case '\n':
      out.append("\\n");
      return;
    case '\r':
      out.append("\\r");
      return;
    case '\t':
      out.append("\\t");
      return;
    default:
      break;
  }
  constexpr char hex[] = "0123456789abcdef";
  out.append("\\u00");
  out.push_back(hex[byte >> 4]);
  out.push_back(hex[byte & 0xF]);
}

template <typename Number>
void append_number(std::string& out, Number value) {
  // The result's error code needs no check: the longest 64-bit integer takes 20 characters and the
  // longest shortest-form double 24.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

// Copies runs of plain bytes in one append and stops only at a byte that needs a decision. For a"b
// it copies a, writes \" and then copies b. The surrounding quotes are written even for empty
// text.
void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && !needs_attention(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.substr(i, run - i));
    i = run;
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '"' || byte == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(byte));
      } else {
        append_escaped_control(out, byte);
      }
      ++i;
      continue;
    }
    const Utf8Character character = next_utf8_character(text.substr(i));
    if (character.well_formed) {
      out.append(text.substr(i, character.length));
    } else {
      out.append(replacement_character);
    }
    i += character.length;
  }
  out.push_back('"');
}

JsonWriter::JsonWriter(std::size_t capacity) { out_.reserve(capacity); }

// In [1,2] the flag is clear at 1, just after the bracket, and set at 2, which therefore gets the
// comma.
void JsonWriter::before_value() {
  if (after_value_) out_.push_back(',');
}

void JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  after_value_ = false;
}

void JsonWriter::end_object() {
  out_.push_back('}');
  after_value_ = true;
}

void JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  after_value_ = false;
}

void JsonWriter::end_array() {
  out_.push_back(']');
  after_value_ = true;
}

void JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_.push_back(':');
  // The member's value must follow the colon directly, so the flag is cleared although text was
  // just written.
  after_value_ = false;
}

void JsonWriter::null_value() {
  before_value();
  out_.append("null");
  after_value_ = true;
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_.append(value ? "true" : "false");
  after_value_ = true;
}

void JsonWriter::integer(std::int64_t value) {
  before_value();
  append_number(out_, value);
  after_value_ = true;
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  append_number(out_, value);
  after_value_ = true;
}

template <typename Number>
void JsonWriter::floating_number(Number value) {
  // This test comes before before_value because null_value calls it too; calling it twice after an
  // earlier element would write two commas.
  if (!std::isfinite(value)) {
    null_value();
    return;
  }
  before_value();
  // Without a format, to_chars gives the shortest text that reads back to the same value of the type.
  append_number(out_, value);
  after_value_ = true;
}

void JsonWriter::floating(double value) { floating_number(value); }

void JsonWriter::floating(float value) { floating_number(value); }

void JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  after_value_ = true;
}

}  // namespace pelmor::support
