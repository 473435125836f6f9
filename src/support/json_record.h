#pragma once
// Records as data: each record type is described once, as a table of fields, and one reader and one
// writer serve every record. A record is read from a JSON object (keys matched byte for byte, visited
// in ascending byte order, unknown keys ignored) or from a JSON array in declaration order, and is
// written as a compact object with its keys in declaration order. Enumerations are described by one
// table of wire names each. A failed read yields one text, the first failure met, in the words the
// pages expect.
//
// A type takes part by declaring, in its own namespace (found by argument-dependent lookup),
//
//   constexpr auto json_description(std::type_identity<RepoRequest>) {
//     return support::record<RepoRequest>("RepoRequest", support::field("repoPath", &RepoRequest::repo_path));
//   }
//
// or, for an enumeration, `return support::enumeration<Tool>({{Tool::meld, "Meld"}, ...});`, or, for
// a record of several forms held in a std::variant and written with a tag key first,
// `return support::tagged<Event>("event", &Event::value, support::form<Output>("output"), ...);`, or,
// for one whose form stands under a key of its own beside the tag, read and written,
// `return support::tagged_content<Options>("Options", "mode", "options", &Options::value,
//                                           support::form<Clone>("clone"), ...);`
// where a form without fields, `return support::unit<Stop>();`, stands without the content key.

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
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_writer.h"
#include "record_description.h"

namespace pelmor::support {

// The failure texts and value readers the codecs share.
std::string describe_json_value(const nlohmann::json& value);  // the "found" part of a type error
std::unexpected<std::string> invalid_type(const nlohmann::json& found, std::string_view expected);
std::string missing_field_text(std::string_view key);
std::string short_array_text(std::string_view record, std::size_t present, std::size_t fields);
std::string surplus_array_text(std::size_t length);
// A content-tagged record's array form without its tag or its content.
std::string short_tagged_array_text(std::string_view record, std::size_t present);
ReadResult read_unsigned(const nlohmann::json& value, std::uint64_t max, std::string_view word, std::uint64_t& out);
ReadResult read_signed(const nlohmann::json& value, std::int64_t min, std::int64_t max, std::string_view word,
                       std::int64_t& out);
std::string duplicate_field_text(std::string_view key);
// Reads an enumeration value by the one rule of all enumerations; gives the variant's position.
std::expected<std::size_t, std::string> read_variant(const nlohmann::json& value,
                                                     std::span<const std::string_view> wire_names);
// Matches a variant's name exactly, whatever carried it; fails with the unknown-variant text.
std::expected<std::size_t, std::string> variant_named(std::string_view name,
                                                      std::span<const std::string_view> wire_names);
// "invalid args `{key}` for command `{command}`: {detail}"
std::string argument_error_text(std::string_view command, std::string_view key, std::string_view detail);
// The value under `key` of a command's payload; nullptr when an optional argument is absent.
std::expected<const nlohmann::json*, std::string> find_argument(const nlohmann::json& payload, std::string_view command,
                                                                std::string_view key, bool optional);

// Each codec reads a value, writes it, and tells how many bytes the written value takes at most
// (a text with escapes or ill-formed UTF-8 takes more), so a reply is written into a buffer reserved
// once instead of one that grows and is copied as it goes.
template <>
struct JsonCodec<std::string> {
  static ReadResult read(const nlohmann::json& value, std::string& out);
  static void write(JsonWriter& writer, const std::string& value) { writer.string(value); }
  static std::size_t size_hint(const std::string& value) { return value.size() + 2; }
};

template <>
struct JsonCodec<bool> {
  static ReadResult read(const nlohmann::json& value, bool& out);
  static void write(JsonWriter& writer, bool value) { writer.boolean(value); }
  static std::size_t size_hint(bool) { return 5; }
};

template <>
struct JsonCodec<double> {
  static ReadResult read(const nlohmann::json& value, double& out);
  static void write(JsonWriter& writer, double value) { writer.floating(value); }
  static std::size_t size_hint(double) { return 24; }
};

// Written only: no request carries a 32-bit float.
template <>
struct JsonCodec<float> {
  static void write(JsonWriter& writer, float value) { writer.floating(value); }
  static std::size_t size_hint(float) { return 16; }
};

template <std::integral T, const std::string_view& Word>
struct IntegerCodec {
  static ReadResult read(const nlohmann::json& value, T& out) {
    if constexpr (std::is_signed_v<T>) {
      std::int64_t number = 0;
      auto read = read_signed(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), Word, number);
      if (read) out = static_cast<T>(number);
      return read;
    } else {
      std::uint64_t number = 0;
      auto read = read_unsigned(value, std::numeric_limits<T>::max(), Word, number);
      if (read) out = static_cast<T>(number);
      return read;
    }
  }
  static void write(JsonWriter& writer, T value) {
    if constexpr (std::is_signed_v<T>) {
      writer.integer(value);
    } else {
      writer.unsigned_integer(value);
    }
  }
  static std::size_t size_hint(T) { return std::numeric_limits<T>::digits10 + 2; }
};

