#pragma once
// The records of json_record.h in TOML: the same tables of fields serve the configuration file.
// A record is read from a table (a section, dotted keys or an inline table alike): keys matched
// byte for byte, unknown keys passed over, an alias counting as its field's key, the failure words
// of the JSON form; or from an array of its values in declaration order, whose elements past the
// last field are passed over. An optional field is absent when its key is, TOML having no null. A
// failure names what was found and what was expected, the keys down to the value, and its line and
// column.
//
// A record is written as TOML text in declaration order, each record and map a section of its own
// and each non-empty list of records a list of [[sections]], so that the text reads back to the
// same value; the values themselves are written in the program's one TOML style (toml_edit_render.h).
//
// A field with a codec of its own (`field<UiTextScaleCodec>(...)`) is read and written in TOML by
// `TomlFieldCodec<UiTextScaleCodec>`, declared where the record is read as TOML and not in the
// record's header: its `read_toml`, `toml_form`, `toml_value` and, for a table, `write_toml`. Here
// are those of the shared codecs NormalisedCodec and PresenceCodec (json_record.h).

#include <toml++/toml.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json_record.h"
#include "toml_edit_tree.h"

namespace pelmor::support {

// Why a TOML value did not read.
struct TomlReadError {
  std::string message;               // what was found and what was expected
  std::string key;                   // the keys down to the value ("extensions.ai.profiles[0].name")
  toml::source_position position{};  // where the value starts in the text
};

using TomlReadResult = std::expected<void, TomlReadError>;

// "{message} for key `{key}` at line {line}, column {column}"
std::string toml_error_text(const TomlReadError& error);
// The error of a value inside the entry `key` (or the element `index`) of a table (or an array).
TomlReadError toml_error_inside(TomlReadError error, std::string_view key);
TomlReadError toml_error_inside(TomlReadError error, std::size_t index);

// The "found" part of a type error, in the words of describe_json_value.
std::string describe_toml_value(const toml::node& value);
std::unexpected<TomlReadError> toml_failure(const toml::node& at, std::string message);
std::unexpected<TomlReadError> toml_invalid_type(const toml::node& found, std::string_view expected);
TomlReadResult toml_read_unsigned(const toml::node& value, std::uint64_t max, std::string_view word,
                                  std::uint64_t& out);
TomlReadResult toml_read_signed(const toml::node& value, std::int64_t min, std::int64_t max, std::string_view word,
                                std::int64_t& out);
// An enumeration value: a string holding a variant's name, or a table of one entry whose key is the
// name and whose value is empty (`{ Dark = {} }`, `[themeMode.Dark]`, `Dark = []`). Any other value
// fails with the words of the configuration file's reader: "wanted string or table", "wanted exactly
// 1 element, ...", "expected empty table", "expected table, found integer".
std::expected<std::size_t, TomlReadError> toml_read_variant(const toml::node& value,
                                                            std::span<const std::string_view> wire_names);

// How a value is written into its table: as `key = value`, as a [section], as [[sections]], not
// at all (an absent optional value), or not possible (a number TOML cannot hold).
enum class TomlForm { value, table, tables, absent, unwritable };

// Writes TOML text section by section. The first failure is kept and ends the text.
class TomlWriter {
 public:
  void header(const TomlPath& path);        // "[a.b]"
  void array_header(const TomlPath& path);  // "[[a.b]]"
  void value(std::string_view key, const toml::node& value);
  void fail(const TomlPath& path, std::string_view what);
  std::expected<std::string, std::string> take();

 private:
  void begin_section();

  std::string out_;
  std::optional<std::string> failure_;
};

template <typename T>
struct TomlCodec;

template <>
struct TomlCodec<std::string> {
  static TomlReadResult read_toml(const toml::node& value, std::string& out);
  static TomlForm toml_form(const std::string&) { return TomlForm::value; }
  static toml::value<std::string> toml_value(const std::string& value) { return toml::value<std::string>(value); }
};

template <>
struct TomlCodec<bool> {
  static TomlReadResult read_toml(const toml::node& value, bool& out);
  static TomlForm toml_form(bool) { return TomlForm::value; }
  static toml::value<bool> toml_value(bool value) { return toml::value<bool>(value); }
};

// A float, or an integer taken as one.
template <>
struct TomlCodec<double> {
  static TomlReadResult read_toml(const toml::node& value, double& out);
  static TomlForm toml_form(double) { return TomlForm::value; }
  static toml::value<double> toml_value(double value) { return toml::value<double>(value); }
};

// TOML integers are signed 64-bit: a larger unsigned value cannot be written.
template <std::integral T, const std::string_view& Word>
struct TomlIntegerCodec {
  static TomlReadResult read_toml(const toml::node& value, T& out) {
    if constexpr (std::is_signed_v<T>) {
      std::int64_t number = 0;
      auto read = toml_read_signed(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), Word, number);
      if (read) out = static_cast<T>(number);
      return read;
    } else {
      std::uint64_t number = 0;
      auto read = toml_read_unsigned(value, std::numeric_limits<T>::max(), Word, number);
      if (read) out = static_cast<T>(number);
      return read;
    }
  }
  static TomlForm toml_form(T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max())) return TomlForm::unwritable;
    }
    return TomlForm::value;
  }
  static toml::value<std::int64_t> toml_value(T value) {
    return toml::value<std::int64_t>(static_cast<std::int64_t>(value));
  }
};

