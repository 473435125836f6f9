#pragma once
// The tables that describe records, without what reads and writes them: a record's header includes
// this one, and only the files that read or write JSON include json_record.h, which brings in the
// JSON library. How a type takes part is told in json_record.h.

#include <array>
#include <concepts>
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

#include <nlohmann/json_fwd.hpp>

namespace pelmor::support {

// Success, or the text of the first failure met while reading.
using ReadResult = std::expected<void, std::string>;
// A value read, or that text.
template <typename T>
using Decoded = std::expected<T, std::string>;

enum class ReadRule {
  required,   // the key must be present; null is a wrong type (except for a std::optional field)
  optional,   // std::optional fields only: an absent key or null leaves the field empty
  defaulted,  // an absent key keeps the record's default member value; null is a wrong type
};

enum class WriteRule {
  always,               // the key is always written
  null_when_absent,     // std::optional fields: written as null when empty
  omitted_when_absent,  // std::optional fields: the key is left out when empty
  never,                // read only: the field is kept for what older files hold and never written
  omitted_when_false,   // bool fields: the key is written only when the flag is set
};

// How one field is read and written. Defaults: required, always written, needed in the array form.
struct FieldRules {
  ReadRule read = ReadRule::required;
  WriteRule write = WriteRule::always;
  // The array form may end before this field, which then keeps its default. Never true for a
  // required field; a defaulted or optional field says which (a defaulted field followed by needed
  // ones keeps its default only in the object form).
  bool may_leave_off_array = false;
  // A second key that reads into the same field; a record holding both fails with "duplicate field"
  // naming the field's own key. Never written.
  std::string_view alias{};
};

// The rules of a reply field written as null when empty.
inline constexpr FieldRules null_when_absent{.write = WriteRule::null_when_absent};
// The rules of a field that an absent key leaves at its default, in both forms.
inline constexpr FieldRules defaulted{.read = ReadRule::defaulted, .may_leave_off_array = true};
// The rules of an optional field that an absent key or null leaves empty, written as null.
inline constexpr FieldRules nullable{
    .read = ReadRule::optional, .write = WriteRule::null_when_absent, .may_leave_off_array = true};

template <typename T>
struct JsonCodec;

template <typename T>
inline constexpr bool is_optional_v = false;
template <typename T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

// One row of a record's table. Codec reads and writes the member's value (JsonCodec<Member> unless
// the row names another, such as SizeCodec).
template <typename Record, typename Member, typename Codec>
struct Field {
  using record_type = Record;
  using member_type = Member;
  using codec = Codec;