template <>
struct JsonCodec<std::uint16_t> : IntegerCodec<std::uint16_t, u16_word> {};
template <>
struct JsonCodec<std::uint32_t> : IntegerCodec<std::uint32_t, u32_word> {};
template <>
struct JsonCodec<std::uint64_t> : IntegerCodec<std::uint64_t, u64_word> {};
template <>
struct JsonCodec<std::int32_t> : IntegerCodec<std::int32_t, i32_word> {};
template <>
struct JsonCodec<std::int64_t> : IntegerCodec<std::int64_t, i64_word> {};

// An optional value: null, or what `Codec` reads and writes.
template <typename T, typename Codec>
struct OptionalCodec {
  static ReadResult read(const nlohmann::json& value, std::optional<T>& out) {
    if (value.is_null()) {
      out.reset();
      return {};
    }
    return Codec::read(value, out.emplace());
  }
  static void write(JsonWriter& writer, const std::optional<T>& value) {
    if (!value) {
      writer.null_value();
      return;
    }
    Codec::write(writer, *value);
  }
  static std::size_t size_hint(const std::optional<T>& value) { return value ? Codec::size_hint(*value) : 4; }
};

template <typename T>
struct JsonCodec<std::optional<T>> : OptionalCodec<T> {};

template <typename T>
struct JsonCodec<std::vector<T>> {
  static ReadResult read(const nlohmann::json& value, std::vector<T>& out) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    out.clear();
    out.reserve(value.size());
    for (const auto& element : value) {
      T item{};
      if (auto read = JsonCodec<T>::read(element, item); !read) return read;
      out.push_back(std::move(item));
    }
    return {};
  }
  static void write(JsonWriter& writer, const std::vector<T>& list) {
    writer.begin_array();
    for (const auto& item : list) JsonCodec<T>::write(writer, item);
    writer.end_array();
  }
  static std::size_t size_hint(const std::vector<T>& list) {
    std::size_t size = 2 + list.size();
    for (const auto& item : list) size += JsonCodec<T>::size_hint(item);
    return size;
  }
};

// A map from texts, as an object; written in ascending byte order of its keys.
template <typename T>
struct JsonCodec<std::map<std::string, T>> {
  static ReadResult read(const nlohmann::json& value, std::map<std::string, T>& out) {
    if (!value.is_object()) return invalid_type(value, "a map");
    out.clear();
    for (const auto& [key, element] : value.items()) {
      T item{};
      if (auto read = JsonCodec<T>::read(element, item); !read) return read;
      out.emplace(key, std::move(item));
    }
    return {};
  }
  static void write(JsonWriter& writer, const std::map<std::string, T>& map) {
    writer.begin_object();
    for (const auto& [key, item] : map) {
      writer.key(key);
      JsonCodec<T>::write(writer, item);
    }
    writer.end_object();
  }
  static std::size_t size_hint(const std::map<std::string, T>& map) {
    std::size_t size = 2 + map.size();
    for (const auto& [key, item] : map) size += key.size() + 3 + JsonCodec<T>::size_hint(item);
    return size;
  }
};