template <>
struct TomlCodec<std::uint32_t> : TomlIntegerCodec<std::uint32_t, u32_word> {};
template <>
struct TomlCodec<std::uint64_t> : TomlIntegerCodec<std::uint64_t, u64_word> {};
template <>
struct TomlCodec<std::int32_t> : TomlIntegerCodec<std::int32_t, i32_word> {};
template <>
struct TomlCodec<std::int64_t> : TomlIntegerCodec<std::int64_t, i64_word> {};

// Present exactly when its key is.
template <typename T>
struct TomlCodec<std::optional<T>> {
  static TomlReadResult read_toml(const toml::node& value, std::optional<T>& out) {
    return TomlCodec<T>::read_toml(value, out.emplace());
  }
  static TomlForm toml_form(const std::optional<T>& value) {
    return value ? TomlCodec<T>::toml_form(*value) : TomlForm::absent;
  }
  // Asked only after toml_form said the value is there.
  static auto toml_value(const std::optional<T>& value) {
    return TomlCodec<T>::toml_value(*value);  // NOLINT(bugprone-unchecked-optional-access)
  }
};

template <typename T>
inline constexpr bool toml_writes_sections_v = requires(TomlWriter& writer, const TomlPath& path, const T& value) {
  TomlCodec<T>::write_toml_element(writer, path, value);
};

// An array; a list of records is a list of [[sections]] (or inline tables) when read, and written
// so when it is not empty.
template <typename T>
struct TomlCodec<std::vector<T>> {
  static TomlReadResult read_toml(const toml::node& value, std::vector<T>& out) {
    const auto* array = value.as_array();
    if (array == nullptr) return toml_invalid_type(value, "a sequence");
    out.clear();
    out.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
      T item{};
      if (auto read = TomlCodec<T>::read_toml((*array)[i], item); !read) {
        return std::unexpected(toml_error_inside(std::move(read.error()), i));
      }
      out.push_back(std::move(item));
    }
    return {};
  }
  static TomlForm toml_form(const std::vector<T>& list) {
    if constexpr (toml_writes_sections_v<T>) {
      return list.empty() ? TomlForm::value : TomlForm::tables;
    } else {
      for (const auto& item : list) {
        if (TomlCodec<T>::toml_form(item) != TomlForm::value) return TomlForm::unwritable;
      }
      return TomlForm::value;
    }
  }
  static toml::array toml_value(const std::vector<T>& list) {
    toml::array array;
    if constexpr (!toml_writes_sections_v<T>) {
      for (const auto& item : list) array.push_back(TomlCodec<T>::toml_value(item));
    }
    return array;
  }
  static void write_toml(TomlWriter& writer, const TomlPath& path, const std::vector<T>& list)
    requires toml_writes_sections_v<T>
  {
    for (const auto& item : list) TomlCodec<T>::write_toml_element(writer, path, item);
  }
};

// Writes a table whose entries are given by `visit(entry)`, where `entry(key, form, write_value,
// write_section)` is called once per entry in order: the header (when the table needs one of its
// own), then every `key = value`, then every section.
template <typename Visit>
void toml_write_table(TomlWriter& writer, const TomlPath& path, bool array_element, const Visit& visit) {
  bool has_values = false;
  bool has_sections = false;
  visit([&](std::string_view key, TomlForm form, const auto&, const auto&) {
    if (form == TomlForm::value) has_values = true;
    if (form == TomlForm::table || form == TomlForm::tables) has_sections = true;
    if (form != TomlForm::unwritable) return;
    TomlPath inner = path;
    inner.emplace_back(key);
    writer.fail(inner, "holds a number that TOML cannot hold");
  });
  if (array_element) {
    writer.array_header(path);
  } else if (!path.empty() && (has_values || !has_sections)) {
    writer.header(path);
  }
  visit([&](std::string_view key, TomlForm form, const auto& write_value, const auto&) {
    if (form == TomlForm::value) write_value(key);
  });
  visit([&](std::string_view key, TomlForm form, const auto&, const auto& write_section) {
    if (form != TomlForm::table && form != TomlForm::tables) return;
    TomlPath inner = path;
    inner.emplace_back(key);
    write_section(inner);
  });
}

