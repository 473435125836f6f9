/*
 * Turns toml++ keys and values into TOML text. toml_render_value lays out longer lists of strings
 * itself and hands other values to render_inline, which switches on the node type and recurses
 * through arrays and tables, so whatever is nested stays on its parent's line. Keys and strings
 * share render_basic_string for their quoted form. Nothing is kept between calls: each function
 * builds and returns its own string.
 */
#include "toml_edit_render.h"

#include <fmt/format.h>

#include <charconv>
#include <sstream>

namespace pelmor::support {

namespace {

// An empty key has to be quoted in TOML, so it does not count as bare. The ranges are ASCII only:
// a byte of any other character fails and the key gets quotes.
bool is_bare_key(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool allowed =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string render_basic_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string render_float(double value) {
  char buffer[64];
  // The shortest form of a double takes at most 24 characters, so the buffer suffices and error
  // needs no test.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string out(buffer, end);
  // "1" and "-0" would read as integers; "1e+20", "0.5", "inf" and "nan" already read as floats.
  if (out.find_first_not_of("-0123456789") == std::string::npos) out += ".0";
  return out;
}

template <typename T>
std::string render_streamed(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Declared ahead because arrays and tables call it for their entries, and it calls them in turn.
std::string render_inline(const toml::node& value);

std::string render_inline_array(const toml::array& array) {
  std::string out = "[";
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (i > 0) out += ", ";
    out += render_inline(array[i]);
  }
  return out + "]";
}

std::string render_inline_table(const toml::table& table) {
  if (table.empty()) return "{}";
  std::string out = "{ ";
  bool first = true;
  for (const auto& [key, value] : table) {
    if (!first) out += ", ";
    first = false;
    out += toml_render_key(key.str());
    out += " = ";
    out += render_inline(value);
  }
  return out + " }";
}

std::string render_inline(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::table:
      return render_inline_table(*value.as_table());
    case toml::node_type::array:
      return render_inline_array(*value.as_array());
    case toml::node_type::string:
      return render_basic_string(value.as_string()->get());
    case toml::node_type::integer:
      return std::to_string(value.as_integer()->get());
    case toml::node_type::floating_point:
      return render_float(value.as_floating_point()->get());
    case toml::node_type::boolean:
      return value.as_boolean()->get() ? "true" : "false";
    case toml::node_type::date:
      return render_streamed(value.as_date()->get());
    case toml::node_type::time:
      return render_streamed(value.as_time()->get());
    case toml::node_type::date_time:
      return render_streamed(value.as_date_time()->get());
    case toml::node_type::none:
      break;
  }
  return {};
}

}  // namespace

std::string toml_render_key(std::string_view key) {
  return is_bare_key(key) ? std::string(key) : render_basic_string(key);
}

std::string toml_render_key_path(const TomlPath& path) {
  std::string out;
  for (const std::string& key : path) {
    // A rendered key is at least a pair of quotes, so a non-empty out means a key came before:
    // {"a", "", "b.c"} gives a.""."b.c".
    if (!out.empty()) out += '.';
    out += toml_render_key(key);
  }
  return out;
}

std::string toml_render_value(const toml::node& value) {
  const toml::array* array = value.as_array();
  // The homogeneity test is what lets the loop below use as_string() without a null check; ["a",
  // 1] goes inline.
  if (array == nullptr || array->size() < 2 || !array->is_homogeneous(toml::node_type::string)) {
    return render_inline(value);
  }
  std::string out = "[\n";
  for (const toml::node& entry : *array) {
    out += "    ";
    out += render_basic_string(entry.as_string()->get());
    // TOML allows a comma after an array's last entry, so the last line needs no special case.
    out += ",\n";
  }
  return out + "]";
}

}  // namespace pelmor::support