template <typename T>
  requires described_enum<T>
struct JsonCodec<T> {
  static ReadResult read(const nlohmann::json& value, T& out) {
    auto name = read_variant(value, description_of<T>.read_names);
    if (!name) return std::unexpected(std::move(name.error()));
    out = description_of<T>.read_variants[*name];
    return {};
  }
  static void write(JsonWriter& writer, T value) {
    writer.string(description_of<T>.wire_names[static_cast<std::size_t>(value)]);
  }
  static std::size_t size_hint(T value) {
    return description_of<T>.wire_names[static_cast<std::size_t>(value)].size() + 2;
  }
};

namespace record_codec {

template <typename T>
inline constexpr std::size_t field_count = std::remove_cvref_t<decltype(description_of<T>.fields)>::size;

template <typename T, std::size_t I>
ReadResult read_member(const nlohmann::json& value, T& out) {
  constexpr auto& row = row_at<I>(description_of<T>.fields);
  using Row = std::remove_cvref_t<decltype(row)>;
  return Row::codec::read(value, out.*(row.member));
}

// The table's rows as arrays, so that the readers walk them with a plain index.
template <typename T>
struct Rows {
  using Reader = ReadResult (*)(const nlohmann::json&, T&);
  static constexpr auto keys =
      apply_rows([](const auto&... row) { return std::array{row.key...}; }, description_of<T>.fields);
  static constexpr auto rules =
      apply_rows([](const auto&... row) { return std::array{row.rules...}; }, description_of<T>.fields);
  static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Reader, sizeof...(I)>{&read_member<T, I>...};
  }(std::make_index_sequence<field_count<T>>{});
};

template <typename T>
ReadResult read_array(const nlohmann::json::array_t& array, T& out) {
  using R = Rows<T>;
  for (std::size_t i = 0; i < field_count<T>; ++i) {
    if (i == array.size()) {
      if (R::rules[i].may_leave_off_array) break;  // so may every later field
      return std::unexpected(short_array_text(description_of<T>.name, array.size(), field_count<T>));
    }
    if (auto read = R::readers[i](array[i], out); !read) return read;
  }
  if (array.size() > field_count<T>) return std::unexpected(surplus_array_text(array.size()));
  return {};
}

template <typename T>
ReadResult read_object(const nlohmann::json::object_t& object, T& out) {
  using R = Rows<T>;
  std::array<bool, field_count<T>> seen{};
  // The map holds its keys in ascending byte order: of several wrong values, the one under the key
  // that sorts first is reported, and a wrong value goes before a missing key.
  for (const auto& [key, value] : object) {
    for (std::size_t i = 0; i < field_count<T>; ++i) {
      if (R::keys[i] != key && (R::rules[i].alias.empty() || R::rules[i].alias != key)) continue;
      if (seen[i]) return std::unexpected(duplicate_field_text(R::keys[i]));
      seen[i] = true;
      if (auto read = R::readers[i](value, out); !read) return read;
      break;
    }
  }
  for (std::size_t i = 0; i < field_count<T>; ++i) {
    if (!seen[i] && R::rules[i].read == ReadRule::required) return std::unexpected(missing_field_text(R::keys[i]));
  }
  return {};
}

template <typename T, std::size_t I>
void write_member(JsonWriter& writer, const T& record) {
  constexpr auto& row = row_at<I>(description_of<T>.fields);
  using Row = std::remove_cvref_t<decltype(row)>;
  if constexpr (row.rules.write != WriteRule::never) {
    const auto& value = record.*(row.member);
    if constexpr (is_optional_v<typename Row::member_type>) {
      static_assert(row.rules.write != WriteRule::always, "say how an empty optional field is written");
      if (!value && row.rules.write == WriteRule::omitted_when_absent) return;
    }
    if constexpr (row.rules.write == WriteRule::omitted_when_false) {
      if (!value) return;
    }
    writer.key(row.key);
    Row::codec::write(writer, value);
  }
}