// A map from texts, as a table of its own; written in ascending byte order of its keys.
template <typename T>
struct TomlCodec<std::map<std::string, T>> {
  static TomlReadResult read_toml(const toml::node& value, std::map<std::string, T>& out) {
    const auto* table = value.as_table();
    if (table == nullptr) return toml_invalid_type(value, "a map");
    out.clear();
    for (const auto& [key, element] : *table) {
      T item{};
      if (auto read = TomlCodec<T>::read_toml(element, item); !read) {
        return std::unexpected(toml_error_inside(std::move(read.error()), key.str()));
      }
      out.emplace(std::string(key.str()), std::move(item));
    }
    return {};
  }
  static TomlForm toml_form(const std::map<std::string, T>&) { return TomlForm::table; }
  static void write_toml(TomlWriter& writer, const TomlPath& path, const std::map<std::string, T>& map) {
    toml_write_table(writer, path, false, [&](const auto& entry) {
      for (const auto& pair : map) {
        const auto& key = pair.first;
        const auto& item = pair.second;
        entry(
            key, TomlCodec<T>::toml_form(item),
            [&](std::string_view name) {
              if constexpr (requires { TomlCodec<T>::toml_value(item); }) {
                writer.value(name, TomlCodec<T>::toml_value(item));
              }
            },
            [&](const TomlPath& inner) {
              if constexpr (requires { TomlCodec<T>::write_toml(writer, inner, item); }) {
                TomlCodec<T>::write_toml(writer, inner, item);
              }
            });
      }
    });
  }
};

template <typename T>
  requires described_enum<T>
struct TomlCodec<T> {
  static TomlReadResult read_toml(const toml::node& value, T& out) {
    auto variant = toml_read_variant(value, description_of<T>.wire_names);
    if (!variant) return std::unexpected(std::move(variant.error()));
    out = static_cast<T>(*variant);
    return {};
  }
  static TomlForm toml_form(T) { return TomlForm::value; }
  static toml::value<std::string> toml_value(T value) {
    return toml::value<std::string>(std::string(description_of<T>.wire_names[static_cast<std::size_t>(value)]));
  }
};

template <typename T, auto Normalise>
struct TomlFieldCodec<NormalisedCodec<T, Normalise>> {
  static TomlReadResult read_toml(const toml::node& value, T& out) {
    auto read = TomlCodec<T>::read_toml(value, out);
    if (read) out = Normalise(std::move(out));
    return read;
  }
  static TomlForm toml_form(const T& value) { return TomlCodec<T>::toml_form(value); }
  static auto toml_value(const T& value) { return TomlCodec<T>::toml_value(value); }
};

template <typename T>
struct TomlFieldCodec<PresenceCodec<T>> {
  static TomlReadResult read_toml(const toml::node& value, std::optional<T>& out) {
    return TomlCodec<T>::read_toml(value, out.emplace());
  }
};

namespace toml_record_codec {

// The TOML side of a row: TomlCodec of the member, or that of the row's own codec.
template <typename Row>
using row_codec = std::conditional_t<std::is_same_v<typename Row::codec, JsonCodec<typename Row::member_type>>,
                                     TomlCodec<typename Row::member_type>, TomlFieldCodec<typename Row::codec>>;

template <typename T, std::size_t I>
TomlReadResult read_member(const toml::node& value, T& out) {
  constexpr auto& row = row_at<I>(description_of<T>.fields);
  using Row = std::remove_cvref_t<decltype(row)>;
  auto read = row_codec<Row>::read_toml(value, out.*(row.member));
  if (!read) return std::unexpected(toml_error_inside(std::move(read.error()), row.key));
  return {};
}

template <typename T>
struct Readers {
  using Reader = TomlReadResult (*)(const toml::node&, T&);
  static constexpr auto all = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Reader, sizeof...(I)>{&read_member<T, I>...};
  }(std::make_index_sequence<record_codec::field_count<T>>{});
};

