#pragma once
// Compact JSON written token by token straight into one text buffer, for replies too large to be
// built as a document first. Every JSON string of the program goes through append_json_string.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace pelmor::support {

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped, other
// characters as raw UTF-8, each ill-formed UTF-8 subpart replaced by U+FFFD so the JSON stays valid.
void append_json_string(std::string& out, std::string_view text);

// Writes one JSON value without blanks. The caller keeps the structure well-formed: a key before
// every member of an object, each begin matched by its end.
class JsonWriter {
 public:
  // capacity: bytes to reserve up front, so that a reply of known size is written without regrowing.
  explicit JsonWriter(std::size_t capacity = 0);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void null_value();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  // The shortest form that reads back to the same value; NaN and infinities as null.
  void floating(double value);
  // The same for a 32-bit float, judged as a float: 0.9f is written 0.9, not 0.8999999761581421.
  void floating(float value);
  void string(std::string_view text);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  template <typename Number>
  void floating_number(Number value);

  std::string out_;
  bool after_value_ = false;  // the next key or value needs a comma before it
};

}  // namespace pelmor::support