// The key, its quotes, the colon, the comma and the value.
template <typename T, std::size_t I>
std::size_t member_size_hint(const T& record) {
  constexpr auto& row = row_at<I>(description_of<T>.fields);
  using Row = std::remove_cvref_t<decltype(row)>;
  if constexpr (row.rules.write == WriteRule::never) {
    return 0;
  } else {
    return row.key.size() + 4 + Row::codec::size_hint(record.*(row.member));
  }
}

// The record's members in declaration order, inside an object the caller has opened.
template <typename T>
void write_members(JsonWriter& writer, const T& record) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (write_member<T, I>(writer, record), ...);
  }(std::make_index_sequence<field_count<T>>{});
}

template <typename T>
std::size_t members_size_hint(const T& record) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (std::size_t{0} + ... + member_size_hint<T, I>(record));
  }(std::make_index_sequence<field_count<T>>{});
}

}  // namespace record_codec

// Records are read into a value that holds the record's defaults (a fresh `T{}`).
template <typename T>
  requires described_record<T>
struct JsonCodec<T> {
  static ReadResult read(const nlohmann::json& value, T& out) {
    if (value.is_array()) return record_codec::read_array(value.get_ref<const nlohmann::json::array_t&>(), out);
    if (value.is_object()) return record_codec::read_object(value.get_ref<const nlohmann::json::object_t&>(), out);
    return invalid_type(value, std::string("struct ").append(description_of<T>.name));
  }
  static void write(JsonWriter& writer, const T& value) {
    writer.begin_object();
    record_codec::write_members(writer, value);
    writer.end_object();
  }
  static std::size_t size_hint(const T& value) { return 2 + record_codec::members_size_hint(value); }
};

// A tagged record is written as one object: the tag key with the form's tag, then the form's fields.
template <typename T>
  requires described_tagged<T>
struct JsonCodec<T> {
  static void write(JsonWriter& writer, const T& value) {
    constexpr auto& description = description_of<T>;
    const auto& held = value.*(description.member);
    writer.begin_object();
    writer.key(description.tag_key);
    writer.string(description.tags[held.index()]);
    std::visit([&writer](const auto& form) { record_codec::write_members(writer, form); }, held);
    writer.end_object();
  }
  static std::size_t size_hint(const T& value) {
    constexpr auto& description = description_of<T>;
    const auto& held = value.*(description.member);
    const std::size_t tag = description.tag_key.size() + description.tags[held.index()].size() + 6;
    return 2 + tag + std::visit([](const auto& form) { return record_codec::members_size_hint(form); }, held);
  }
};

// A form without fields, as the content of a content-tagged record: null.
template <typename T>
  requires described_unit<T>
struct JsonCodec<T> {
  static ReadResult read(const nlohmann::json& value, T&) {
    if (!value.is_null()) return invalid_type(value, "unit");
    return {};
  }
  static void write(JsonWriter& writer, const T&) { writer.null_value(); }
  static std::size_t size_hint(const T&) { return 4; }
};

// A content-tagged record: {tag key: tag, content key: the form's record}, the content key left out
// for a form without fields. An object's keys may come in any order, as the whole object is at hand
// before the form is read.
template <typename T>
  requires described_content_tagged<T>