  std::string_view key;
  Member Record::* member;
  FieldRules rules;
};

// The rows of a table, each in a base of its own. Not a std::tuple: every unit that sees a table
// compiles its type, and a tuple's constructors of forty rows cost each such unit seconds.
template <std::size_t I, typename Row>
struct RowSlot {
  Row row;
};
template <typename Indices, typename... Rows>
struct RowList;
template <std::size_t... I, typename... Rows>
struct RowList<std::index_sequence<I...>, Rows...> : RowSlot<I, Rows>... {
  static constexpr std::size_t size = sizeof...(Rows);
};
template <typename... Rows>
using RowsOf = RowList<std::index_sequence_for<Rows...>, Rows...>;

// Row I of a table.
template <std::size_t I, typename Row>
constexpr const Row& row_at(const RowSlot<I, Row>& slot) {
  return slot.row;
}

// `visit(row...)` over every row of a table, in order.
template <typename Visit, std::size_t... I, typename... Rows>
constexpr decltype(auto) apply_rows(Visit&& visit, const RowList<std::index_sequence<I...>, Rows...>& rows) {
  return std::forward<Visit>(visit)(static_cast<const RowSlot<I, Rows>&>(rows).row...);
}

template <typename Record, typename... Fields>
struct RecordDescription {
  std::string_view name;  // in error texts as "struct {name}"
  RowsOf<Fields...> fields;
};

template <typename Enum, std::size_t N, std::size_t M = N>
struct EnumDescription {
  std::array<std::string_view, N> wire_names;  // indexed by the enumerator's value; the names written
  // Every name read, in the order the unknown-variant text lists them, and the variant each reads as.
  std::array<std::string_view, M> read_names;
  std::array<Enum, M> read_variants;
};

// A record of several forms: the variant member holding the form, the key written first and the
// tag value of each form, in the order of the variant's alternatives. Each form is a described
// record whose fields follow the tag in the same object. Only ever written.
template <typename Record, typename Variant, std::size_t N>
struct TaggedDescription {
  std::string_view tag_key;
  Variant Record::* member;
  std::array<std::string_view, N> tags;  // indexed by the variant's index
};

// A record of several forms written as {tag key: the form's tag, content key: the form's record}, and
// read from such an object (its keys in either order, others ignored) or from the array [tag, record].
template <typename Record, typename Variant, std::size_t N>
struct ContentTaggedDescription {
  std::string_view name;  // in error texts as "enum {name}"
  std::string_view tag_key;
  std::string_view content_key;
  Variant Record::* member;
  std::array<std::string_view, N> tags;  // indexed by the variant's index
};

// One form of a tagged record: the variant's alternative and its tag value.
template <typename Alternative>
struct Form {
  std::string_view tag;
};

// A form without fields of a content-tagged record: written without the content key, read with the
// content absent or null.
template <typename Alternative>
struct UnitDescription {};

// A row of a record's table; an inconsistent row fails to compile.
template <typename Codec = void, typename Record, typename Member>
consteval auto field(std::string_view key, Member Record::* member, FieldRules rules = {}) {
  if (rules.read == ReadRule::optional && !is_optional_v<Member>) throw "only a std::optional field reads as optional";
  const bool absent_rule = rules.write == WriteRule::null_when_absent || rules.write == WriteRule::omitted_when_absent;
  if (absent_rule && !is_optional_v<Member>) throw "only a std::optional field can be absent";
  if (rules.read == ReadRule::required && rules.may_leave_off_array) throw "a required field is needed in arrays";
  if (rules.write == WriteRule::omitted_when_false && !std::is_same_v<Member, bool>) {
    throw "only a flag is omitted when false";
  }
  using RowCodec = std::conditional_t<std::is_void_v<Codec>, JsonCodec<Member>, Codec>;
  return Field<Record, Member, RowCodec>{key, member, rules};
}

// A record's table: its name and its fields in declaration order.
template <typename Record, typename... Fields>
consteval auto record(std::string_view name, Fields... fields) {
  static_assert((std::is_same_v<typename Fields::record_type, Record> && ...), "every field belongs to the record");
  const std::array<bool, sizeof...(Fields)> may_leave_off{fields.rules.may_leave_off_array...};
  for (std::size_t i = 1; i < may_leave_off.size(); ++i) {
    if (may_leave_off[i - 1] && !may_leave_off[i]) throw "only trailing fields may be left off the array form";
  }
  return RecordDescription<Record, Fields...>{name, RowsOf<Fields...>{{fields}...}};
}

// An enumeration's wire names, listed in the order of its enumerators (values 0, 1, 2, ...).
template <typename Enum, std::size_t N>
consteval auto enumeration(const std::pair<Enum, std::string_view> (&variants)[N]) {
  EnumDescription<Enum, N> description{};
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(variants[i].first) != i) throw "list the variants in declaration order";
    description.wire_names[i] = variants[i].second;
    description.read_names[i] = variants[i].second;
    description.read_variants[i] = variants[i].first;
  }
  return description;
}

// An enumeration that reads further names besides its wire names: `accepted` lists every name read,
// the wire names among them, in the order the unknown-variant text lists them.
template <typename Enum, std::size_t N, std::size_t M>
consteval auto enumeration(const std::pair<Enum, std::string_view> (&variants)[N],
                           const std::pair<Enum, std::string_view> (&accepted)[M]) {
  EnumDescription<Enum, N, M> description{};
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(variants[i].first) != i) throw "list the variants in declaration order";
    description.wire_names[i] = variants[i].second;
    bool read = false;
    for (const auto& [variant, name] : accepted) {
      read = read || (variant == variants[i].first && name == variants[i].second);
    }
    if (!read) throw "every wire name is read too";
  }
  for (std::size_t i = 0; i < M; ++i) {
    for (std::size_t j = i + 1; j < M; ++j) {
      if (accepted[i].second == accepted[j].second) throw "each name reads as one variant";
    }
    description.read_names[i] = accepted[i].second;
    description.read_variants[i] = accepted[i].first;
  }
  return description;
}

// The form of `Alternative` in a tagged record.
template <typename Alternative>
consteval Form<Alternative> form(std::string_view tag) {
  return {tag};
}

// The description of a form without fields.
template <typename Alternative>
consteval UnitDescription<Alternative> unit() {
  return {};
}

template <typename T>
inline constexpr auto description_of = json_description(std::type_identity<T>{});

// A tagged record's table: the forms are listed in the order of the variant's alternatives (any
// other order fails to deduce), and no form has a field under the tag key.
template <typename Record, typename... Alternatives>
consteval auto tagged(std::string_view tag_key, std::variant<Alternatives...> Record::* member,
                      Form<Alternatives>... forms) {
  const std::array<std::string_view, sizeof...(Alternatives)> tags{forms.tag...};
  for (std::size_t i = 0; i < tags.size(); ++i) {
    for (std::size_t j = i + 1; j < tags.size(); ++j) {
      if (tags[i] == tags[j]) throw "each form needs a tag of its own";
    }
  }
  const bool clash = (apply_rows([tag_key](const auto&... row) { return ((row.key == tag_key) || ...); },
                                 description_of<Alternatives>.fields) ||
                      ...);
  if (clash) throw "a form has a field under the tag key";
  return TaggedDescription<Record, std::variant<Alternatives...>, sizeof...(Alternatives)>{tag_key, member, tags};
}