// A table's entries by their position in the text: toml++ keeps them sorted by key, and the
// first fault reported must be the first one the reader of the file comes to.
std::vector<std::pair<const toml::key*, const toml::node*>> entries_in_document_order(const toml::table& table);

template <typename T>
TomlReadResult read_table(const toml::table& table, T& out) {
  using R = record_codec::Rows<T>;
  constexpr std::size_t count = record_codec::field_count<T>;
  std::array<bool, count> seen{};
  for (const auto& [key, value] : entries_in_document_order(table)) {
    const std::string_view name = key->str();
    for (std::size_t i = 0; i < count; ++i) {
      if (R::keys[i] != name && (R::rules[i].alias.empty() || R::rules[i].alias != name)) continue;
      if (seen[i]) return toml_failure(*value, duplicate_field_text(R::keys[i]));
      seen[i] = true;
      if (auto read = Readers<T>::all[i](*value, out); !read) return read;
      break;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i] && R::rules[i].read == ReadRule::required) return toml_failure(table, missing_field_text(R::keys[i]));
  }
  return {};
}

// The array form: element n is field n. An array that ends early leaves the fields that may be
// left off at their defaults; elements past the last field are passed over.
template <typename T>
TomlReadResult read_array(const toml::array& array, T& out) {
  using R = record_codec::Rows<T>;
  constexpr std::size_t count = record_codec::field_count<T>;
  for (std::size_t i = 0; i < count; ++i) {
    if (i == array.size()) {
      if (R::rules[i].may_leave_off_array) break;  // so may every later field
      return toml_failure(array, short_array_text(description_of<T>.name, array.size(), count));
    }
    if (auto read = Readers<T>::all[i](array[i], out); !read) return read;
  }
  return {};
}

template <typename T, typename Entry, std::size_t I>
void visit_member(TomlWriter& writer, const T& record, const Entry& entry) {
  constexpr auto& row = row_at<I>(description_of<T>.fields);
  using Row = std::remove_cvref_t<decltype(row)>;
  if constexpr (row.rules.write != WriteRule::never) {
    using Codec = row_codec<Row>;
    const auto& value = record.*(row.member);
    entry(
        row.key, Codec::toml_form(value),
        [&](std::string_view key) {
          if constexpr (requires { Codec::toml_value(value); }) writer.value(key, Codec::toml_value(value));
        },
        [&](const TomlPath& path) {
          if constexpr (requires { Codec::write_toml(writer, path, value); }) Codec::write_toml(writer, path, value);
        });
  }
}

template <typename T>
void write_table(TomlWriter& writer, const TomlPath& path, const T& record, bool array_element) {
  toml_write_table(writer, path, array_element, [&](const auto& entry) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (visit_member<T, std::remove_cvref_t<decltype(entry)>, I>(writer, record, entry), ...);
    }(std::make_index_sequence<record_codec::field_count<T>>{});
  });
}

}  // namespace toml_record_codec

// Records are read into a value that holds the record's defaults, as in the JSON form.
template <typename T>
  requires described_record<T>
struct TomlCodec<T> {
  static TomlReadResult read_toml(const toml::node& value, T& out) {
    if (const auto* table = value.as_table()) return toml_record_codec::read_table(*table, out);
    if (const auto* array = value.as_array()) return toml_record_codec::read_array(*array, out);
    return toml_invalid_type(value, std::string("struct ").append(description_of<T>.name));
  }
  static TomlForm toml_form(const T&) { return TomlForm::table; }
  static void write_toml(TomlWriter& writer, const TomlPath& path, const T& value) {
    toml_record_codec::write_table(writer, path, value, false);
  }
  static void write_toml_element(TomlWriter& writer, const TomlPath& path, const T& value) {
    toml_record_codec::write_table(writer, path, value, true);
  }
};

// Parses a whole TOML text; the error names the position of the syntax error.
std::expected<toml::table, std::string> parse_toml_text(std::string_view text);

// Parses a whole TOML text and reads its root table as T; the error is one text with the position.
template <typename T>
Decoded<T> read_toml_document(std::string_view text) {
  auto root = parse_toml_text(text);
  if (!root) return std::unexpected(std::move(root.error()));
  T out{};
  if (auto read = TomlCodec<T>::read_toml(*root, out); !read) return std::unexpected(toml_error_text(read.error()));
  return out;
}

// Writes a record as the root of a TOML text.
template <typename T>
std::expected<std::string, std::string> write_toml_document(const T& value) {
  TomlWriter writer;
  TomlCodec<T>::write_toml(writer, {}, value);
  return writer.take();
}

}  // namespace pelmor::support