struct JsonCodec<T> {
  static ReadResult read(const nlohmann::json& value, T& out) {
    constexpr auto& description = description_of<T>;
    const nlohmann::json* tag = nullptr;
    const nlohmann::json* content = nullptr;
    if (value.is_array()) {
      if (value.size() < 2) return std::unexpected(short_tagged_array_text(description.name, value.size()));
      if (value.size() > 2) return std::unexpected(surplus_array_text(value.size()));
      tag = &value[0];
      content = &value[1];
    } else if (value.is_object()) {
      if (const auto found = value.find(description.tag_key); found != value.end()) tag = &*found;
      if (const auto found = value.find(description.content_key); found != value.end()) content = &*found;
      if (tag == nullptr) return std::unexpected(missing_field_text(description.tag_key));
    } else {
      return invalid_type(value, std::string("enum ").append(description.name));
    }
    if (!tag->is_string()) return invalid_type(*tag, "variant identifier");
    auto form = variant_named(tag->get_ref<const std::string&>(), description.tags);
    if (!form) return std::unexpected(std::move(form.error()));
    return read_form(*form, content, out.*(description.member));
  }
  static void write(JsonWriter& writer, const T& value) {
    constexpr auto& description = description_of<T>;
    const auto& held = value.*(description.member);
    writer.begin_object();
    writer.key(description.tag_key);
    writer.string(description.tags[held.index()]);
    std::visit(
        [&writer](const auto& form) {
          using Alternative = std::decay_t<decltype(form)>;
          if constexpr (!described_unit<Alternative>) {
            writer.key(description.content_key);
            JsonCodec<Alternative>::write(writer, form);
          }
        },
        held);
    writer.end_object();
  }
  static std::size_t size_hint(const T& value) {
    constexpr auto& description = description_of<T>;
    const auto& held = value.*(description.member);
    const std::size_t keys =
        description.tag_key.size() + description.tags[held.index()].size() + description.content_key.size() + 10;
    return 2 + keys +
           std::visit([](const auto& form) { return JsonCodec<std::decay_t<decltype(form)>>::size_hint(form); }, held);
  }

 private:
  using Held = std::remove_cvref_t<decltype(std::declval<T&>().*(description_of<T>.member))>;
  // `content` is a null pointer when the object has no content key.
  using FormReader = ReadResult (*)(const nlohmann::json*, Held&);

  template <std::size_t I>
  static ReadResult read_alternative(const nlohmann::json* content, Held& held) {
    using Alternative = std::variant_alternative_t<I, Held>;
    if (content == nullptr) {
      if constexpr (described_unit<Alternative>) {
        held.template emplace<I>();
        return {};
      }
      return std::unexpected(missing_field_text(description_of<T>.content_key));
    }
    return JsonCodec<Alternative>::read(*content, held.template emplace<I>());
  }
  static ReadResult read_form(std::size_t index, const nlohmann::json* content, Held& held) {
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<FormReader, sizeof...(I)>{&read_alternative<I>...};
    }(std::make_index_sequence<std::variant_size_v<Held>>{});
    return readers[index](content, held);
  }
};

// A value read as T, then passed through `Normalise`, a function from T (a floor, a range, a
// trimmed text); written as T. Its TOML side does the same (toml_record.h).
template <typename T, auto Normalise>
struct NormalisedCodec {
  static ReadResult read(const nlohmann::json& value, T& out) {
    auto read = JsonCodec<T>::read(value, out);
    if (read) out = Normalise(std::move(out));
    return read;
  }
  static void write(JsonWriter& writer, const T& value) { JsonCodec<T>::write(writer, value); }
  static std::size_t size_hint(const T& value) { return JsonCodec<T>::size_hint(value); }
};

// A std::optional field that is set exactly when its key is present, with a value of T: unlike an
// optional value, JSON null is a wrong type. For fields read from older files and never written.
template <typename T>
struct PresenceCodec {
  static ReadResult read(const nlohmann::json& value, std::optional<T>& out) {
    return JsonCodec<T>::read(value, out.emplace());
  }
};

// Reads a value; the error is the failure's text alone.
template <typename T>
Decoded<T> read_json(const nlohmann::json& value) {
  T out{};
  if (auto read = JsonCodec<T>::read(value, out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

// Reads the argument `key` of `command` from the call's payload. A std::optional argument is empty
// when its key is missing or null. The error is the whole text the page's call fails with.
template <typename T>
Decoded<T> decode_argument(const nlohmann::json& payload, std::string_view command, std::string_view key) {
  auto found = find_argument(payload, command, key, is_optional_v<T>);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found == nullptr) return T{};
  auto read = read_json<T>(**found);
  if (!read) return std::unexpected(argument_error_text(command, key, read.error()));
  return read;
}

// Writes a value as compact JSON text, into a buffer reserved for it once.
template <typename T>
std::string write_json(const T& value) {
  JsonWriter writer(JsonCodec<T>::size_hint(value));
  JsonCodec<T>::write(writer, value);
  return writer.take();
}

}  // namespace pelmor::support
