/*
 * Turns an in-memory nlohmann document into text by walking it recursively and passing each node
 * to a JsonWriter as one token. Both overloads share the template, so keys come out in whatever
 * order the document type's items() yields. The writer places the commas; the walk only has to
 * give a key before its member and close what it opened.
 */
#include "json_reply.h"

#include "json_writer.h"

namespace pelmor::support {
namespace {

template <typename Json>
void write_value(JsonWriter& writer, const Json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::object:
      writer.begin_object();
      for (const auto& [key, member] : value.items()) {
        writer.key(key);
        write_value(writer, member);
      }
      writer.end_object();
      return;
    case Type::array:
      writer.begin_array();
      for (const auto& element : value) write_value(writer, element);
      writer.end_array();
      return;
    case Type::string:
      writer.string(value.template get_ref<const std::string&>());
      return;
    case Type::boolean:
      writer.boolean(value.template get<bool>());
      return;
    case Type::number_integer:
      writer.integer(value.template get<std::int64_t>());
      return;
    case Type::number_unsigned:
      // Kept apart from the signed case because a value above 9223372036854775807 does not fit
      // std::int64_t.
      writer.unsigned_integer(value.template get<std::uint64_t>());
      return;
    case Type::number_float:
      writer.floating(value.template get<double>());
      return;
    // Replies are built from values, never from binary data or a discarded parse.
    case Type::null:
    case Type::binary:
    case Type::discarded:
      writer.null_value();
      return;
  }
}

}  // namespace

std::string write_json_reply(const nlohmann::ordered_json& reply) {
  JsonWriter writer;
  write_value(writer, reply);
  return writer.take();
}

std::string write_json_reply(const nlohmann::json& document) {
  JsonWriter writer;
  write_value(writer, document);
  return writer.take();
}

}  // namespace pelmor::support