// A content-tagged record's table: its name, the two keys, and the forms in the order of the
// variant's alternatives.
template <typename Record, typename... Alternatives>
consteval auto tagged_content(std::string_view name, std::string_view tag_key, std::string_view content_key,
                              std::variant<Alternatives...> Record::* member, Form<Alternatives>... forms) {
  if (tag_key == content_key) throw "the tag and the content need keys of their own";
  const std::array<std::string_view, sizeof...(Alternatives)> tags{forms.tag...};
  for (std::size_t i = 0; i < tags.size(); ++i) {
    for (std::size_t j = i + 1; j < tags.size(); ++j) {
      if (tags[i] == tags[j]) throw "each form needs a tag of its own";
    }
  }
  return ContentTaggedDescription<Record, std::variant<Alternatives...>, sizeof...(Alternatives)>{
      name, tag_key, content_key, member, tags};
}

template <typename T>
inline constexpr bool is_record_description_v = false;
template <typename Record, typename... Fields>
inline constexpr bool is_record_description_v<RecordDescription<Record, Fields...>> = true;
template <typename T>
inline constexpr bool is_enum_description_v = false;
template <typename Enum, std::size_t N, std::size_t M>
inline constexpr bool is_enum_description_v<EnumDescription<Enum, N, M>> = true;

template <typename T>
inline constexpr bool is_tagged_description_v = false;
template <typename Record, typename Variant, std::size_t N>
inline constexpr bool is_tagged_description_v<TaggedDescription<Record, Variant, N>> = true;
template <typename T>
inline constexpr bool is_content_tagged_description_v = false;
template <typename Record, typename Variant, std::size_t N>
inline constexpr bool is_content_tagged_description_v<ContentTaggedDescription<Record, Variant, N>> = true;
template <typename T>
inline constexpr bool is_unit_description_v = false;
template <typename Alternative>
inline constexpr bool is_unit_description_v<UnitDescription<Alternative>> = true;

template <typename T>
concept described_record = requires { json_description(std::type_identity<T>{}); } &&
                           is_record_description_v<decltype(json_description(std::type_identity<T>{}))>;
template <typename T>
concept described_tagged = requires { json_description(std::type_identity<T>{}); } &&
                           is_tagged_description_v<decltype(json_description(std::type_identity<T>{}))>;
template <typename T>
concept described_content_tagged = requires { json_description(std::type_identity<T>{}); } &&
                                   is_content_tagged_description_v<decltype(json_description(std::type_identity<T>{}))>;
template <typename T>
concept described_enum = requires { json_description(std::type_identity<T>{}); } &&
                         is_enum_description_v<decltype(json_description(std::type_identity<T>{}))>;
template <typename T>
concept described_unit = requires { json_description(std::type_identity<T>{}); } &&
                         is_unit_description_v<decltype(json_description(std::type_identity<T>{}))>;

// The codecs a table row may name; json_record.h and toml_record.h define them.
class JsonWriter;
template <typename T>
struct TomlCodec;
// The TOML side of a row's own codec (`field<Codec>`): specialised beside the code that reads that
// record as TOML, so that the header declaring the record and its codec holds nothing of TOML.
template <typename Codec>
struct TomlFieldCodec;
template <typename T, auto Normalise>
struct NormalisedCodec;
template <typename T>
struct PresenceCodec;
inline constexpr std::string_view u16_word = "u16";
inline constexpr std::string_view u32_word = "u32";
inline constexpr std::string_view u64_word = "u64";
inline constexpr std::string_view i32_word = "i32";
inline constexpr std::string_view i64_word = "i64";
inline constexpr std::string_view size_word = "usize";  // a size or an index has a word of its own
template <std::integral T, const std::string_view& Word>
struct IntegerCodec;
template <typename T, typename Codec = JsonCodec<T>>
struct OptionalCodec;
// For a field that holds a size or an index: std::size_t is std::uint64_t here, so the row names it.
using SizeCodec = IntegerCodec<std::size_t, size_word>;
// For an optional size or index.
using OptionalSizeCodec = OptionalCodec<std::size_t, SizeCodec>;

// Reads a value; the error is the failure's text alone. Defined in json_record.h, and made once
// for the requests whose headers declare it so.
template <typename T>
Decoded<T> read_json(const nlohmann::json& value);
// Writes a value as compact JSON text; defined in json_record.h.
template <typename T>
std::string write_json(const T& value);

}  // namespace pelmor::support
