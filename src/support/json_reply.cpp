#include "json_reply.h"

#include "json_writer.h"

namespace pelmor::support {
namespace {

void write_value(JsonWriter& writer, const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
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
      writer.string(value.get_ref<const std::string&>());
      return;
    case Type::boolean:
      writer.boolean(value.get<bool>());
      return;
    case Type::number_integer:
      writer.integer(value.get<std::int64_t>());
      return;
    case Type::number_unsigned:
      writer.unsigned_integer(value.get<std::uint64_t>());
      return;
    case Type::number_float:
      writer.floating(value.get<double>());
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

}  // namespace pelmor::support
